// The registry through which the message code finds its context: records on
// circular lists under a head and on the list of every record of the process.
// One allocation per record; records are never discarded.
#include <cstring>

#include "msg/context.h"

namespace kvx {

constinit MsgState g_msg = kMsgStateAtLoad;

void *registryCreate(const void *tmpl, RegistryRecord **head, void (*cleanup)(void *), uint32_t userWord,
                     uint32_t payloadSize) {
  uint32_t rounded = (payloadSize + 7u) & ~7u;
  auto *r = static_cast<RegistryRecord *>(sysAlloc(sizeof(RegistryRecord) + rounded, kSrcUtdll, __LINE__));
  if (!r) return nullptr;
  r->payload = r + 1;
  if (tmpl) std::memcpy(r->payload, tmpl, payloadSize);
  r->key = -1;
  r->cleanup = cleanup;
  r->userWord = userWord;
  r->owner = head;

  // After the head's current record, then the head names the new one.
  if (!*head) {
    r->next = r->prev = r;
  } else {
    RegistryRecord *cur = *head;
    r->next = cur->next;
    r->prev = cur;
    cur->next->prev = r;
    cur->next = r;
  }
  *head = r;

  if (!g_msg.processRecords) {
    r->procNext = r->procPrev = r;
  } else {
    RegistryRecord *cur = g_msg.processRecords;
    r->procNext = cur->procNext;
    r->procPrev = cur;
    cur->procNext->procPrev = r;
    cur->procNext = r;
  }
  g_msg.processRecords = r;
  return r->payload;
}

void *registryFind(RegistryRecord **head) {
  RegistryRecord *start = *head;
  if (!start) return nullptr;
  if (start->next == start) return start->payload;
  RegistryRecord *r = start;
  do {
    if (r->key == -1) {
      *head = r;
      return r->payload;
    }
    r = r->next;
  } while (r != start);
  return nullptr;
}

}  // namespace kvx
