// The thread's context fields: a small fixed table per thread, so setting
// one takes no lock and allocates nothing.
#include "evt/context.h"

#include <cstring>

#include "diag/diag.h"
#include "catalog/directive.h"
#include "os/os.h"

namespace kvx {
namespace {

struct ContextField {
  char name[kDirFieldNameMax + 1];
  char value[kEvtContextValueMax + 1];
};

struct ThreadContext {
  int pid;  // the process that set them: a child after fork starts without
  int count;
  ContextField fields[kEvtContextMax];
};

thread_local ThreadContext t_context = {};

ThreadContext &context() {
  ThreadContext &c = t_context;
  if (c.count && c.pid != osGetPid()) c.count = 0;
  return c;
}

int find(const ThreadContext &c, const char *name) {
  for (int i = 0; i < c.count; ++i)
    if (!std::strcmp(c.fields[i].name, name)) return i;
  return -1;
}

}  // namespace

int evtSetField(const char *name, const char *value) {
  size_t n = name ? std::strlen(name) : 0;
  if (!dirIsFieldName(name ? name : "", n)) {
    diagWords("evtsetfield: \"%.64s\" is no field name (a letter, then letters, digits and underscores, at most %d)",
              name ? name : "", static_cast<int>(kDirFieldNameMax));
    return 1;
  }
  ThreadContext &c = context();
  int at = find(c, name);
  if (!value) {  // removed: the last one takes its place
    if (at >= 0) c.fields[at] = c.fields[--c.count];
    return 0;
  }
  size_t len = std::strlen(value);
  if (len > kEvtContextValueMax) {
    diagWords("evtsetfield: the value of %s has %zu bytes, more than %d", name, len,
              static_cast<int>(kEvtContextValueMax));
    return 1;
  }
  if (at < 0) {
    if (c.count == kEvtContextMax) {
      diagWords("evtsetfield: this thread has %d fields already; %s is not set", kEvtContextMax, name);
      return 1;
    }
    at = c.count++;
    std::memcpy(c.fields[at].name, name, n + 1);
  }
  std::memcpy(c.fields[at].value, value, len + 1);
  c.pid = osGetPid();
  return 0;
}

void evtClearFields() { t_context.count = 0; }

uint16_t evtContextFields(EvtField *out, uint16_t room) {
  ThreadContext &c = context();
  uint16_t n = 0;
  for (int i = 0; i < c.count && n < room; ++i, ++n)
    out[n] = {c.fields[i].name,
              static_cast<uint16_t>(std::strlen(c.fields[i].name)),
              c.fields[i].value,
              static_cast<uint16_t>(std::strlen(c.fields[i].value)),
              false,
              true};
  return n;
}

}  // namespace kvx
