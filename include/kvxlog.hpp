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
  const char *text;
};
inline runtime_format runtime(const char *format) { return {format}; }
inline runtime_format runtime(const std::string &format) { return {format.c_str()}; }

namespace detail {

using directives::Arg;

// What an argument's type is, as far as the directives care.
enum class Type : unsigned char { text, string, view, integer, character, boolean, floating, pointer, null, other };
struct TypeInfo {
  Type type;
  unsigned char size;
  bool isSigned;
};

template <class T>
consteval TypeInfo infoOf() {
  using U = std::remove_cvref_t<T>;
  using D = std::decay_t<U>;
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
  printfInt,
  printfUnsigned,
  printfText,
  printfHex,
  printfFloat,
  printfOther,
  printfU,
  printfO,
  printfLength,
  notDirective,
  printfLong,
  newline,
  lonePercent,
  badPosition,
  mixed,
  tooFew,
  twoKinds,
  skipped,
  leftOver,
};

// The C++ types each directive takes: none when t fits, else what is wrong.
constexpr Problem mismatch(Arg a, TypeInfo t) {
  if (t.type == Type::floating) return Problem::floating;
  if (t.type == Type::other) return Problem::otherType;
  bool integer = t.type == Type::integer;
  switch (a) {
    case Arg::text:
      return t.type == Type::text || t.type == Type::string || t.type == Type::view || t.type == Type::null
                 ? Problem::none
                 : Problem::notText;
    case Arg::int32:
      if (integer && t.size == 4 && !t.isSigned) return Problem::unsignedFor32;
      return integer && t.size <= 4 ? Problem::none : integer ? Problem::wideFor32 : Problem::not32;
    case Arg::int16:
      if (integer && t.size == 4) return Problem::intFor16;
      return integer && t.size <= 2 ? Problem::none : Problem::not16;
    case Arg::hex32:
    case Arg::file: return integer && t.size <= 4 ? Problem::none : Problem::notWord;
    case Arg::byte: return t.type == Type::character || (integer && t.size == 1) ? Problem::none : Problem::notChar;
    case Arg::pointer:
      return t.type == Type::pointer || t.type == Type::text || t.type == Type::null ? Problem::none
                                                                                     : Problem::notPointer;
    case Arg::uint64:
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

// The compile error. Its call stack names the argument (argument<N>) and the
// directive (the "%x" beside why), so both compilers show them.
void format_error(const char *why);  // never defined: calling it stops the compile
constexpr void format_error_at(int argument, const char *directive, const char *why) {
  if (argument >= 0 && directive) format_error(why);
}

#define KVX_DIRECTIVE_CASE(c) \
  case (#c)[0]: return format_error_at(A, "%" #c, why);
template <int A>
constexpr void argument(char d, const char *why) {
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
                                                KVX_DIRECTIVE_CASE(9) case '%' : return format_error_at(A, "%%", why);
    case '-': return format_error_at(A, "%-", why);
    case '+': return format_error_at(A, "%+", why);
    case '.': return format_error_at(A, "%.", why);
    case '#': return format_error_at(A, "%#", why);
    case ' ': return format_error_at(A, "% ", why);
    case '\n': return format_error_at(A, "a newline", why);
    case 0: return format_error_at(A, "the end of the format", why);
    default: return format_error_at(A, "%?", why);
  }
}
#undef KVX_DIRECTIVE_CASE

constexpr int kMaxArguments = 32;

template <std::size_t... I>
constexpr void fail(int a, char d, const char *why, std::index_sequence<I...>) {
  ((a == static_cast<int>(I) ? argument<static_cast<int>(I)>(d, why) : void()), ...);
  if (a < 0 || a > kMaxArguments) argument<kMaxArguments + 1>(d, why);
}
constexpr void fail(int a, char d, const char *why) { fail(a, d, why, std::make_index_sequence<kMaxArguments + 1>{}); }

// What a printf spelling meant.
constexpr Problem printfAdvice(char conversion) {
  switch (conversion) {
    case 'd':
    case 'i': return Problem::printfInt;
    case 'u': return Problem::printfUnsigned;
    case 's': return Problem::printfText;
    case 'x':
    case 'X': return Problem::printfHex;
    case 'f':
    case 'e':
    case 'g':
    case 'a':
    case 'F':
    case 'E':
    case 'G':
    case 'A': return Problem::printfFloat;
    default: return Problem::printfOther;
  }
}

constexpr Problem notDirective(char c) {
  switch (c) {
    case 'u': return Problem::printfU;
    case 'f':
    case 'e':
    case 'a':
    case 'F':
    case 'E':
    case 'A': return Problem::printfFloat;
    case 'o': return Problem::printfO;
    case 'h':
    case 'z':
    case 'q':
    case 'L': return Problem::printfLength;
    default: return Problem::notDirective;
  }
}

// Each message stands as a literal at its call, so that both compilers show
// it in the error's "in call to" lines.
constexpr void complain(Problem p, int a, char d) {
  switch (p) {
    case Problem::none: return;
    case Problem::floating:
      return fail(a, d, "no directive takes a floating-point value: make it a text (std::to_chars) and give it to %s");
    case Problem::otherType: return fail(a, d, "this type fits no directive: give a text, an integer or a pointer");
    case Problem::notText: return fail(a, d, "a text directive takes const char *, std::string or std::string_view");
    case Problem::unsignedFor32:
      return fail(a, d, "an unsigned int may not fit a signed 32-bit directive: write %x, or pass a uint64_t to %J");
    case Problem::wideFor32:
      return fail(a, d, "a 64-bit integer does not fit a 32-bit directive: write %j (signed) or %J (unsigned)");
    case Problem::not32: return fail(a, d, "a 32-bit number directive takes an integer of up to 32 bits");
    case Problem::intFor16:
      return fail(a, d, "%d, %b and %t print only the low 16 bits (70000 prints 4464): write %i for an int");
    case Problem::not16:
      return fail(a, d, "a 16-bit number directive takes short, int16_t or a smaller integer: write %i for an int");
    case Problem::notWord: return fail(a, d, "this directive takes an integer of up to 32 bits");
    case Problem::notChar: return fail(a, d, "%c takes a char");
    case Problem::notPointer: return fail(a, d, "%p takes a pointer");
    case Problem::signedForJ: return fail(a, d, "%J is unsigned: write %j for a signed 64-bit integer");
    case Problem::notJ: return fail(a, d, "%J reads 64 bits: pass a uint64_t (or write %i or %x for 32 bits)");
    case Problem::unsignedForj: return fail(a, d, "%j is signed: write %J for an unsigned 64-bit integer");
    case Problem::notj: return fail(a, d, "%j reads 64 bits: pass an int64_t (or write %i for 32 bits)");
    case Problem::expander:
      return fail(a, d, "%K and %k take what the display's expander takes: use kvx::runtime(format)");
    case Problem::printfInt:
      return fail(a, d, "printf's flags, width and precision print literally here: write %i alone (%d is 16-bit)");
    case Problem::printfUnsigned:
      return fail(a, d, "printf's flags, width and precision print literally here: write %i or %J alone");
    case Problem::printfText:
      return fail(a, d, "printf's flags, width and precision print literally here: write %s alone");
    case Problem::printfHex:
      return fail(a, d, "printf's flags, width and precision print literally here: write %x alone (it writes 0x)");
    case Problem::printfFloat:
      return fail(a, d,
                  "printf's %f prints literally here and no directive takes a floating-point value: make it a text "
                  "(std::to_chars) and give it to %s");
    case Problem::printfOther:
      return fail(a, d, "printf's flags, width and precision print literally here: a directive is % and one letter");
    case Problem::printfU: return fail(a, d, "%u is printf's: write %i (signed 32-bit), %x or %J (unsigned 64-bit)");
    case Problem::printfO: return fail(a, d, "%o is printf's: write %x or %i");
    case Problem::printfLength: return fail(a, d, "printf's length letters print literally here: write %i, %j or %J");
    case Problem::notDirective:
      return fail(a, d, "this is no directive and prints as it stands: write %% for a percent sign");
    case Problem::printfLong:
      return fail(a, d,
                  "printf's %ld and %lu: here %l is a 32-bit number and the next letter is text; write %i, %j or %J "
                  "(or %l<> to keep the letter)");
    case Problem::newline: return fail(a, d, "a newline ends the message and nothing after it is written: write %r");
    case Problem::lonePercent: return fail(a, d, "a lone % ends the format: write %% for a percent sign");
    case Problem::badPosition: return fail(a, d, "kvx:: calls take at most 32 arguments: a position names 1 to 32");
    case Problem::mixed: return fail(a, d, "a format numbers all its arguments (%1$s) or none");
    case Problem::tooFew: return fail(a, d, "this directive has no argument: too few arguments for the format");
    case Problem::twoKinds: return fail(a, d, "the argument is read twice, as two different kinds");
    case Problem::skipped: return fail(a, d, "no directive reads this argument, and the ones after it need it read");
    case Problem::leftOver: return fail(a, d, "this argument is left over: the format reads fewer");
  }
}

// One pass over the format, the way the formatter reads it; a fault stops the
// compile through fail(). Positional directives (%2$s) name their argument.
consteval void check(const char *f, const TypeInfo *types, int count) {
  constexpr unsigned long kAll = ~0ul;  // parse stops at the NUL
  int sequential = 0, highest = 0;
  bool anyPositional = false;
  Arg kinds[kMaxArguments + 1] = {};
  for (int i = 0; f[i];) {
    char c = f[i++];
    if (c == '\n') complain(Problem::newline, sequential + 1, '\n');
    if (c != '%') continue;
    const directives::Parsed p = directives::parse(f + i, kAll);
    const char d = p.letter;
    if (d == 0) complain(Problem::lonePercent, sequential + 1, 0);
    if (d == '%') {
      ++i;
      continue;
    }
    const bool positional = p.position > 0;
    if (!positional && (d == '-' || d == '+' || d == ' ' || d == '#' || d == '.' || (d >= '0' && d <= '9'))) {
      int k = i;
      while (f[k] == '-' || f[k] == '+' || f[k] == ' ' || f[k] == '#' || f[k] == '.' || (f[k] >= '0' && f[k] <= '9') ||
             f[k] == '$')
        ++k;
      while (f[k] == 'l' || f[k] == 'h' || f[k] == 'z' || f[k] == 'j') ++k;
      complain(printfAdvice(f[k]), sequential + 1, d);
    }
    if (!directives::isDirective(d)) complain(notDirective(d), sequential + 1, d);
    i += p.length;
    if (d == 'l' && (f[i] == 'd' || f[i] == 'i' || f[i] == 'u' || f[i] == 'x' || f[i] == 'l'))
      complain(Problem::printfLong, sequential + 1, d);
    if (const Arg arg = directives::argOf(d); arg != Arg::none) {
      if (positional != anyPositional && (sequential > 0 || highest > 0))
        complain(Problem::mixed, positional ? p.position : sequential + 1, d);
      anyPositional = positional;
      const int position = positional ? p.position : ++sequential;
      if (position > kMaxArguments) complain(Problem::badPosition, position, d);
      if (position > highest) highest = position;
      if (position > count) complain(Problem::tooFew, position, d);
      complain(mismatch(arg, types[position - 1]), position, d);
      if (kinds[position] != Arg::none && kinds[position] != arg) complain(Problem::twoKinds, position, d);
      kinds[position] = arg;
    }
    i += static_cast<int>(directives::noteLength(f + i, kAll));  // a note: never printed
  }
  for (int a = 1; a <= highest; ++a)
    if (kinds[a] == Arg::none) complain(Problem::skipped, a, 0);
  if (highest < count) complain(Problem::leftOver, highest + 1, 0);
}

// Arguments as the C exports read them: every text a NUL-terminated pointer,
// every number widened as the platform's variable arguments pass it.
struct ViewText {  // a view copied, cut at 511 bytes as every text is
  char text[512];
  explicit ViewText(std::string_view v) {
    std::size_t n = v.size() < sizeof text - 1 ? v.size() : sizeof text - 1;
    v.copy(text, n);
    text[n] = 0;
  }
};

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
    if constexpr (std::is_signed_v<U>) return static_cast<int>(v);
    else return static_cast<unsigned>(v);
  } else if constexpr (t.type == Type::integer) {
    if constexpr (std::is_signed_v<U>) return static_cast<long long>(v);
    else return static_cast<unsigned long long>(v);
  } else {
    static_assert(t.type == Type::integer, "this type cannot be passed to a directive");
    return 0;
  }
}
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

template <class T, directives::Arg A>
concept fits = detail::mismatch(A, detail::infoOf<T>())
== detail::Problem::none;

template <class T>
concept a_number_is_no_text = std::is_arithmetic_v<T>;

struct text {  // %s %C %F %N
  const char *value;
  char copy[512];  // a view, copied and cut at 511 bytes
  text(const char *s) : value(s) {}
  text(const std::string &s) : value(s.c_str()) {}
  text(std::string_view v) : value(copy) {
    std::size_t n = v.size() < sizeof copy - 1 ? v.size() : sizeof copy - 1;
    v.copy(copy, n);
    copy[n] = 0;
  }
  text(std::nullptr_t) : value(nullptr) {}
  template <a_number_is_no_text T>
  text(T) = delete;  // a number is no text, not even a literal 0
  text(const text &) = delete;
  const char *get() const { return value; }
};

template <directives::Arg A, class V>
struct number {
  V value;
  template <class T>
  requires fits<T, A>
  constexpr number(const T &v) : value(static_cast<V>(v)) {}
  constexpr V get() const { return value; }
};
struct int32 : number<directives::Arg::int32, int> {
  using number::number;
};  // %i %D %l
struct int16 : number<directives::Arg::int16, int> {
  using number::number;
};  // %d %b %t
struct hex32 : number<directives::Arg::hex32, unsigned> {
  using number::number;
};  // %x %X
struct byte : number<directives::Arg::byte, int> {
  using number::number;
};  // %c
struct file : number<directives::Arg::file, int> {
  using number::number;
};  // %n
struct pointer : number<directives::Arg::pointer, const void *> {
  using number::number;
};  // %p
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
  template <class S>
  requires std::is_convertible_v<const S &, const char *>
  consteval basic_format_string(const S &s) : text(s) {
    constexpr detail::TypeInfo types[sizeof...(Args) + 1] = {detail::infoOf<Args>()..., {}};
    detail::check(text, types, static_cast<int>(sizeof...(Args)));
  }
  basic_format_string(runtime_format r) : text(r.text) {}
};
template <class... Args>
using format_string = basic_format_string<std::type_identity_t<Args>...>;

// Format and output (as ::msgd): 0 routed, 1 dropped.
template <class... Args>
inline int msgd(format_string<Args...> format, const Args &...args) {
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
