// Output routing: filters, the display-callback offers in their fixed order,
// the recent-message rings, and the library's default writer.
#pragma once
#include <cstdint>

#include "msg/context.h"

namespace kvx {

int msgRoute(uint32_t flags, const char *text, int number);       // 0 routed, 1 dropped
int msgRouteEntry(const char *text, uint32_t flags, int number);  // adds recording and display status
int msgDefaultWriter(SysGlobals *block, uint32_t flags, const char *text, int length, const char *end, int number);
void msgRecord(int number, const char *text);
// Under the process lock: an information line with every routing setting at
// its default is queued for the console and handed to the hook, as the route
// would, without the route's decisions; false: not such a line, route it.
// entry: the line stands for the routing entry (its display status is kept).
bool msgPlainLine(const char *text, uint32_t flags, int number, bool entry);
int msgRouteLine(const char *text, uint32_t flags, int number);  // msgRouteEntry, or the plain line

}  // namespace kvx
