// The conversion engine's test fixture: message recorder, KVXCONV served by
// the fake platform, map files written to a fresh folder.
#include "cc_fixture.h"

#include <fstream>

namespace kvx::test {

namespace {
// Puts a getEnv in front of the fake platform's own that answers KVXCONV from g_mapPath, and a
// message writer that logs numbers and texts. The path and the log are process-wide, so SetUp
// clears both; a test then calls useMap or useMapPath before it opens a conversion.
std::string g_mapPath;
const char *(*g_realGetEnv)(const char *) = nullptr;

const char *fakeGetEnv(const char *name) {
  if (std::strcmp(name, "KVXCONV") == 0) return g_mapPath.empty() ? nullptr : g_mapPath.c_str();
  return g_realGetEnv ? g_realGetEnv(name) : nullptr;
}

// Texts without a catalog number arrive as 0 and are dropped; the text is copied by its length,
// not up to a null.
int recordWriter(SysGlobals *, uint32_t, const char *text, int length, const char *, int number) {
  if (number != 0) {
    messageLog().numbers.push_back(number);
    messageLog().texts.emplace_back(text, static_cast<size_t>(length));
  }
  return 0;
}
}  // namespace

MessageLog &messageLog() {
  static MessageLog log;
  return log;
}

void installMessageRecorder() {
  messageLog() = MessageLog{};
  MsgContext *ctx = msgContext();
  ctx->slots.writer = recordWriter;
  ctx->slots.hook = nullptr;
}

void CcTest::SetUp() {
  g_mapPath.clear();
  // Saving the pointer twice would make g_realGetEnv point at fakeGetEnv, and any name but KVXCONV
  // would then recurse without end.
  if (fake.api.getEnv != fakeGetEnv) {   // SetUp may run again inside a table of cases
    g_realGetEnv = fake.api.getEnv;
    fake.api.getEnv = fakeGetEnv;
    fake.install();
  }
  resetProcessState();
  installMessageRecorder();
}

void CcTest::TearDown() {
  ccResetForTests();   // closes the map file before its folder goes
  g_mapPath.clear();
}

void CcTest::useMapPath(const std::string &path) { g_mapPath = path; }

void CcTest::useMap(const MapWriter::Bytes &file) {
  dir = tempDir();
  std::string path = dir + "/convmap.cp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  g_mapPath = path;
}

Conversion *CcTest::open(const char *from, const char *to, uint32_t flags, int expect) {
  Conversion *h = reinterpret_cast<Conversion *>(&h);   // must be replaced on success
  EXPECT_EQ(ccOpenConversion(from, to, flags, &h), expect) << from << " -> " << to;
  return expect == 0 ? h : nullptr;
}

std::vector<uint16_t> latin1() {
  std::vector<uint16_t> u(256);
  for (int b = 0; b < 256; ++b) u[b] = static_cast<uint16_t>(b);
  return u;
}

std::string convert(Conversion *h, const std::string &src, uint32_t dstSize, int16_t *result, uint32_t *outLen) {
  std::string dst(dstSize + 16, '\xEE');
  *result = ccConvert(dst.data(), dstSize, src.data(), static_cast<uint32_t>(src.size()), h, outLen);
  // An output length above dstSize is cut to the buffer: 9 reported for a size of 4 returns 4
  // bytes.
  return dst.substr(0, *outLen <= dstSize ? *outLen : dstSize);
}

}  // namespace kvx::test
