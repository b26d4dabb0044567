// The message entries: the literal ones behind msgd and msgt (format, then
// route) and the numbered ones behind msgn and msgp (the catalog's raw text,
// then the same). The formatter alone (msgb's work) is in msg/format.h. The formatting reads
// nothing another thread changes (the open-file tables of %n it reads under
// the process lock), so the exports format first and hold the lock only
// for the routing.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace kvx {

struct CatHooks;  // catalog/catalog.h

constexpr int kMsgLiteralBuffer = 1024;  // msgd's buffer; the formatter fills at most 512 of it

int msgOutputFormatted(const char *text, uint32_t flags);            // msgd's routing: 0 routed, 1 dropped
int msgOutputUnrecordedFormatted(const char *text, uint32_t flags);  // msgt's: kept out of the recent messages
int msgOutputV(const char *format, va_list *args);                   // both steps, as msgd

// The numbered entries behind msgn, msgp and ChkMsg: the catalog's text
// formatted. The fetch returns the message flags; *end, when end is given,
// the NUL that ends the text (out itself when nothing was formatted).
// With a base text (a typed header's copy of the catalog's text), the base
// text stands in, formatted with the same arguments, where the catalog
// cannot give the message; *replaced tells whether the catalog's text was
// replaced.
uint32_t msgNumberFetch(int number, char *assembly, char *out, va_list *args, char **end = nullptr,
                        const char *base = nullptr, bool *replaced = nullptr);
int msgNumberOutputV(int number, va_list *args);              // fetch and route: 0 routed, 1 dropped
char *msgNumberPrintV(int number, char *out, va_list *args);  // fetch into out (512 bytes); returns its NUL
int msgNumberOutputBaseV(int number, const char *base, va_list *args);
char *msgNumberPrintBaseV(int number, const char *base, char *out, va_list *args);
// A cached text formatted into out with no lock taken: false, with nothing
// read from args, when the number is not in the cache.
bool msgNumberPrintCached(int number, char *out, va_list *args, char **end);
CatHooks msgCatalogHooks();  // what start-up installs in the catalog

}  // namespace kvx
