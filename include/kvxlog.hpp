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
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> || std::is_same_v<U, unsigned char> ||
                     std::is_same_v<U, char8_t>)
    return {Type::character, 1, false};
  else if constexpr (std::is_integral_v<U>) return {Type::integer, sizeof(U), std::is_signed_v<U>};
  else if constexpr (std::is_floating_point_v<U>) return {Type::floating, sizeof(U), true};
  else if constexpr (std::is_enum_v<U>) return {Type::other, sizeof(U), false};
  else if constexpr (std::is_same_v<U, std::nullptr_t>) return {Type::null, sizeof(void *), false};
  else if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>) return {Type::text, sizeof(void *), false};
  else if constexpr (std::is_same_v<U, std::string>) return {Type::string, 0, false};
  else if constexpr (std::is_same_v<U, std::string_view>) return {Type::view, 0, false};
  else if constexpr (std::is_pointer_v<D>) return {Type::pointer, sizeof(void *), false};
  else return {Type::other, 0, false};
}

// The C++ types each directive takes: null when t fits, else what to do.
constexpr const char *mismatch(Arg a, TypeInfo t) {
  if (t.type == Type::floating)
    return "no directive takes a floating-point value: make it a text (std::to_chars) and give it to %s";
  if (t.type == Type::other) return "this type fits no directive: give a text, an integer or a pointer";
  bool integer = t.type == Type::integer;
  switch (a) {
    case Arg::text:
      return t.type == Type::text || t.type == Type::string || t.type == Type::view || t.type == Type::null
                 ? nullptr
                 : "a text directive takes const char *, std::string or std::string_view";
    case Arg::int32:
      if (integer && t.size == 4 && !t.isSigned) return "an unsigned int may not fit a signed 32-bit directive: write %x, or pass a uint64_t to %J";
      return integer && t.size <= 4 ? nullptr : integer ? "a 64-bit integer does not fit a 32-bit directive: write %j (signed) or %J (unsigned)"
                                                        : "a 32-bit number directive takes an integer of up to 32 bits";
    case Arg::int16:
      if (integer && t.size == 4) return "%d, %b and %t print only the low 16 bits (70000 prints 4464): write %i for an int";
      return integer && t.size <= 2 ? nullptr : "a 16-bit number directive takes short, int16_t or a smaller integer; write %i for an int";
    case Arg::hex32:
    case Arg::file:
      return integer && t.size <= 4 ? nullptr : "this directive takes an integer of up to 32 bits";
    case Arg::byte:
      return t.type == Type::character || (integer && t.size == 1) ? nullptr : "%c takes a char";
    case Arg::pointer:
      return t.type == Type::pointer || t.type == Type::text || t.type == Type::null ? nullptr : "%p takes a pointer";
    case Arg::uint64:
      if (integer && t.size == 8 && t.isSigned) return "%J is unsigned: write %j for a signed 64-bit integer";
      return integer && t.size == 8 ? nullptr : "%J reads 64 bits: pass a uint64_t (or write %i or %x for 32 bits)";
    case Arg::int64:
      if (integer && t.size == 8 && !t.isSigned) return "%j is signed: write %J for an unsigned 64-bit integer";
      return integer && t.size == 8 ? nullptr : "%j reads 64 bits: pass an int64_t (or write %i for 32 bits)";
    case Arg::expander: return "%K and %k take what the display's expander takes: use kvx::runtime(format)";
    case Arg::none: return nullptr;
  }
  return nullptr;
}

// The compile error. Its call stack names the argument (argument<N>) and the
// directive (the "%x" beside why), so both compilers show them.
void format_error(const char *why);   // never defined: calling it stops the compile
constexpr void wrong(int argument, const char *directive, const char *why) {
  if (argument >= 0 && directive) format_error(why);
}

#define KVX_DIRECTIVE_CASE(c) \
  case (#c)[0]: return wrong(A, "%" #c, why);
template <int A>
constexpr void argument(char d, const char *why) {
  switch (d) {
    KVX_DIRECTIVE_CASE(B) KVX_DIRECTIVE_CASE(C) KVX_DIRECTIVE_CASE(D) KVX_DIRECTIVE_CASE(E) KVX_DIRECTIVE_CASE(F)
    KVX_DIRECTIVE_CASE(G) KVX_DIRECTIVE_CASE(J) KVX_DIRECTIVE_CASE(K) KVX_DIRECTIVE_CASE(L) KVX_DIRECTIVE_CASE(M)
    KVX_DIRECTIVE_CASE(N) KVX_DIRECTIVE_CASE(O) KVX_DIRECTIVE_CASE(T) KVX_DIRECTIVE_CASE(W) KVX_DIRECTIVE_CASE(X)
    KVX_DIRECTIVE_CASE(b) KVX_DIRECTIVE_CASE(c) KVX_DIRECTIVE_CASE(d) KVX_DIRECTIVE_CASE(g) KVX_DIRECTIVE_CASE(i)
    KVX_DIRECTIVE_CASE(j) KVX_DIRECTIVE_CASE(k) KVX_DIRECTIVE_CASE(l) KVX_DIRECTIVE_CASE(n) KVX_DIRECTIVE_CASE(p)
    KVX_DIRECTIVE_CASE(r) KVX_DIRECTIVE_CASE(s) KVX_DIRECTIVE_CASE(t) KVX_DIRECTIVE_CASE(x) KVX_DIRECTIVE_CASE(u)
    KVX_DIRECTIVE_CASE(f) KVX_DIRECTIVE_CASE(e) KVX_DIRECTIVE_CASE(a) KVX_DIRECTIVE_CASE(o) KVX_DIRECTIVE_CASE(h)
    KVX_DIRECTIVE_CASE(z) KVX_DIRECTIVE_CASE(q) KVX_DIRECTIVE_CASE(0) KVX_DIRECTIVE_CASE(1) KVX_DIRECTIVE_CASE(2)
    KVX_DIRECTIVE_CASE(3) KVX_DIRECTIVE_CASE(4) KVX_DIRECTIVE_CASE(5) KVX_DIRECTIVE_CASE(6) KVX_DIRECTIVE_CASE(7)
    KVX_DIRECTIVE_CASE(8) KVX_DIRECTIVE_CASE(9)
    case '%': return wrong(A, "%%", why);
    case '-': return wrong(A, "%-", why);
    case '+': return wrong(A, "%+", why);
    case '.': return wrong(A, "%.", why);
    case '#': return wrong(A, "%#", why);
    case ' ': return wrong(A, "% ", why);
    case '\n': return wrong(A, "a newline", why);
    case 0: return wrong(A, "the end of the format", why);
    default: return wrong(A, "%?", why);
  }
}
#undef KVX_DIRECTIVE_CASE

constexpr int kMaxArguments = 32;

template <std::size_t... I>
constexpr void fail(int a, char d, const char *why, std::index_sequence<I...>) {
  ((a == static_cast<int>(I) ? argument<static_cast<int>(I)>(d, why) : void()), ...);
  if (a < 0 || a > kMaxArguments) argument<kMaxArguments + 1>(d, why);
}
constexpr void fail(int a, char d, const char *why) {
  fail(a, d, why, std::make_index_sequence<kMaxArguments + 1>{});
}

// What a printf spelling meant, and what to write here.
constexpr const char *printfAdvice(char conversion) {
  switch (conversion) {
    case 'd': case 'i': return "printf's flags, width and precision print literally here: write %i alone (%d is 16-bit)";
    case 'u': return "printf's flags, width and precision print literally here: write %i or %J alone";
    case 's': return "printf's flags, width and precision print literally here: write %s alone";
    case 'x': case 'X': return "printf's flags, width and precision print literally here: write %x alone (it writes 0x)";
    case 'f': case 'e': case 'g': case 'a': case 'F': case 'E': case 'G': case 'A':
      return "printf's %f prints literally here and no directive takes a floating-point value: make it a text (std::to_chars) and give it to %s";
    default: return "printf's flags, width and precision print literally here: a directive is % and one letter";
  }
}

constexpr const char *notDirective(char c) {
  switch (c) {
    case 'u': return "%u is printf's: write %i (signed 32-bit), %x or %J (unsigned 64-bit)";
    case 'f': case 'e': case 'a': case 'F': case 'E': case 'A':
      return "printf's %f prints literally here and no directive takes a floating-point value: make it a text (std::to_chars) and give it to %s";
    case 'o': return "%o is printf's: write %x or %i";
    case 'h': case 'z': case 'q': case 'L': return "printf's length letters print literally here: write %i, %j or %J";
    default: return "this is no directive and prints as it stands: write %% for a percent sign";
  }
}

// One pass over the format, the way the formatter reads it; a fault stops the
// compile through fail(). Positional directives (%2$s) name their argument.
consteval void check(const char *f, const TypeInfo *types, int count) {
  int sequential = 0, highest = 0;
  bool positional = false, anyPositional = false;
  Arg kinds[kMaxArguments + 1] = {};
  for (int i = 0; f[i];) {
    char c = f[i++];
    if (c == '\n') fail(sequential + 1, '\n', "a newline ends the message and nothing after it is written: write %r");
    if (c != '%') continue;
    char d = f[i];
    if (d == 0) fail(sequential + 1, 0, "a lone % ends the format: write %% for a percent sign");
    if (d == '%') {
      ++i;
      continue;
    }
    int position = 0;
    positional = false;
    if (d >= '0' && d <= '9') {
      int k = i, n = 0;
      while (f[k] >= '0' && f[k] <= '9' && n <= kMaxArguments) n = n * 10 + (f[k++] - '0');
      if (f[k] == '$') {
        if (n < 1 || n > kMaxArguments) fail(n, d, "a positional directive names an argument from 1 to 32");
        positional = true;
        position = n;
        i = k + 1;
        d = f[i];
      }
    }
    if (!positional && (d == '-' || d == '+' || d == ' ' || d == '#' || d == '.' || (d >= '0' && d <= '9'))) {
      int k = i;
      while (f[k] && (f[k] == '-' || f[k] == '+' || f[k] == ' ' || f[k] == '#' || f[k] == '.' || (f[k] >= '0' && f[k] <= '9'))) ++k;
      while (f[k] == 'l' || f[k] == 'h' || f[k] == 'z' || f[k] == 'j') ++k;
      fail(sequential + 1, d, printfAdvice(f[k]));
    }
    if (!directives::isDirective(d)) fail(sequential + 1, d, notDirective(d));
    const Arg arg = directives::argOf(d);
    ++i;
    if (d == 'l' && (f[i] == 'd' || f[i] == 'i' || f[i] == 'u' || f[i] == 'x' || f[i] == 'l'))
      fail(sequential + 1, d,
           "printf's %ld and %lu: here %l is a 32-bit number and the next letter is text; write %i, %j or %J "
           "(or %l<> to keep the letter)");
    if (d == 'W' && f[i] >= '0' && f[i] <= '9') ++i;
    if (arg != Arg::none) {
      if (positional != anyPositional && (sequential > 0 || highest > 0))
        fail(position ? position : sequential + 1, d, "a format numbers all its arguments (%1$s) or none");
      anyPositional = positional;
      if (!positional) position = ++sequential;
      if (position > highest) highest = position;
      if (position > count) fail(position, d, "this directive has no argument: too few arguments for the format");
      if (const char *why = mismatch(arg, types[position - 1])) fail(position, d, why);
      if (kinds[position] != Arg::none && kinds[position] != arg)
        fail(position, d, "the argument is read twice, as two different kinds");
      kinds[position] = arg;
    } else if (positional) {
      fail(position, d, "this directive takes no argument: it cannot be numbered");
    }
    if (f[i] == '<') {   // a note: never printed
      while (f[i] && f[i] != '>') ++i;
      if (f[i]) ++i;
    }
  }
  for (int a = 1; a <= highest; ++a)
    if (kinds[a] == Arg::none) fail(a, 0, "no directive reads this argument, and the ones after it need it read");
  if (highest < count) fail(highest + 1, 0, "this argument is left over: the format reads fewer");
}

// Arguments as the C exports read them: every text a NUL-terminated pointer,
// every number widened as the platform's variable arguments pass it.
struct ViewText {   // a view copied, cut at 511 bytes as every text is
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
inline T word(T v) { return v; }

}  // namespace detail

// Parameters of the functions `kvxlog catalog header` writes: each takes
// exactly the C++ types its directive takes, so a wrong argument is refused
// at the call ("no conversion from 'int' to 'kvx::arg::text'").
namespace arg {

template <class T, directives::Arg A>
concept fits = detail::mismatch(A, detail::infoOf<T>()) == nullptr;

struct text {   // %s %C %F %N
  const char *value;
  char copy[512];   // a view, copied and cut at 511 bytes
  text(const char *s) : value(s) {}
  text(const std::string &s) : value(s.c_str()) {}
  text(std::string_view v) : value(copy) {
    std::size_t n = v.size() < sizeof copy - 1 ? v.size() : sizeof copy - 1;
    v.copy(copy, n);
    copy[n] = 0;
  }
  text(std::nullptr_t) : value(nullptr) {}
  template <class T>
    requires std::is_arithmetic_v<T>
  text(T) = delete;   // not even a literal 0: a number is no text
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
struct int32 : number<directives::Arg::int32, int> { using number::number; };            // %i %D %l
struct int16 : number<directives::Arg::int16, int> { using number::number; };            // %d %b %t
struct hex32 : number<directives::Arg::hex32, unsigned> { using number::number; };       // %x %X
struct byte : number<directives::Arg::byte, int> { using number::number; };              // %c
struct file : number<directives::Arg::file, int> { using number::number; };              // %n
struct pointer : number<directives::Arg::pointer, const void *> { using number::number; };  // %p
struct uint64 : number<directives::Arg::uint64, unsigned long long> { using number::number; };  // %J
struct int64 : number<directives::Arg::int64, long long> { using number::number; };      // %j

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

}  // namespace kvx

#endif
