// A va_list over a heap block that holds exactly the arguments given, so a
// formatter that reads one argument more reads past the block: a heap
// overflow under ASan, where a real call's list would only read the stack.
// The two layouts the suite runs on: x86-64 (every argument one 8-byte word
// in the overflow area) and i386 (a pointer into 4-byte words, a 64-bit
// value taking two).
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kvx::test {

class ExactArgs {
 public:
  ExactArgs &text(const char *s) { return word(reinterpret_cast<uintptr_t>(s)); }
  ExactArgs &number(uint32_t v) { return word(v); }
  ExactArgs &wide(uint64_t v) {
#if UINTPTR_MAX == 0xFFFFFFFF
    word(static_cast<uint32_t>(v));
    return word(static_cast<uint32_t>(v >> 32));
#else
    return word(v);
#endif
  }
  ~ExactArgs() { std::free(block_); }

  // The list, valid while this object lives; each call starts from the first.
  va_list *list() {
    std::free(block_);
    size_t bytes = words_.size() * sizeof(uintptr_t);
    block_ = static_cast<uintptr_t *>(std::malloc(bytes ? bytes : 1));
    if (bytes) std::memcpy(block_, words_.data(), bytes);
#if defined(__x86_64__)
    // The register area used up: every value comes from the block.
    struct SysVList {
      unsigned gpOffset, fpOffset;
      void *overflowArea, *registerArea;
    } l = {48, 304, block_, nullptr};
    static_assert(sizeof l == sizeof list_);
    std::memcpy(&list_, &l, sizeof l);
#else
    list_ = reinterpret_cast<va_list>(block_);
#endif
    return &list_;
  }

 private:
  ExactArgs &word(uintptr_t v) {
    words_.push_back(v);
    return *this;
  }
  std::vector<uintptr_t> words_;
  uintptr_t *block_ = nullptr;
  va_list list_;
};

}  // namespace kvx::test
