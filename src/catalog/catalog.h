// The catalog reader: opens the message file on first use, assembles a
// numbered text from its 81-byte records, caches it and formats it. Every
// request yields a text: failures give a replacement text.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace kvx {

constexpr int kCatRecord = 81;        // bytes per record; record n at n * 81
constexpr int kCatHeader = 55;        // header bytes in record 0
constexpr int kCatVersion = 62;
constexpr int kCatAssembly = 400;     // assembly buffer

uint32_t catFetch(int number, char *assembly, char *out, va_list *args);
int catOpen(const char *name);        // 0 open, 1 not
void catCacheClear();
void catClose();                      // msgClose's work

}  // namespace kvx
