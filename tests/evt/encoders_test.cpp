// The three Linux forms of an event as pure functions, case by case: the
// local syslog line, RFC 5424 with its header and structured data, and the
// journal's field list; the cut to a limit and the lost-events notice of
// each. No socket: what the daemons make of them is in the other suites.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "evt/evt_types.h"
#include "evt/message_id.h"
#include "evt/sink_wire.h"

namespace kvx::test {
namespace {

using Encoder = void (*)(const EvtEvent &, const EvtForm &, EvtWireBuf *);

// Copies the buffer out by its length, not as a C string, because the journal form puts NUL bytes
// in its eight length bytes. The copy has to be made before evtWireFree. A failed buffer fails the
// test through EXPECT, so the memory is still released.
std::string encode(Encoder f, const EvtEvent &e, const EvtForm &form) {
  EvtWireBuf b;
  evtWireInit(&b);
  f(e, form, &b);
  std::string out(b.data, b.len);
  EXPECT_FALSE(b.failed);
  evtWireFree(&b);
  return out;
}

EvtEvent event(uint16_t type, uint32_t id, const char *const *strings, uint16_t count) {
  return EvtEvent{type, 0, id, "APP_KAVEX", count, strings, 9, 0, 5, 42, 0};
}

EvtEvent named(EvtEvent e, const char *source) {
  e.source = source;
  return e;
}

// An empty value removes the variable on both platforms: _putenv_s does so by itself, while setenv
// would leave it set but empty, hence the unsetenv.
void setVar(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  if (*value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

// The base form each test copies before changing the fields it is about. The fields not given
// here, stamp and toUtf8 among them, keep their defaults.
const EvtForm kForm{"APP_KAVEX", "host", "V", kEvtSyslogMax, false};

TEST(EvtTypes, OneListGivesSeverityPriorityAndName) {
  struct Case {
    uint16_t type;
    int severity, priority;
    const char *name;
  } cases[] = {{kEvtTypeError, 3, 3, "error"},
               {kEvtTypeWarning, 4, 4, "warning"},
               {kEvtTypeInformation, 6, 6, "information"},
               {8, 6, 6, "information"}};  // a type the list does not know is information
  for (const Case &c : cases) {
    const EvtTypeInfo &t = evtTypeInfo(c.type);
    EXPECT_EQ(t.severity, c.severity) << c.type;
    EXPECT_EQ(t.priority, c.priority) << c.type;
    EXPECT_STREQ(t.name, c.name) << c.type;
  }
  // The way back from a severity is exact: 5 lies between warning and information and gives null,
  // where an unknown type above falls back to information.
  ASSERT_NE(evtTypeOfSeverity(4), nullptr);
  EXPECT_STREQ(evtTypeOfSeverity(4)->name, "warning");
  EXPECT_EQ(evtTypeOfSeverity(5), nullptr);
}

// The numbers of every form come out as printf's %0*lld and %llu write them,
// at the edges of their types too.
TEST(EvtEncoders, NumbersAsPrintfWritesThem) {
  const struct {
    int64_t v;
    int width;
  } signedCases[] = {{0, 0},         {7, 0},         {-7, 0},        {5, 4},         {-5, 4}, {12345, 4},
                     {-12345, 4},    {9, 2},         {99, 2},        {-1, 2},        {0, 3},  {-999999, 6},
                     {INT32_MIN, 0}, {INT32_MAX, 0}, {INT64_MIN, 0}, {INT64_MAX, 0}, {-3, 1}};
  for (const auto &c : signedCases) {
    EvtWireBuf b;
    evtWireInit(&b);
    evtWirePutNumber(&b, c.v, c.width);
    char want[32];
    std::snprintf(want, sizeof want, "%0*lld", c.width, static_cast<long long>(c.v));
    EXPECT_EQ(std::string(b.data, b.len), want) << c.v << " " << c.width;
    evtWireFree(&b);
  }
  for (uint64_t v : {uint64_t{0}, uint64_t{10}, uint64_t{UINT32_MAX}, uint64_t{UINT32_MAX} + 1, UINT64_MAX}) {
    EvtWireBuf b;
    evtWireInit(&b);
    evtWirePutUnsigned(&b, v);
    EXPECT_EQ(std::string(b.data, b.len), std::to_string(v));
    evtWireFree(&b);
  }
}

// The event file's time: local, to the millisecond, with the offset; days
// and years turn over where the offset moves the clock across them.
TEST(EvtEncoders, LocalTimeWithItsOffset) {
  const struct {
    int64_t seconds;
    int32_t micros, offset;
    const char *want;
  } cases[] = {
      {1798180150, 899999, 0, "2026-12-25T06:29:10.899+00:00"},
      {1798180150, 0, 19800, "2026-12-25T11:59:10.000+05:30"},
      {1798156800, 1000, -28800, "2026-12-24T16:00:00.001-08:00"},
      {1798761599, 500000, 3600, "2027-01-01T00:59:59.500+01:00"},
      {-1, 0, 0, "1969-12-31T23:59:59.000+00:00"},
      {951782400, 0, -1800, "2000-02-28T23:30:00.000-00:30"},  // the leap day's eve
  };
  for (const auto &c : cases) {
    EvtEvent e{};
    e.seconds = c.seconds, e.micros = c.micros;
    EvtWireBuf b;
    evtWireInit(&b);
    evtWireLocalTime(&b, e, c.offset);
    EXPECT_EQ(std::string(b.data, b.len), c.want) << c.seconds << " " << c.offset;
    evtWireFree(&b);
  }
  // The event file's local line starts with it.
  const char *one[] = {"where", " "};
  EvtEvent e = event(kEvtTypeError, 3, one, 2);
  EvtForm file = kForm;
  file.newline = file.stamp = true;
  EvtWireBuf b;
  evtWireInit(&b);
  evtEncodeLocal(e, file, &b);
  EXPECT_EQ(std::string(b.data, b.len), "1970-01-01T00:00:00.000+00:00 <11>APP_KAVEX[42]: event 3: where\n");
  evtWireFree(&b);
}

TEST(EvtEncoders, LocalForm) {
  const char *one[] = {"where", " "};
  const char *breaks[] = {"a\nb\rc", " "};
  const char *three[] = {"one", "  ", "two"};
  const char *latin[] = {"caf\xe9", " "};
  // Breaks and other bytes inside and at the ends of the eight-byte words.
  const char *longer[] = {"0123456789\nabcdefgh\xe9ijklmnop\x01qrstuvw\r", " "};
  struct Case {
    const char *what;
    EvtEvent e;
    bool newline;
    std::string want;
  } cases[] = {
      {"error", event(kEvtTypeError, 3, one, 2), false, "<11>APP_KAVEX[42]: event 3: where"},
      {"line breaks become spaces", event(kEvtTypeWarning, 5, breaks, 2), false, "<12>APP_KAVEX[42]: event 5: a b c"},
      {"blank further strings add nothing", event(kEvtTypeInformation, 0, three, 3), false,
       "<14>APP_KAVEX[42]: event 0: one two"},
      {"bytes as they are", event(kEvtTypeError, 1, latin, 2), false, "<11>APP_KAVEX[42]: event 1: caf\xe9"},
      {"a longer text", event(kEvtTypeError, 1, longer, 2), false,
       "<11>APP_KAVEX[42]: event 1: 0123456789 abcdefgh\xe9ijklmnop\x01qrstuvw "},
      {"a line of the event file", event(kEvtTypeError, 3, one, 2), true, "<11>APP_KAVEX[42]: event 3: where\n"},
  };
  for (const Case &c : cases) {
    EvtForm form = kForm;
    form.newline = c.newline;
    EXPECT_EQ(encode(evtEncodeLocal, c.e, form), c.want) << c.what;
  }
  EvtEvent lost = event(kEvtTypeWarning, 3, one, 2);
  lost.lost = 7;
  EXPECT_EQ(encode(evtEncodeLocal, lost, kForm),
            "<12>APP_KAVEX[42]: 7 events were lost: the event log did not take them in time");
}

// Cut to the limit with the mark, the newline kept, never inside a UTF-8
// sequence, never into the header.
TEST(EvtEncoders, CutToTheLimitWithAMark) {
  const std::string ascii(500, 'z'), accents = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xc3\xa9";
    return s;
  }();
  struct Case {
    Encoder f;
    const std::string *text;
    size_t limit;
    bool newline;
  } cases[] = {{evtEncodeLocal, &ascii, 64, false},
               {evtEncodeLocal, &ascii, 64, true},
               {evtEncodeRfc5424, &accents, 201, false},
               {evtEncodeRfc5424, &accents, 200, true}};
  for (const Case &c : cases) {
    const char *strings[] = {c.text->c_str(), " "};
    EvtForm form = kForm;
    form.limit = c.limit;
    form.newline = c.newline;
    std::string got = encode(c.f, event(kEvtTypeError, 1, strings, 2), form);
    SCOPED_TRACE(got);
    EXPECT_LE(got.size(), c.limit);
    EXPECT_GE(got.size(), c.limit - 1);
    std::string tail = std::string(kEvtCutMark) + (c.newline ? "\n" : "");
    ASSERT_EQ(got.substr(got.size() - tail.size()), tail);
    unsigned char last = static_cast<unsigned char>(got[got.size() - tail.size() - 1]);
    EXPECT_TRUE(last < 0x80 || last == 0xa9) << "cut inside a sequence";
  }
  // The JSON line cuts its text inside the string, the fields after it kept,
  // the line exactly at the limit.
  const char *text[] = {ascii.c_str(), " "};
  EvtForm form = kForm;
  form.limit = 300;
  form.newline = true;
  std::string line = encode(evtEncodeJson, event(kEvtTypeError, 1, text, 2), form);
  EXPECT_EQ(line.size(), 300u) << line;
  EXPECT_NE(line.find("zz [cut]\",\"PRIORITY\":3,"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 2), "}\n");
  // A limit the header alone fills: nothing is cut away from the header.
  const char *strings[] = {ascii.c_str(), " "};
  EvtForm tiny = kForm;
  tiny.limit = 10;
  EXPECT_EQ(encode(evtEncodeLocal, event(kEvtTypeError, 1, strings, 2), tiny), "<11>APP_KAVEX[42]: event 1: " + ascii);
}

TEST(EvtEncoders, Rfc5424HeaderStructuredDataAndText) {
  const char *one[] = {"where", " "};
  const char *latin[] = {"caf\xe9 \xc3\xa9\nx", " "};
  const char *longer[] = {
      "abc\x85"
      "defgh\xe9ijklmnop\nqrstuvwx\xc3\xa9",
      " "};
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char *what;
    EvtEvent e;
    EvtForm form;
    std::string want;
  } cases[] = {
      {"the epoch", event(kEvtTypeError, 3, one, 2), kForm,
       "<11>1 1970-01-01T00:00:00.000005Z host APP_KAVEX 42 3 [origin software=\"kvxlog\" swVersion=\"V\"]"
       "[meta sequenceId=\"9\"] " +
           bom + "where"},
      {"ISO8859-1 as UTF-8, UTF-8 kept, line breaks as spaces", event(kEvtTypeInformation, 0, latin, 2), kForm,
       "<14>1 1970-01-01T00:00:00.000005Z host APP_KAVEX 42 0 [origin software=\"kvxlog\" swVersion=\"V\"]"
       "[meta sequenceId=\"9\"] " +
           bom + "caf\xc3\xa9 \xc3\xa9 x"},
      {"the same inside longer runs", event(kEvtTypeInformation, 0, longer, 2), kForm,
       "<14>1 1970-01-01T00:00:00.000005Z host APP_KAVEX 42 0 [origin software=\"kvxlog\" swVersion=\"V\"]"
       "[meta sequenceId=\"9\"] " +
           bom +
           "abc\xc2\x85"
           "defgh\xc3\xa9ijklmnop qrstuvwx\xc3\xa9"},
      {"no host, a source with a blank and a bracket, a version to escape",
       named(event(kEvtTypeWarning, 7, one, 2), "A B]"), EvtForm{"A_B_", "", "1\"]\\", kEvtSyslogMax, false},
       "<12>1 1970-01-01T00:00:00.000005Z - A_B_ 42 7 [origin software=\"kvxlog\" swVersion=\"1\\\"\\]\\\\\"]"
       "[meta sequenceId=\"9\"][source@32473 name=\"A B\\]\"] " +
           bom + "where"},
  };
  for (const Case &c : cases) EXPECT_EQ(encode(evtEncodeRfc5424, c.e, c.form), c.want) << c.what;

  struct Time {
    int64_t seconds;
    int32_t micros;
    const char *stamp;
  } times[] = {{951868798, 999999, "2000-02-29T23:59:58.999999Z"},  // a leap day
               {2147483648, 0, "2038-01-19T03:14:08.000000Z"},      // past 32-bit seconds
               {-1, 0, "1969-12-31T23:59:59.000000Z"}};
  for (const Time &t : times) {
    EvtEvent e = event(kEvtTypeError, 3, one, 2);
    e.seconds = t.seconds;
    e.micros = t.micros;
    EXPECT_EQ(encode(evtEncodeRfc5424, e, kForm).substr(6, 27), t.stamp);  // after "<11>1 "
  }
  EvtEvent lost = event(kEvtTypeWarning, 3, one, 2);
  lost.lost = 2;
  EXPECT_EQ(encode(evtEncodeRfc5424, lost, kForm),
            "<12>1 1970-01-01T00:00:00.000005Z host APP_KAVEX 42 - [origin software=\"kvxlog\" swVersion=\"V\"] " +
                bom + "2 events were lost: the event log did not take them in time");
}

// APP-NAME holds 48 characters: a longer source keeps its "_KAVEX" ending
// and a hash that keeps two long names apart, and its whole name goes in
// the structured data.
TEST(EvtEncoders, Rfc5424LongSourcesKeepTheirEnding) {
  const char *one[] = {"where", " "};
  const std::string at48(48, 'a'), plain(60, 't'), kavexA = std::string(50, 'x') + "A_KAVEX",
                                                   kavexB = std::string(50, 'x') + "B_KAVEX";
  std::string apps[4];
  const std::string *tags[] = {&at48, &plain, &kavexA, &kavexB};
  for (int i = 0; i < 4; ++i) {
    EvtForm form = kForm;
    form.tag = tags[i]->c_str();
    std::string line = encode(evtEncodeRfc5424, named(event(kEvtTypeError, 3, one, 2), form.tag), form);
    size_t from = line.find(" host ") + 6;
    apps[i] = line.substr(from, line.find(' ', from) - from);
    SCOPED_TRACE(line);
    EXPECT_LE(apps[i].size(), 48u);
    bool cut = tags[i]->size() > 48;
    EXPECT_EQ(line.find("[source@32473 name=\"" + *tags[i] + "\"]") != std::string::npos, cut);
    if (cut) { EXPECT_EQ(apps[i].size(), 48u); }
  }
  EXPECT_EQ(apps[0], at48);
  EXPECT_EQ(apps[1].substr(0, 39), plain.substr(0, 39));
  EXPECT_EQ(apps[2].substr(42), "_KAVEX");
  EXPECT_EQ(apps[3].substr(42), "_KAVEX");
  EXPECT_NE(apps[2], apps[3]);
}

// The UTF-8 forms carry the text converted from the process's code page;
// without a conversion a byte that is not UTF-8 is read as ISO8859-1.
TEST(EvtEncoders, TextFromTheProcessCodePage) {
  std::string map = std::string(KVX_BINARY_DIR) + "/convmap.cp";
  if (std::FILE *f = std::fopen(map.c_str(), "rb")) std::fclose(f);
  else GTEST_SKIP() << "no conversion map";
  setVar("KVXCONV", map.c_str());
  struct Case {
    const char *page;
    const char *text, *utf8;
  } cases[] = {
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"EUCJIS", "\xC6\xFC\xCB\xDC\xB8\xEC", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"ISO8859-15", "\xA4", "\xE2\x82\xAC"},
      {"ISO8859-1", "caf\xE9", "caf\xC3\xA9"},
  };
  for (const Case &c : cases) {
    setVar("KVX_CODEPAGE", c.page);
    EvtForm form = kForm;
    form.toUtf8 = evtProcessToUtf8();
    ASSERT_NE(form.toUtf8, nullptr) << c.page;
    const char *strings[] = {c.text, " "};
    std::string journal = encode(evtEncodeJournal, event(kEvtTypeError, 3, strings, 2), form);
    EXPECT_EQ(journal.substr(0, journal.find('\n')), std::string("MESSAGE=") + c.utf8) << c.page;
    std::string line = encode(evtEncodeRfc5424, event(kEvtTypeError, 3, strings, 2), form);
    EXPECT_EQ(line.substr(line.size() - std::strlen(c.utf8)), c.utf8) << c.page;
    // A source in the code page is one in UTF-8 in every form, as the text is.
    form.tag = c.text;
    EvtEvent e = named(event(kEvtTypeError, 3, strings, 2), c.text);
    const std::string utf8 = c.utf8;
    EXPECT_NE(encode(evtEncodeJson, e, form).find("\"SYSLOG_IDENTIFIER\":\"" + utf8 + "\""), std::string::npos)
        << c.page;
    EXPECT_NE(encode(evtEncodeJournal, e, form).find("\nSYSLOG_IDENTIFIER=" + utf8 + "\n"), std::string::npos)
        << c.page;
    EXPECT_NE(encode(evtEncodeRfc5424, e, form).find("[source@32473 name=\"" + utf8 + "\"]"), std::string::npos)
        << c.page;
    EXPECT_NE(encode(evtEncodeJson, e, form).find("\"MESSAGE\":\"" + utf8 + "\""), std::string::npos) << c.page;
  }
  setVar("KVX_CODEPAGE", "UTF-8");
  EXPECT_EQ(evtProcessToUtf8(), nullptr);
  setVar("KVX_CODEPAGE", "");
  setVar("KVXCONV", "");
}

// NAME=value lines; a value with a line break as NAME\n, 8 bytes of length
// (little-endian), the value and \n.
TEST(EvtEncoders, JournalFields) {
  const char *one[] = {"where", " "};
  const char *lines[] = {"two\nlines", "x"};
  EXPECT_EQ(encode(evtEncodeJournal, event(kEvtTypeError, 3, one, 2), kForm),
            "MESSAGE=where\nPRIORITY=3\nSYSLOG_FACILITY=1\nSYSLOG_IDENTIFIER=APP_KAVEX\nSYSLOG_PID=42\n"
            "KVX_EVENT_ID=3\nKVX_EVENT_TYPE=error\nKVX_EVENT_SEQUENCE=9\n");
  // The length is 0b, that is 11: "two\nlines" is 9 bytes, plus the joining blank and "x". The
  // explicit 8 keeps the seven NUL bytes, at which a plain literal would end.
  const std::string sized = std::string("MESSAGE\n") + std::string("\x0b\0\0\0\0\0\0\0", 8) + "two\nlines x\n";
  EXPECT_EQ(encode(evtEncodeJournal, event(kEvtTypeWarning, 5, lines, 2), kForm),
            sized +
                "PRIORITY=4\nSYSLOG_FACILITY=1\nSYSLOG_IDENTIFIER=APP_KAVEX\nSYSLOG_PID=42\n"
                "KVX_EVENT_ID=5\nKVX_EVENT_TYPE=warning\nKVX_EVENT_SEQUENCE=9\n");
  // In a notice KVX_EVENTS_LOST takes the place of the event's number, type and sequence fields.
  EvtEvent lost = event(kEvtTypeWarning, 3, one, 2);
  lost.lost = 12;
  EXPECT_EQ(encode(evtEncodeJournal, lost, kForm),
            "MESSAGE=12 events were lost: the event log did not take them in time\nPRIORITY=4\n"
            "SYSLOG_FACILITY=1\nSYSLOG_IDENTIFIER=APP_KAVEX\nSYSLOG_PID=42\nKVX_EVENTS_LOST=12\n");
  // Never cut, whatever the limit says.
  const std::string big(20000, 'b');
  const char *bigs[] = {big.c_str(), " "};
  EvtForm tiny = kForm;
  tiny.limit = 100;
  EXPECT_NE(encode(evtEncodeJournal, event(kEvtTypeError, 3, bigs, 2), tiny).find("MESSAGE=" + big + "\n"),
            std::string::npos);
}

// A message's named arguments and the thread's context in each form: the
// journal's and JSON's names upper case (a name the journal or the library
// uses itself prefixed), a decimal argument a JSON number, RFC 5424 one
// element for each kind with its values escaped; the message's identity and
// the plain identifier's source beside them.
TEST(EvtEncoders, NamedValuesInEveryForm) {
  const char *one[] = {"Backup orders took 42 s", " "};
  const EvtField fields[] = {{"job", 3, "or\"d]\\rs", 8, false, false},
                             {"seconds", 7, "42", 2, true, false},
                             {"message", 7, "m", 1, false, false},
                             {"cut", 3, "-", 1, true, false},  // a number cut at the text's end: a string
                             {"request", 7, "r-1", 3, false, true},
                             {"job", 3, "ctx", 3, false, true}};
  EvtEvent e = named(event(kEvtTypeInformation, 20001, one, 2), "bk_KAVEX");
  e.fields = fields;
  e.fieldCount = 6;
  e.identifier = "bk";
  e.messageId = "fbd3616452659b60a06f03e21f4766f1";
  e.name = "BackupDone";
  EvtForm form = kForm;
  form.tag = "bk";

  EXPECT_EQ(encode(evtEncodeJournal, e, form),
            "MESSAGE=Backup orders took 42 s\nPRIORITY=6\nSYSLOG_FACILITY=1\nSYSLOG_IDENTIFIER=bk\n"
            "KVX_EVENT_SOURCE=bk_KAVEX\nSYSLOG_PID=42\nKVX_EVENT_ID=20001\nKVX_EVENT_TYPE=information\n"
            "KVX_EVENT_SEQUENCE=9\nMESSAGE_ID=fbd3616452659b60a06f03e21f4766f1\nKVX_EVENT_NAME=BackupDone\n"
            "JOB=or\"d]\\rs\nSECONDS=42\nARG_MESSAGE=m\nCUT=-\nREQUEST=r-1\nJOB=ctx\n");
  std::string json = encode(evtEncodeJson, e, form);
  EXPECT_EQ(json.substr(json.find("\"PRIORITY\"")),
            R"("PRIORITY":6,"SYSLOG_IDENTIFIER":"bk","SYSLOG_PID":42,"KVX_EVENT_SOURCE":"bk_KAVEX",)"
            R"("KVX_EVENT_ID":20001,"KVX_EVENT_TYPE":"information","KVX_EVENT_SEQUENCE":9,)"
            R"("MESSAGE_ID":"fbd3616452659b60a06f03e21f4766f1","KVX_EVENT_NAME":"BackupDone",)"
            R"("JOB":"or\"d]\\rs","SECONDS":42,"ARG_MESSAGE":"m","CUT":"-","REQUEST":"r-1"})");
  std::string line = encode(evtEncodeRfc5424, e, form);
  EXPECT_NE(line.find(" bk 42 20001 [origin software=\"kvxlog\" swVersion=\"V\"][meta sequenceId=\"9\"]"
                      "[source@32473 name=\"bk_KAVEX\"]"
                      "[event@32473 messageId=\"fbd3616452659b60a06f03e21f4766f1\" name=\"BackupDone\"]"
                      "[args@32473 job=\"or\\\"d\\]\\\\rs\" seconds=\"42\" message=\"m\" cut=\"-\"]"
                      "[context@32473 request=\"r-1\" job=\"ctx\"] "),
            std::string::npos)
      << line;
  // A lost-events notice carries none of them.
  e.lost = 3;
  EXPECT_EQ(encode(evtEncodeJson, e, form).find("JOB"), std::string::npos);
  EXPECT_EQ(encode(evtEncodeRfc5424, e, form).find("args@"), std::string::npos);
}

// The identity is FNV-1a in 128 bits over "BASE:NUMBER", the same on every
// target (references from an independent implementation).
TEST(EvtEncoders, MessageIdOfBaseAndNumber) {
  char id[kEvtMessageIdSize];
  evtMessageId("bk", 20001, id);
  EXPECT_STREQ(id, "fbd3616452659b60a06f03e21f4766f1");
  evtMessageId("", 0, id);  // over ":0"
  EXPECT_STREQ(id, "088094c29bab1be95aa073305566bbaf");
  // A base name counts with its first 63 bytes.
  char longer[kEvtMessageIdSize];
  evtMessageId((std::string(63, 'b') + "tail").c_str(), 20001, longer);
  evtMessageId(std::string(63, 'b').c_str(), 20001, id);
  EXPECT_STREQ(id, longer);
}

}  // namespace
}  // namespace kvx::test
