// The message hooks: the context template with its default display-callback
// table, and the operation that creates the message context with a caller's
// hooks. The table is fixed once created; nothing here calls a slot.
#include "fs/console.h"
#include "msg/context.h"
#include "msg/route.h"

namespace kvx {

static_assert(sizeof(RegistryRecord) % alignof(MsgContext) == 0, "the context follows its registry header aligned");

int32_t msgDefaultIntercept(SysGlobals *, uint32_t, const char *, int, const char *) { return -1; }

// Takes the one argument of "C", "K", "N" and "k"; writes nothing.
char *msgDefaultExpander(int letter, char *out, char *, va_list *args) {
  if (letter == 'C' || letter == 'K' || letter == 'N' || letter == 'k') (void)va_arg(*args, unsigned);
  return out;
}

namespace {
void noop3() {}
void noopDisplayWriter(const char *, int, int, uint32_t) {}
void noopStop(uint32_t, int) {}
void noopFatal(int, int, int) {}
void noopHook(uint32_t, int, const char *) {}
void noopSecondary(uint32_t, uint32_t, int, const char *) {}

constexpr MsgContext makeTemplate() {
  MsgContext t{};
  t.slots = DisplayCallbacks{msgDefaultWriter, msgDefaultIntercept, msgDefaultExpander, noop3,        noopDisplayWriter,
                             noopStop,         noopFatal,           noopHook,           noopSecondary};
  return t;
}
}  // namespace

// Constant-initialised: start-up may run from a constructor before any
// dynamic initialisation of this file.
constinit const MsgContext g_contextTemplate = makeTemplate();

int msgCreateContext(const DisplayCallbacks *slots, const Attachment *attach, uint32_t userWord) {
  auto *ctx = static_cast<MsgContext *>(
      registryCreate(&g_contextTemplate, &g_msg.contextHead, nullptr, userWord, sizeof(MsgContext)));
  if (!ctx) return -1;
  if (slots) {
    DisplayCallbacks &d = ctx->slots;
    if (slots->writer) d.writer = slots->writer;
    if (slots->intercept) d.intercept = slots->intercept;
    if (slots->expander) d.expander = slots->expander;
    if (slots->slot3) d.slot3 = slots->slot3;
    if (slots->displayWriter) d.displayWriter = slots->displayWriter;
    if (slots->slot5) d.slot5 = slots->slot5;
    if (slots->fatal) d.fatal = slots->fatal;
    if (slots->hook) d.hook = slots->hook;
    if (slots->secondary) d.secondary = slots->secondary;
  }
  if (attach) {
    ctx->display = attach->display;
    ctx->displayPresent = attach->displayPresent;
    ctx->msgFunctionSink = attach->msgFunctionSink;
    ctx->secondaryWord = attach->secondaryWord;
    ctx->hostWord = attach->hostWord;
  }
  fsRoutingChanged();
  return 0;
}

}  // namespace kvx
