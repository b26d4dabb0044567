// The arguments a text names with notes ("%s<job>", "%i<seconds>"): the
// formatter keeps, per thread, where each named argument's value landed in
// the text it just formatted, so the event-log hook can send each as a field
// of the event. Only a note that is a field name names an argument: a letter,
// then letters, digits and underscores, at most kMsgFieldNameMax of them;
// any other note ("%s<map file>") stays a comment.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/os.h"

namespace kvx {

constexpr int kMsgArgFieldsMax = 12;     // named arguments kept per text; later ones are not fields
constexpr size_t kMsgFieldNameMax = 60;  // a prefixed name still fits the journal's 64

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

// Whether s (n characters) is a field name.
constexpr bool msgIsFieldName(const char *s, size_t n) {
  if (n == 0 || n > kMsgFieldNameMax) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '_'))) return false;
  }
  return true;
}

}  // namespace kvx
