// The stub set: operations of a wider runtime that the message code calls and
// that have fixed, trivial bodies here. They only count what tests observe;
// none of them may stop the process or change what its caller does next.
#include "diag/diag.h"

namespace kvx {

int stubInterruptCheck(void *, void *) { return 0; }
void stubStop(uint32_t kind, int code) {
  ++g_diag.stubs.stops;
  g_diag.stubs.lastStopKind = kind;
  g_diag.stubs.lastStopCode = code;
}
void stubDisplayStatus(int, int) { ++g_diag.stubs.displayStatus; }
int stubTraceCheck(int, int, int, int) { return 0; }
void stubTraceEnd() {}
void stubLastResortWriter(const char *, int) { ++g_diag.stubs.lastResort; }
void stubCatalogOpened(int) {}
int stubExternalConverterOpen() { return 0; }
uint16_t stubEventCategory() { return 0; }
int stubExtraEventText(char *, int) { return 0; }
int stubMemberCheck(const char *, int *, int *) { return 0; }

}  // namespace kvx
