// kvxlog.hpp and a generated header at run time: every kvx:: call, and every
// typed catalog call, prints exactly what the C export prints for the same
// arguments (the compile-time side is compile_cases.txt).
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "app_messages.hpp"
#include "catalog/catalog_fixture.h"
#include "catalog/compiler.h"
#include "evt/context.h"
#include "kvxlog.hpp"
#include "support/test_env.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// Compares the C++ message calls with their C exports, or with literal text. SAME_AS_C sends msgb
// through buffer, which collects text and flags, and msgd and msgt through line, which empties the
// captured output, makes the call and returns what was printed. The last test compiles a catalog,
// writes it to disk and selects it with use before any generated call runs, since both sides then
// print messages identified by number.
class KvxHpp : public CatalogTest {
 protected:
  // What one call wrote: its text and flags for msgb, its line for the others.
  template <class F>
  std::string line(F call) {
    clearOut();
    call();
    return out();
  }
};

struct Texts {
  std::string text;
  unsigned flags;
};
// The array reaches the lambda by reference, which keeps its size of 512 in the type where a
// pointer would lose it. The text is built up to the first NUL, so bytes after that take no part
// in a comparison.
template <class F>
Texts buffer(F call) {
  char b[512] = {};
  unsigned flags = call(b);
  return {b, flags};
}

// Both sides of one case: the kvx:: call with C++ arguments and the export
// with what a C caller passes.
#define SAME_AS_C(format, cppArgs, cArgs)                                                                             \
  do {                                                                                                                \
    SCOPED_TRACE(format);                                                                                             \
    Texts k = buffer([&](char(&b)[512]) { return kvx::msgb(b, format, KVX_UNPACK cppArgs); });                        \
    Texts c = buffer([&](char(&b)[512]) { return ::msgb(b, format, KVX_UNPACK cArgs); });                             \
    EXPECT_EQ(k.text, c.text);                                                                                        \
    EXPECT_EQ(k.flags, c.flags);                                                                                      \
    EXPECT_EQ(line([&] { kvx::msgd(format, KVX_UNPACK cppArgs); }), line([&] { ::msgd(format, KVX_UNPACK cArgs); })); \
    EXPECT_EQ(line([&] { kvx::msgt(format, KVX_UNPACK cppArgs); }), line([&] { ::msgt(format, KVX_UNPACK cArgs); })); \
  } while (0)
// Drops the parentheses around an argument list, so (5, "two") passes through SAME_AS_C as one
// macro argument and reaches the call as two.
#define KVX_UNPACK(...) __VA_ARGS__

// The scoped context field: there for the scope, gone after it; a refused
// one says so and removes nothing.
TEST_F(KvxHpp, EventFieldLastsItsScope) {
  auto names = [] {
    kvx::EvtField f[kvx::kEvtContextMax];
    uint16_t n = kvx::evtContextFields(f, kvx::kEvtContextMax);
    std::string out;
    for (uint16_t i = 0; i < n; ++i) out += std::string(f[i].name, f[i].nameLength) + "=" + f[i].value + ";";
    return out;
  };
  {
    kvx::EventField request("request", std::string("r-1"));
    EXPECT_TRUE(request.ok());
    kvx::EventField bad("9x", "v");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(names(), "request=r-1;");
  }
  EXPECT_EQ(names(), "");
}

TEST_F(KvxHpp, LiteralCallsPrintWhatTheExportsPrint) {
  EXPECT_EQ(line([] { kvx::msgd("%BBackup of %s done in %i s", std::string("orders"), 42); }),
            "Backup of orders done in 42 s\n");
  SAME_AS_C("%BBackup of %s done in %i s", (std::string("orders"), 42), ("orders", 42));
  // The view covers abc, but the next byte in memory is d, so passing on its bare pointer would
  // print abcdef.
  SAME_AS_C("%s|%C|%F|%N<note>", (std::string_view("abcdef").substr(0, 3), nullptr, "x", std::string()),
            ("abc", static_cast<const char *>(nullptr), "x", ""));
  // The limits of the 64-bit and 32-bit types would expose a narrowed argument. int16_t(7) is
  // matched by a plain 7 because a C variadic call promotes short integers to int.
  SAME_AS_C("%J %j %i %D %l", (UINT64_MAX, INT64_MIN, INT32_MIN, -1, int16_t(7)),
            (UINT64_MAX, INT64_MIN, INT32_MIN, -1, 7));
  // int16_t(-1) must be widened with its sign: as an unsigned 16-bit value it would arrive as
  // 65535, not -1.
  SAME_AS_C("%x %X %p %n", (255u, int16_t(-1), static_cast<const void *>(nullptr), 1),
            (255u, -1, static_cast<const void *>(nullptr), 1));
  SAME_AS_C("%d %b %t %c%W9%G", (int16_t(-32768), short(70), static_cast<unsigned char>(200), 'z'),
            (-32768, 70, 200, 'z'));
  SAME_AS_C("%2$s-%1$i", (5, "two"), (5, "two"));
  EXPECT_EQ(line([] { kvx::msgd("%2$s-%1$i", 5, std::string("two")); }), "two-5\n");
  const char *known = "%s %q";  // known only at run time: no check, the same words
  EXPECT_EQ(line([&] { kvx::msgd(kvx::runtime(known), std::string("rt")); }), line([&] { ::msgd(known, "rt"); }));
}

TEST_F(KvxHpp, AViewIsCopiedAndCutLikeEveryText) {
  // The text is longer than the 512-byte buffer, so 511 characters and the closing NUL are what
  // fits.
  std::string big(600, 'v');
  std::string_view view(big.data(), big.size());
  Texts k = buffer([&](char(&b)[512]) { return kvx::msgb(b, "%s", view); });
  EXPECT_EQ(k.text, std::string(511, 'v'));
  // A view that is not NUL-terminated stops where it ends.
  Texts part = buffer([&](char(&b)[512]) { return kvx::msgb(b, "[%s]", view.substr(0, 3)); });
  EXPECT_EQ(part.text, "[vvv]");
}

TEST_F(KvxHpp, GeneratedCallsPrintWhatMsgnAndMsgpPrint) {
  // Both message texts are joined and compiled as one source, so a single catalog holds them.
  std::string src = readAll(std::string(KVX_SOURCE_DIR) + "/messages/kvxmsgs.txt") + readAll(KVX_APP_MESSAGES);
  CatImage image;
  char err[256] = {};
  ASSERT_EQ(catCompile(src.data(), src.size(), &image, err, sizeof err), 0) << err;
  std::string path = nat(std::string(KVX_TEST_FIXTURES) + "/kvx_hpp_app.db");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before use opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(image.bytes), static_cast<std::streamsize>(image.size));
  catImageFree(&image);
  use(path);

  EXPECT_EQ(app::id::BackupDone, 20001);
  EXPECT_EQ(line([] { app::BackupDone("orders", 42); }), "Backup of orders done in 42 s\n");
  EXPECT_EQ(line([] { app::BackupDone(std::string_view("orders!").substr(0, 6), 42); }),
            line([] { ::msgn(20001, "orders", 42); }));
  EXPECT_EQ(line([] { app::m20002(int16_t(97)); }), line([] { ::msgn(20002, 97); }));
  EXPECT_EQ(line([] { app::Sizes(UINT64_MAX, INT64_MIN, 0xABu, static_cast<void *>(nullptr), 'q'); }),
            line([] { ::msgn(20003, UINT64_MAX, INT64_MIN, 0xABu, static_cast<void *>(nullptr), 'q'); }));

  char k[512], c[512];
  // The two results point into different buffers, so only their offsets from the start can be
  // compared.
  char *kEnd = app::text::Moved(k, std::string("a"), "b");
  char *cEnd = ::msgp(0, 20004, c, "a", "b");
  EXPECT_STREQ(k, c);
  EXPECT_STREQ(k, "from a to b");
  EXPECT_EQ(kEnd - k, cEnd - c);
}

}  // namespace
