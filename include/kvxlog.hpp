// kvxlog from C++: msgd, msgt, msgb and catalog messages whose formats are
// checked while the program compiles. A format is read as the formatter reads
// it (kvxlog_directives.h): a missing, surplus or mistyped argument, or a
// printf spelling that would print literally, is a compile error naming the
// directive and the argument. Header-only, over the C exports of kvxlog.h.
#ifndef KVXLOG_HPP
#define KVXLOG_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kvxlog.h"
#include "kvxlog_directives.h"

namespace kvx {

// A format known only at run time: kvx::msgd(kvx::runtime(f), ...) skips the
// check; the arguments are still passed as their types say.
struct runtime_format {
  // Borrowed, not copied: the characters must live until the logging call returns.
  const char *text;
};
inline runtime_format runtime(const char *format) { return {format}; }
// Keeps a pointer into the caller's string; a temporary string lasts to the end of the full
// expression, which covers a call made in it.
inline runtime_format runtime(const std::string &format) { return {format.c_str()}; }

namespace detail {

using directives::Arg;

// What an argument's type is, as far as the directives care.
enum class Type : unsigned char { text, string, view, integer, character, boolean, floating, pointer, null, other };
// size is in bytes and 0 for string and view classes; mismatch() reads size and isSigned for
// integers alone.
struct TypeInfo {
  Type type;
  unsigned char size;
  bool isSigned;
};

template <class T>
consteval TypeInfo infoOf() {
  using U = std::remove_cvref_t<T>;
  using D = std::decay_t<U>;
  // bool and char are integral too, so they must be tested before is_integral_v or they would
  // count as integers. signed char and unsigned char do count as 1-byte integers. A string literal
  // arrives as an array such as char[4], which is why the text test looks at the decayed type.
  if constexpr (std::is_same_v<U, bool>) return {Type::boolean, 1, false};
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char8_t>) return {Type::character, 1, false};
  else if constexpr (std::is_integral_v<U>) return {Type::integer, sizeof(U), std::is_signed_v<U>};
  else if constexpr (std::is_floating_point_v<U>) return {Type::floating, sizeof(U), true};
  else if constexpr (std::is_enum_v<U>) return {Type::other, sizeof(U), false};
  else if constexpr (std::is_same_v<U, std::nullptr_t>) return {Type::null, sizeof(void *), false};
  else if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>)
    return {Type::text, sizeof(void *), false};
  else if constexpr (std::is_same_v<U, std::string>) return {Type::string, 0, false};
  else if constexpr (std::is_same_v<U, std::string_view>) return {Type::view, 0, false};
  else if constexpr (std::is_pointer_v<D>) return {Type::pointer, sizeof(void *), false};
  else return {Type::other, 0, false};
}

// Why a format does not compile; the words are in complain() below.
enum class Problem : unsigned char {
  none,
  floating,
  otherType,
  notText,
  unsignedFor32,
  wideFor32,
  not32,
  intFor16,
  not16,
  notWord,
  notChar,
  notPointer,
  signedForJ,
  notJ,
  unsignedForj,
  notj,
  expander,
  notDirective,
  newline,
  lonePercent,
  badPosition,
  mixed,
  tooFew,
  twoKinds,
  skipped,
  leftOver,
  printfIntWidth,  // printf's spellings, as directives::Printf names them
  printfUnsignedWidth,
  printfTextWidth,
  printfHexWidth,
  printfFloating,
  printfOtherWidth,
  printfU,
  printfO,
  printfLength,
  printfLongInt,
  count_,
};

// The C++ types each directive takes: none when t fits, else what is wrong.
constexpr Problem mismatch(Arg a, TypeInfo t) {
  // These two types are refused before the directive is looked at, so their advice is the same for
  // every directive that takes an argument.
  if (t.type == Type::floating) return Problem::floating;
  if (t.type == Type::other) return Problem::otherType;
  bool integer = t.type == Type::integer;
  switch (a) {
    case Arg::text:
      return t.type == Type::text || t.type == Type::string || t.type == Type::view || t.type == Type::null
                 ? Problem::none
                 : Problem::notText;
    case Arg::int32:
      // Only a full 4-byte unsigned is refused for its sign: a uint16_t always fits in a signed
      // 32-bit value. Eight bytes of either sign get wideFor32, and a char or bool gets not32.
      if (integer && t.size == 4 && !t.isSigned) return Problem::unsignedFor32;
      return integer && t.size <= 4 ? Problem::none : integer ? Problem::wideFor32 : Problem::not32;
    case Arg::int16:
      // A 4-byte integer gets its own advice, to write %i; a wider one falls through to not16.
      if (integer && t.size == 4) return Problem::intFor16;
      return integer && t.size <= 2 ? Problem::none : Problem::not16;
    case Arg::hex32:
    case Arg::file: return integer && t.size <= 4 ? Problem::none : Problem::notWord;
    // uint8_t and int8_t pass here as 1-byte integers; a plain char passes by its own type.
    case Arg::byte: return t.type == Type::character || (integer && t.size == 1) ? Problem::none : Problem::notChar;
    case Arg::pointer:
      // A char pointer may be printed as an address, but a std::string or a view has no single
      // address to give and is refused.
      return t.type == Type::pointer || t.type == Type::text || t.type == Type::null ? Problem::none
                                                                                     : Problem::notPointer;
    case Arg::uint64:
      // The width is right and the sign wrong, so the advice names the other 64-bit directive. A
      // 32-bit integer is refused as well: the directive reads 64 bits.
      if (integer && t.size == 8 && t.isSigned) return Problem::signedForJ;
      return integer && t.size == 8 ? Problem::none : Problem::notJ;
    case Arg::int64:
      if (integer && t.size == 8 && !t.isSigned) return Problem::unsignedForj;
      return integer && t.size == 8 ? Problem::none : Problem::notj;
    case Arg::expander: return Problem::expander;
    case Arg::none: return Problem::none;
  }
  return Problem::none;
}

// The compile error: a read past a one-element array whose name holds the
// reason and the directive, at the argument's number. GCC's first error line
// names that array and the number ("array subscript value '2' is outside the
// bounds of array 'kvx::refused<...{"why"}>::at_directive<'s'>'"); clang's
// notes show the call to argument(2, "%s", "why").
template <std::size_t N>
struct Reason {
  char text[N];
  consteval Reason(const char (&t)[N]) : Reason(t, N) {}
  consteval Reason(const char *t, std::size_t) {  // a text of N - 1 characters
    for (std::size_t i = 0; i < N; ++i) text[i] = t[i];
  }
};

consteval std::size_t lengthOf(const char *s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace detail

template <detail::Reason Why>
struct refused {
  template <char Directive>
  static constexpr char at_directive[1] = {};
};

namespace detail {

// Bounds the positions check() accepts, its kinds array and the argument<N> instantiations. The
// words for badPosition in complain() state the number too and must change with it.
constexpr int kMaxArguments = 32;

template <Reason Why, char D>
constexpr char argument(int number, const char *directive, const char *why) {
  return directive && why ? refused<Why>::template at_directive<D>[number] : 0;
}

#define KVX_DIRECTIVE_CASE(c) \
  case (#c)[0]: return argument<Why, (#c)[0]>(a, "%" #c, why);
template <Reason Why>
constexpr char fail(int a, char d, const char *why) {
  if (a <= 0) a = kMaxArguments + 1;  // past the array, as every argument number is
  switch (d) {
    KVX_DIRECTIVE_CASE(B)
    KVX_DIRECTIVE_CASE(C)
    KVX_DIRECTIVE_CASE(D)
    KVX_DIRECTIVE_CASE(E) KVX_DIRECTIVE_CASE(F) KVX_DIRECTIVE_CASE(G) KVX_DIRECTIVE_CASE(J) KVX_DIRECTIVE_CASE(K)
        KVX_DIRECTIVE_CASE(L) KVX_DIRECTIVE_CASE(M) KVX_DIRECTIVE_CASE(N) KVX_DIRECTIVE_CASE(O) KVX_DIRECTIVE_CASE(T)
            KVX_DIRECTIVE_CASE(W) KVX_DIRECTIVE_CASE(X) KVX_DIRECTIVE_CASE(b) KVX_DIRECTIVE_CASE(c)
                KVX_DIRECTIVE_CASE(d) KVX_DIRECTIVE_CASE(g) KVX_DIRECTIVE_CASE(i) KVX_DIRECTIVE_CASE(j)
                    KVX_DIRECTIVE_CASE(k) KVX_DIRECTIVE_CASE(l) KVX_DIRECTIVE_CASE(n) KVX_DIRECTIVE_CASE(p)
                        KVX_DIRECTIVE_CASE(r) KVX_DIRECTIVE_CASE(s) KVX_DIRECTIVE_CASE(t) KVX_DIRECTIVE_CASE(x)
                            KVX_DIRECTIVE_CASE(u) KVX_DIRECTIVE_CASE(f) KVX_DIRECTIVE_CASE(e) KVX_DIRECTIVE_CASE(a)
                                KVX_DIRECTIVE_CASE(o) KVX_DIRECTIVE_CASE(h) KVX_DIRECTIVE_CASE(z) KVX_DIRECTIVE_CASE(q)
                                    KVX_DIRECTIVE_CASE(0) KVX_DIRECTIVE_CASE(1) KVX_DIRECTIVE_CASE(2)
                                        KVX_DIRECTIVE_CASE(3) KVX_DIRECTIVE_CASE(4) KVX_DIRECTIVE_CASE(5)
                                            KVX_DIRECTIVE_CASE(6) KVX_DIRECTIVE_CASE(7) KVX_DIRECTIVE_CASE(8)
                                                KVX_DIRECTIVE_CASE(9) case '%' : return argument<Why, '%'>(a, "%%", why);
    case '-': return argument<Why, '-'>(a, "%-", why);
    case '+': return argument<Why, '+'>(a, "%+", why);
    case '.': return argument<Why, '.'>(a, "%.", why);
    case '#': return argument<Why, '#'>(a, "%#", why);
    case ' ': return argument<Why, ' '>(a, "% ", why);
    case '\n': return argument<Why, '\n'>(a, "a newline", why);
    case 0: return argument<Why, 0>(a, "the end of the format", why);
    default: return argument<Why, '?'>(a, "%?", why);
  }
}
#undef KVX_DIRECTIVE_CASE

// A printf spelling as the problem it is.
constexpr Problem printfProblem(directives::Printf s) {
  return s == directives::Printf::none
             ? Problem::none
             : static_cast<Problem>(static_cast<int>(Problem::printfIntWidth) + static_cast<int>(s) - 1);
}
// What is wrong, in words (kvxlog lint says the same).
constexpr const char *problemText(Problem p) {
  if (p >= Problem::printfIntWidth && p < Problem::count_)
    return directives::printfAdvice(
        static_cast<directives::Printf>(static_cast<int>(p) - static_cast<int>(Problem::printfIntWidth) + 1));
  switch (p) {
    case Problem::floating:
      return "no directive takes a floating-point value: make it a text (std::to_chars) and give it to %s";
    case Problem::otherType: return "this type fits no directive: give a text, an integer or a pointer";
    case Problem::notText: return "a text directive takes const char *, std::string or std::string_view";
    case Problem::unsignedFor32:
      return "an unsigned int may not fit a signed 32-bit directive: write %x, or pass a uint64_t to %J";
    case Problem::wideFor32:
      return "a 64-bit integer does not fit a 32-bit directive: write %j (signed) or %J (unsigned)";
    case Problem::not32: return "a 32-bit number directive takes an integer of up to 32 bits";
    case Problem::intFor16: return "%d, %b and %t print only the low 16 bits (70000 prints 4464): write %i for an int";
    case Problem::not16:
      return "a 16-bit number directive takes short, int16_t or a smaller integer: write %i for an int";
    case Problem::notWord: return "this directive takes an integer of up to 32 bits";
    case Problem::notChar: return "%c takes a char";
    case Problem::notPointer: return "%p takes a pointer";
    case Problem::signedForJ: return "%J is unsigned: write %j for a signed 64-bit integer";
    case Problem::notJ: return "%J reads 64 bits: pass a uint64_t (or write %i or %x for 32 bits)";
    case Problem::unsignedForj: return "%j is signed: write %J for an unsigned 64-bit integer";
    case Problem::notj: return "%j reads 64 bits: pass an int64_t (or write %i for 32 bits)";
    case Problem::expander: return "%K and %k take what the display's expander takes: use kvx::runtime(format)";
    case Problem::notDirective: return "this is no directive and prints as it stands: write %% for a percent sign";
    case Problem::newline: return "a newline ends the message and nothing after it is written: write %r";
    case Problem::lonePercent: return "a lone % ends the format: write %% for a percent sign";
    case Problem::badPosition: return "kvx:: calls take at most 32 arguments: a position names 1 to 32";
    case Problem::mixed: return "a format numbers all its arguments (%1$s) or none";
    case Problem::tooFew: return "this directive has no argument: too few arguments for the format";
    case Problem::twoKinds: return "the argument is read twice, as two different kinds";
    case Problem::skipped: return "no directive reads this argument, and the ones after it need it read";
    case Problem::leftOver: return "this argument is left over: the format reads fewer";
    default: return "";
  }
}

// The compile error for p, its text the reason of the array fail() reads past.
template <Problem P>
inline constexpr Reason<lengthOf(problemText(P)) + 1> kReason{problemText(P), 0};
template <std::size_t... P>
constexpr void complain(Problem p, int a, char d, std::index_sequence<P...>) {
  ((p == static_cast<Problem>(P) ? (void)fail<kReason<static_cast<Problem>(P)>>(a, d, problemText(p)) : void()), ...);
}
constexpr void complain(Problem p, int a, char d) {
  if (p != Problem::none) complain(p, a, d, std::make_index_sequence<static_cast<std::size_t>(Problem::count_)>{});
}

// One pass over the format, the way the formatter reads it: the first fault
// goes to report(problem, argument, directive) and ends the pass (false).
// Positional directives (%2$s) name their argument. types holds count
// entries. kvxlog lint reads C callers' formats with it too.
template <class Report>
constexpr bool scan(const char *f, const TypeInfo *types, int count, Report report) {
  constexpr unsigned long kAll = ~0ul;  // parse stops at the NUL
  int sequential = 0, highest = 0;
  bool anyPositional = false;
  Arg kinds[kMaxArguments + 1] = {};
  auto fault = [&](Problem p, int a, char d) { return report(p, a, d), false; };
  for (int i = 0; f[i];) {
    char c = f[i++];
    if (c == '\n') return fault(Problem::newline, sequential + 1, '\n');
    if (c != '%') continue;
    const directives::Parsed p = directives::parse(f + i, kAll);
    const char d = p.letter;
    if (d == 0) return fault(Problem::lonePercent, sequential + 1, 0);
    if (d == '%') {
      ++i;
      continue;
    }
    const bool positional = p.position > 0;
    if (const Problem spelling = printfProblem(directives::printfSpelling(f + i, kAll)); spelling != Problem::none)
      return fault(spelling, sequential + 1, d);
    if (!directives::isDirective(d)) return fault(Problem::notDirective, sequential + 1, d);
    i += p.length;
    if (const Arg arg = directives::argOf(d); arg != Arg::none) {
      if (positional != anyPositional && (sequential > 0 || highest > 0))
        return fault(Problem::mixed, positional ? p.position : sequential + 1, d);
      anyPositional = positional;
      const int position = positional ? p.position : ++sequential;
      if (position > kMaxArguments) return fault(Problem::badPosition, position, d);
      if (position > highest) highest = position;
      if (position > count) return fault(Problem::tooFew, position, d);
      if (const Problem m = mismatch(arg, types[position - 1]); m != Problem::none) return fault(m, position, d);
      if (kinds[position] != Arg::none && kinds[position] != arg) return fault(Problem::twoKinds, position, d);
      kinds[position] = arg;
    }
    i += static_cast<int>(directives::noteLength(f + i, kAll));  // a note: never printed
  }
  for (int a = 1; a <= highest; ++a)
    if (kinds[a] == Arg::none) return fault(Problem::skipped, a, 0);
  if (highest < count) return fault(Problem::leftOver, highest + 1, 0);
  return true;
}

// A fault stops the compile through fail().
consteval void check(const char *f, const TypeInfo *types, int count) {
  scan(f, types, count, [](Problem p, int a, char d) { complain(p, a, d); });
}

// Arguments as the C exports read them: every text a NUL-terminated pointer,
// every number widened as the platform's variable arguments pass it.
struct ViewText {  // a view copied, cut at 511 bytes as every text is
  char text[512];
  explicit ViewText(std::string_view v) {
    // One byte is kept for the NUL: a view of 600 bytes is copied as 511. The copy is needed
    // because a view need not end in a NUL.
    std::size_t n = v.size() < sizeof text - 1 ? v.size() : sizeof text - 1;
    v.copy(text, n);
    text[n] = 0;
  }
};

// Every branch returns a value and not a reference. A pointer from c_str() stays valid because the
// caller's string outlives the call.
template <class T>
inline decltype(auto) pass(const T &v) {
  using U = std::remove_cvref_t<T>;
  constexpr TypeInfo t = infoOf<T>();
  if constexpr (t.type == Type::string) return v.c_str();
  else if constexpr (t.type == Type::view) return ViewText(v);
  else if constexpr (t.type == Type::text) return static_cast<const char *>(v);
  else if constexpr (t.type == Type::null) return static_cast<const char *>(nullptr);
  else if constexpr (t.type == Type::pointer) return static_cast<const void *>(v);
  else if constexpr (t.type == Type::character || t.type == Type::boolean) return static_cast<int>(v);
  else if constexpr (t.type == Type::integer && sizeof(U) < 8) {
    // Narrow integers become int or unsigned, as the default promotions would leave them or with
    // the same 32 bits: a short of -1 becomes an int of -1, a uint16_t of 65535 an unsigned of
    // 65535.
    if constexpr (std::is_signed_v<U>) return static_cast<int>(v);
    else return static_cast<unsigned>(v);
  } else if constexpr (t.type == Type::integer) {
    // The size decides and not the type's name: long comes here where it has 8 bytes, as on 64-bit
    // Linux, and takes the branch above on Windows, where it has 4.
    if constexpr (std::is_signed_v<U>) return static_cast<long long>(v);
    else return static_cast<unsigned long long>(v);
  } else {
    // Also stops a floating-point, enum or class argument in a call with runtime(), which check()
    // never sees. The condition depends on T, so it fires only when such a type is really passed.
    static_assert(t.type == Type::integer, "this type cannot be passed to a directive");
    return 0;
  }
}
// Being no template, this overload wins for a ViewText and passes a pointer where the struct
// itself would otherwise go through the variable arguments. The pointer is good until the end of
// the full expression that made the temporary.
inline const char *word(const ViewText &v) { return v.text; }
template <class T>
inline T word(T v) {
  return v;
}

}  // namespace detail

// Parameters of the functions `kvxlog catalog header` writes: each takes
// exactly the C++ types its directive takes, so a wrong argument is refused
// at the call ("no conversion from 'int' to 'kvx::arg::text'").
namespace arg {

// Applies the same rule as check(), so generated functions and checked formats accept the same
// types for a directive.
template <class T, directives::Arg A>
concept fits = detail::mismatch(A, detail::infoOf<T>())
== detail::Problem::none;

// Covers bool, char and floating-point types as well as the integers.
template <class T>
concept a_number_is_no_text = std::is_arithmetic_v<T>;

// Points at the caller's characters except when built from a view, so it is meant to live no
// longer than the call it is a parameter of.
struct text {  // %s %C %F %N
  const char *value;
  char copy[512];  // a view, copied and cut at 511 bytes
  text(const char *s) : value(s) {}
  text(const std::string &s) : value(s.c_str()) {}
  // value points into this object's own buffer.
  text(std::string_view v) : value(copy) {
    std::size_t n = v.size() < sizeof copy - 1 ? v.size() : sizeof copy - 1;
    v.copy(copy, n);
    copy[n] = 0;
  }
  // Null is kept as null; the C interface reads a null text argument as an empty text.
  text(std::nullptr_t) : value(nullptr) {}
  // A literal 0 would otherwise convert to a null const char *. The template matches int exactly,
  // so it is chosen and, being deleted, refused.
  template <a_number_is_no_text T>
  text(T) = delete;  // a number is no text, not even a literal 0
  // A copied value would still point into the other object's buffer when the text came from a
  // view. Declaring this also leaves the type without a move constructor.
  text(const text &) = delete;
  const char *get() const { return value; }
};

// A chooses which types are accepted, V the type the value is carried in on its way to the
// variable arguments.
template <directives::Arg A, class V>
struct number {
  V value;
  // A type that does not fit finds no constructor, so the call itself fails to compile. The
  // constructor is not explicit, so a plain value can be given where the parameter is expected.
  template <class T>
  requires fits<T, A>
  constexpr number(const T &v) : value(static_cast<V>(v)) {}
  constexpr V get() const { return value; }
};
// Inheriting the constructors brings their constraint along; a type of its own, and not an alias,
// is what the compiler names in its error.
struct int32 : number<directives::Arg::int32, int> {
  using number::number;
};  // %i %D %l
// Accepts at most 16 bits but carries an int, which a short becomes in variable arguments anyway.
struct int16 : number<directives::Arg::int16, int> {
  using number::number;
};  // %d %b %t
// Takes signed integers too: -1 is carried as 4294967295, the same 32 bits.
struct hex32 : number<directives::Arg::hex32, unsigned> {
  using number::number;
};  // %x %X
// Carries the character as an int; a uint8_t of 200 stays 200.
struct byte : number<directives::Arg::byte, int> {
  using number::number;
};  // %c
struct file : number<directives::Arg::file, int> {
  using number::number;
};  // %n
// Takes text pointers and nullptr as well, but no integer that holds an address.
struct pointer : number<directives::Arg::pointer, const void *> {
  using number::number;
};  // %p
// Takes unsigned 8-byte integers alone: an int has to be converted by the caller first.
struct uint64 : number<directives::Arg::uint64, unsigned long long> {
  using number::number;
};  // %J
struct int64 : number<directives::Arg::int64, long long> {
  using number::number;
};  // %j

}  // namespace arg

// A format checked against the argument types while the program compiles.
template <class... Args>
struct basic_format_string {
  const char *text;
  // Being consteval, the constructor needs a format that is itself a constant; a format in an
  // ordinary variable has to go through runtime().
  template <class S>
  requires std::is_convertible_v<const S &, const char *>
  consteval basic_format_string(const S &s) : text(s) {
    // The extra empty entry keeps the array from having size 0 when there are no arguments; count
    // leaves it out.
    constexpr detail::TypeInfo types[sizeof...(Args) + 1] = {detail::infoOf<Args>()..., {}};
    detail::check(text, types, static_cast<int>(sizeof...(Args)));
  }
  // Not consteval, so the text may come from anywhere. The directives go unchecked, but pass()
  // still refuses types it cannot hand on.
  basic_format_string(runtime_format r) : text(r.text) {}
};
// type_identity_t keeps the format out of template deduction: Args comes from the arguments alone,
// and the literal is then converted to the matching checked type.
template <class... Args>
using format_string = basic_format_string<std::type_identity_t<Args>...>;

// Format and output (as ::msgd): 0 routed, 1 dropped.
template <class... Args>
inline int msgd(format_string<Args...> format, const Args &...args) {
  // The leading :: picks the C export and not this template. Copies made by pass() for views live
  // until the export has returned.
  return ::msgd(format.text, detail::word(detail::pass(args))...);
}

// Format and route without recording (as ::msgt).
template <class... Args>
inline int msgt(format_string<Args...> format, const Args &...args) {
  return ::msgt(format.text, detail::word(detail::pass(args))...);
}

// Format into out, which holds at least 512 bytes (as ::msgb): the flags.
template <std::size_t N, class... Args>
inline unsigned msgb(char (&out)[N], format_string<Args...> format, const Args &...args) {
  // N is known because the buffer is taken as an array by reference; a plain char * does not match
  // this function.
  static_assert(N >= 512, "msgb writes up to 512 bytes: give it a char[512] or larger");
  return ::msgb(out, format.text, detail::word(detail::pass(args))...);
}

// A field of the calling thread's context for the life of the scope (as
// ::evtsetfield): set at construction, removed at destruction. A field the
// thread had under the same name before is removed too, not restored.
// ok() is false when the field was refused (the context is then unchanged).
class EventField {
 public:
  EventField(const char *name, const char *value) : name_(name ? name : ""), ok_(::evtsetfield(name, value) == 0) {}
  EventField(const char *name, const std::string &value) : EventField(name, value.c_str()) {}
  ~EventField() {
    if (ok_) ::evtsetfield(name_.c_str(), nullptr);
  }
  EventField(const EventField &) = delete;
  EventField &operator=(const EventField &) = delete;
  bool ok() const { return ok_; }

 private:
  std::string name_;
  bool ok_;
};

}  // namespace kvx

#endif
