// The same first program from C++: the header is usable as it is.
#include <kvxlog.h>

#include <string>

int main() {
  std::string who = "C++";
  msgd("Hello from %s", who.c_str());
  char text[512];
  unsigned flags = msgb(text, "%Wa warning, flags %x", 0u);
  msgd("%s (flags %x)", text, flags);   // %x writes the 0x itself
  return 0;
}
