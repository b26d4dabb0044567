// The event types, once: the type a record carries, the syslog severity and
// journal priority it is sent with, and the name the tools print. The hook,
// every sink and `kvxlog events` read this list; nothing spells the numbers.
#pragma once
#include <cstdint>

namespace kvx {

// clang-format off
//        id           type  syslog  journal  name
#define KVX_EVT_TYPES(X)                              \
  X(Error,        1,    3,      3,       "error")      \
  X(Warning,      2,    4,      4,       "warning")    \
  X(Information,  4,    6,      6,       "information")
// clang-format on

enum : uint16_t {
#define KVX_EVT_TYPE_ENUM(id, type, severity, priority, name) kEvtType##id = type,
  KVX_EVT_TYPES(KVX_EVT_TYPE_ENUM)
#undef KVX_EVT_TYPE_ENUM
};

struct EvtTypeInfo {
  uint16_t type;     // as the record carries it
  int severity;      // syslog severity
  int priority;      // journal PRIORITY
  const char *name;  // "error", "warning", "information"
};

inline constexpr EvtTypeInfo kEvtTypeInfo[] = {
#define KVX_EVT_TYPE_INFO(id, type, severity, priority, name) {type, severity, priority, name},
    KVX_EVT_TYPES(KVX_EVT_TYPE_INFO)
#undef KVX_EVT_TYPE_INFO
};

// A type the list does not know is sent as information, as the event log
// shows an unknown type.
inline constexpr const EvtTypeInfo &evtTypeInfo(uint16_t type) {
  for (const EvtTypeInfo &t : kEvtTypeInfo)
    if (t.type == type) return t;
  return kEvtTypeInfo[2];
}

// The type a syslog severity stands for, or null (the tool reads them back).
inline constexpr const EvtTypeInfo *evtTypeOfSeverity(int severity) {
  for (const EvtTypeInfo &t : kEvtTypeInfo)
    if (t.severity == severity) return &t;
  return nullptr;
}

}  // namespace kvx
