// The arguments a text names with notes ("%s<job>", "%i<seconds>"): the
// formatter keeps, per thread, where each named argument's value landed in
// the text it just formatted, so the event-log hook can send each as a field
// of the event. Only a note that is a field name (dirIsFieldName) names one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalog/directive.h"
#include "os/os.h"

namespace kvx {

constexpr int kMsgArgFieldsMax = 12;  // named arguments kept per text; later ones are not fields

struct MsgArgField {
  uint16_t nameAt;  // the name, in the format
  uint8_t nameLength;
  bool number;          // a decimal directive's argument
  uint16_t start, end;  // the value, in the formatted text
};

// The named arguments of the text last formatted on this thread into `out`
// from `format`; count 0 when it named none.
struct MsgArgFields {
  const char *format;
  const char *out;
  uint8_t count;
  MsgArgField f[kMsgArgFieldsMax];
};
extern KVX_THREAD_WORD MsgArgFields g_argFields;

// KVX_EVENT_LANGUAGE=base: a numbered message's event text in the catalog's
// base language while the console shows the translation. Per thread: `base`
// is the event's text for the message routed as `shown`; null otherwise.
struct MsgEventText {
  const char *shown;
  const char *base;
};
extern KVX_THREAD_WORD MsgEventText g_eventText;

}  // namespace kvx
