// Event-log settings and their exports (placeholder until it lands).
#include <cstdio>
#include <cstring>

#include "evt/evt.h"
#include "kvxlog.h"

namespace kvx {
namespace {
char g_source[128], g_dlc[256], g_kvxmsg[256], g_last[512];
const char *g_level = "normal";
}
const char *evtDlcOverride() { return g_dlc; }
const char *evtMsgFileOverride() { return g_kvxmsg; }
const char *evtLevelName() { return g_level; }
void evtHook(uint32_t, int, const char *text) { std::snprintf(g_last, sizeof g_last, "%s", text); }
void evtResetForTests() { g_source[0] = g_dlc[0] = g_kvxmsg[0] = g_last[0] = 0; g_level = "normal"; }
}  // namespace kvx

using namespace kvx;
extern "C" {
void KVX_CALL evtsetsrc(const char *s) { std::snprintf(g_source, sizeof g_source, "%s", s); }
char *KVX_CALL evtgetsrc(void) { return g_source; }
int KVX_CALL evtlevel(const char *) { return 1; }
void KVX_CALL evtsetdlc(const char *d) { std::snprintf(g_dlc, sizeof g_dlc, "%s", d); }
void KVX_CALL evtsetkvxmsg(const char *p) { std::snprintf(g_kvxmsg, sizeof g_kvxmsg, "%s", p); }
void KVX_CALL evtsetlastmsg(const char *t) { std::snprintf(g_last, sizeof g_last, "%s", t); }
void KVX_CALL evtlastmsg(char *d) { std::memcpy(d, g_last, sizeof g_last); }
}
