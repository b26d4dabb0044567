// A recording registry and event log for the event-log tests, on top of the
// shared fake platform: every registry and event call is logged in order,
// with injectable answers (status codes, version, arguments, files that exist).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/diag_capture.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {

struct RecordedValue {
  uint32_t type;
  std::string data;  // the bytes given, length as given
};

struct RecordedEvent {
  std::string source;
  uint16_t type, category;
  uint32_t id;
  std::vector<std::string> strings;
};

struct RecordedFailure {
  int id;
  uint32_t code;
  std::string text;
};

struct EvtFake {
  EvtFake();
  ~EvtFake();

  // The suite's runner names an event file; the event calls of this table
  // are the default destination, which only an unset KVX_EVENTLOG leaves them.
  EnvVar defaultDestination{"KVX_EVENTLOG", nullptr};
  FakeSys sys;

  // What the platform answers.
  std::string cwd = "C:\\work";
  int argc = 1;
  std::vector<std::string> argv = {"C:\\bin\\app.exe"};
  std::set<std::string> files = {"C:\\work\\KVXMSGS.DLL", "C:\\work\\CATEGORY.DLL"};  // what exists
  std::map<std::string, std::string> onPath;   // name -> what the PATH search gives
  uint32_t createStatus = 0;                   // answer of the key creation
  std::map<std::string, uint32_t> setStatus;   // value name -> answer of its write
  int major = 6;
  uint32_t registerError = 0;                  // nonzero: the source cannot be opened
  uint32_t reportError = 0;                    // nonzero: the write fails with it
  uint32_t lastError = 0;

  // What the platform saw.
  std::vector<std::string> calls;              // "create", "set NAME", "close", "register", "report", "deregister"
  std::string keyPath, keyClass, registered;  // the last key created, the last source opened
  uint32_t keyAccess = 0;
  std::vector<std::pair<std::string, RecordedValue>> values;  // in order written
  std::vector<RecordedEvent> events;
  std::vector<RecordedFailure> failures;       // what the event-log code reported
  int openKeys = 0, openSources = 0;

  static EvtFake *current();
};

}  // namespace kvx::test
