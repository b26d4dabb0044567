// Unicode form converters: surrogates, the lenient UTF-8 decoding, byte
// order, and where each stops when the target is short.
#include <gtest/gtest.h>

#include <vector>

#include "cc/cc_kinds.h"
#include "cc/cc_state.h"
#include "cc/cc_unicode.h"
#include "cc_fixture.h"

using namespace kvx;
using Bytes = std::vector<uint8_t>;

namespace {
// Runs the converters on byte vectors in memory and compares the result code, the bytes written
// and the source position reached. run() wraps one call: it passes cursors for the converter to
// advance and turns their final positions into an Outcome, so most tests state only bytes in and
// bytes out. The expected text is spelled out as bytes too, which keeps it independent of the
// host's byte order. The last two tests change g_cc.byteOrder, state shared by the whole process;
// the tests before them expect both of its flags to be false.
struct Outcome {
  int16_t result;
  Bytes out;
  size_t consumed;
};
// cap is the limit handed to fn. The eight bytes behind it are real memory filled with 0xEE, so a
// write just past the limit shows up as a changed dst[cap] instead of damaging the heap.
Outcome run(CcUnicodeFn fn, const Bytes &src, size_t cap = 64) {
  Bytes dst(cap + 8, 0xEE);
  const uint8_t *s = src.data();
  uint8_t *d = dst.data();
  int16_t r = fn(&s, src.data() + src.size(), &d, dst.data() + cap);
  EXPECT_EQ(dst[cap], 0xEE) << "wrote past the target end";
  // Both out and consumed come from where fn left its cursors. A converter that moves d back to
  // the start therefore gives an empty out, even if it has stored bytes in the target.
  return {r, Bytes(dst.data(), d), static_cast<size_t>(s - src.data())};
}
// Each unit's bytes, low first.
template <typename Unit>
Bytes littleEndian(std::initializer_list<Unit> units) {
  Bytes b;
  // Shifting instead of copying memory fixes the order: the 16-bit unit 0xD83D becomes 3D D8, the
  // 32-bit unit 0x1F600 becomes 00 F6 01 00.
  for (Unit u : units)
    for (size_t i = 0; i < sizeof u; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
  return b;
}
Bytes u16(std::initializer_list<uint16_t> units) { return littleEndian(units); }
Bytes u32(std::initializer_list<uint32_t> units) { return littleEndian(units); }
}  // namespace

TEST(Unicode, CasesByConverter) {
  struct Case {
    const char *what;
    CcUnicodeFn fn;
    Bytes src;
    int16_t result;
    Bytes out;
  };
  // Result 3 keeps what was converted before the cut, while result 6 leaves out empty. The
  // unchecked trail byte goes straight into the arithmetic: 0xC3 * 64 + 0x41 - 0x3080 is 0x81. The
  // five-byte form ends at 0x3FFFFFF, which fills 26 bits, two in the lead and six in each of four
  // trail bytes; 0x4000000 needs one more and becomes U+FFFD.
  const Case cases[] = {
      {"pair to UTF-8", ccUtf16ToUtf8, u16({0xD83D, 0xDE00}), 0, {0xF0, 0x9F, 0x98, 0x80}},
      {"lone high surrogate", ccUtf16ToUtf8, u16({0xD83D}), 6, {}},
      {"low then high", ccUtf16ToUtf8, u16({0x41, 0xDC00}), 6, {}},
      {"BOM passes", ccUtf16ToUtf8, u16({0xFEFF, 0x41}), 0, {0xEF, 0xBB, 0xBF, 0x41}},
      {"odd last byte ignored", ccUtf16ToUtf8, {0x41, 0x00, 0x42}, 0, {0x41}},
      {"cut sequence", ccUtf8ToUtf16, {0x41, 0xC3}, 3, u16({0x41})},
      {"overlong NUL", ccUtf8ToUtf16, {0xC0, 0x80}, 0, u16({0x0000})},
      {"encoded surrogate", ccUtf8ToUtf16, {0xED, 0xA0, 0x80}, 0, u16({0xD800})},
      {"stray trail byte", ccUtf8ToUtf16, {0x41, 0x80}, 0, u16({0x41, 0x80})},
      {"bad trail not checked", ccUtf8ToUtf16, {0xC3, 0x41}, 0, u16({0xC3 * 64 + 0x41 - 0x3080})},
      {"supplementary", ccUtf8ToUtf16, {0xF0, 0x9F, 0x98, 0x80}, 0, u16({0xD83D, 0xDE00})},
      {"five bytes", ccUtf8ToUtf16, {0xF8, 0x88, 0x80, 0x80, 0x80}, 0, u16({0xFFFD})},
      {"above 0x10FFFF", ccUtf8ToUtf32, {0xF4, 0x90, 0x80, 0x80}, 0, u32({0xFFFD})},
      {"10FFFF to UTF-32", ccUtf8ToUtf32, {0xF4, 0x8F, 0xBF, 0xBF}, 0, u32({0x10FFFF})},
      {"10FFFF to UTF-16", ccUtf32ToUtf16, u32({0x10FFFF}), 0, u16({0xDBFF, 0xDFFF})},
      {"110000 to UTF-16", ccUtf32ToUtf16, u32({0x110000}), 0, u16({0xFFFD})},
      {"surrogate value passes", ccUtf32ToUtf16, u32({0xDC00}), 0, u16({0xDC00})},
      {"4000000 to UTF-8", ccUtf32ToUtf8, u32({0x4000000}), 0, {0xEF, 0xBF, 0xBD}},
      {"five-byte form", ccUtf32ToUtf8, u32({0x3FFFFFF}), 0, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
      {"pair in UTF-32", ccUtf32ToUtf8, u32({0xD83D, 0xDE00}), 0, {0xF0, 0x9F, 0x98, 0x80}},
      {"pair to UTF-32", ccUtf16ToUtf32, u16({0xD83D, 0xDE00, 0xDC01}), 0, u32({0x1F600, 0xDC01})},
  };
  for (const Case &c : cases) {
    Outcome r = run(c.fn, c.src);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(Unicode, UnpairedSurrogateWritesQuestionMarkAndRewinds) {
  Bytes src = u16({0x41, 0xD800, 0x42});
  // Calls the converter directly, because run() reports only the bytes below the final cursor, and
  // here the interesting bytes lie above it.
  Bytes dst(8, 0);
  const uint8_t *s = src.data();
  uint8_t *d = dst.data();
  EXPECT_EQ(ccUtf16ToUtf8(&s, src.data() + src.size(), &d, dst.data() + 8), kCcSurrogate);
  // Both cursors return to the start of the call, not to the bad unit, so the 'A' stays in the
  // target but is not counted as output.
  EXPECT_EQ(s, src.data());
  EXPECT_EQ(d, dst.data());
  EXPECT_EQ(dst[0], 'A');
  EXPECT_EQ(dst[1], '?');
}

TEST(Unicode, ShortTargetStopsBeforeTheUnit) {
  Outcome a = run(ccUtf16ToUtf8, u16({0x41, 0x20AC}), 3);   // 'A' fits, the euro's three bytes do not
  EXPECT_EQ(a.result, kCcTooSmall);
  EXPECT_EQ(a.out, Bytes({0x41}));
  EXPECT_EQ(a.consumed, 4u);   // past the character that did not fit
  // Three bytes hold one 16-bit unit and a spare byte, which must not receive half of 'B'.
  Outcome b = run(ccUtf8ToUtf16, {0x41, 0x42}, 3);
  EXPECT_EQ(b.result, kCcTooSmall);
  EXPECT_EQ(b.out, u16({0x41}));
  Outcome c = run(ccUtf8ToUtf16, {0xF0, 0x9F, 0x98, 0x80}, 3);   // a pair needs four bytes
  EXPECT_EQ(c.result, kCcTooSmall);
  EXPECT_TRUE(c.out.empty());
  Outcome d = run(ccUtf32ToUtf16, u32({0x41, 0x42}), 3);
  EXPECT_EQ(d.result, kCcTooSmall);
  EXPECT_EQ(d.consumed, 4u);   // the second unit is not read
  // A 32-bit unit needs four bytes, so a target of three takes nothing.
  Outcome e = run(ccUtf16ToUtf32, u16({0x41}), 3);
  EXPECT_EQ(e.result, kCcTooSmall);
  EXPECT_TRUE(e.out.empty());
  // With no room at all the short target is reported, not kCcSurrogate as for the unpaired
  // surrogate above, which had space for its question mark.
  Outcome f = run(ccUtf16ToUtf8, u16({0xD800}), 0);
  EXPECT_EQ(f.result, kCcTooSmall);
}

TEST(Unicode, ByteOrderSwitches) {
  g_cc.byteOrder = {true, false};
  EXPECT_EQ(run(ccUtf16ToUtf8, {0x00, 0x41}).out, Bytes({0x41}));
  EXPECT_EQ(run(ccUtf32ToUtf16, {0x00, 0x00, 0x00, 0x41}).out, u16({0x41}));
  g_cc.byteOrder = {false, true};
  // C3 A9 is U+00E9, written high byte first as 00 E9.
  EXPECT_EQ(run(ccUtf8ToUtf16, {0x41, 0xC3, 0xA9}).out, Bytes({0x00, 0x41, 0x00, 0xE9}));
  EXPECT_EQ(run(ccUtf8ToUtf32, {0x41}).out, Bytes({0, 0, 0, 0x41}));
  Outcome shortRun = run(ccUtf8ToUtf16, {0x41, 0x42}, 2);   // swapped also after a stop with 4
  EXPECT_EQ(shortRun.result, kCcTooSmall);
  EXPECT_EQ(shortRun.out, Bytes({0x00, 0x41}));
  // Puts the shared flags back, since later tests in the same process would otherwise read and
  // write swapped units.
  g_cc.byteOrder = {false, false};
}

TEST(Unicode, SetByteOrderFromKindWord) {
  struct Case {
    uint32_t word;
    bool src, dst;
  };
  // The rows cover source only, target only, both, and neither.
  for (Case c : {Case{0x097, true, false}, Case{0x218, false, true}, Case{0x117, false, false},
                 Case{0x29b, true, true}, Case{0x51c, false, false}}) {
    Conversion *h = ccNewHandle(c.word, 4, kSrcCcread, __LINE__);
    ccSetByteOrder(h);
    EXPECT_EQ(g_cc.byteOrder.sourceSwap, c.src) << std::hex << c.word;
    EXPECT_EQ(g_cc.byteOrder.targetSwap, c.dst) << std::hex << c.word;
  }
  // A null handle has to be accepted and must leave both flags false.
  ccSetByteOrder(nullptr);
  EXPECT_FALSE(g_cc.byteOrder.sourceSwap || g_cc.byteOrder.targetSwap);
}
