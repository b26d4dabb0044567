// The journal form of an arbitrary event, decoded back: NAME=value lines and
// length-prefixed values must give back the message (as the shared message
// piece builds it) and every field, nothing more, nothing cut. Every name
// keeps the journal's rules; only the event's named values may repeat one,
// never one the journal or the library writes itself.
#include <cstdlib>
#include <map>

#include "fuzz_event.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  kvx::fuzz::FuzzEvent f;
  if (!kvx::fuzz::fuzzEvent(data, size, &f)) return 0;
  kvx::EvtWireBuf out, msg;
  kvx::evtWireInit(&out);
  kvx::evtWireInit(&msg);
  kvx::evtEncodeJournal(f.e, f.form, &out);
  kvx::evtWireMessage(&msg, f.e, false, true);
  std::string want(msg.data, msg.len);
  if (!kvx::fuzz::allUtf8(msg.data, msg.len)) std::abort();
  std::map<std::string, std::string> fields;
  std::string wire(out.data, out.len);
  for (size_t at = 0; at < wire.size();) {
    size_t eq = wire.find_first_of("=\n", at);
    if (eq == std::string::npos) std::abort();
    std::string name = wire.substr(at, eq - at), value;
    if (name.empty() || name.size() > 64 || name[0] == '_' || (name[0] >= '0' && name[0] <= '9')) std::abort();
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) std::abort();
    bool own = name == "MESSAGE" || name == "PRIORITY" || name.compare(0, 7, "SYSLOG_") == 0 ||
               name.compare(0, 4, "KVX_") == 0 || name == "MESSAGE_ID";
    if (fields.count(name) && own) std::abort();
    if (wire[eq] == '=') {
      size_t nl = wire.find('\n', eq);
      if (nl == std::string::npos) std::abort();
      value = wire.substr(eq + 1, nl - eq - 1);
      at = nl + 1;
    } else {
      if (eq + 9 > wire.size()) std::abort();
      uint64_t len = 0;
      for (int i = 0; i < 8; ++i) len |= static_cast<uint64_t>(static_cast<unsigned char>(wire[eq + 1 + i])) << (8 * i);
      if (eq + 9 + len + 1 > wire.size() || wire[eq + 9 + len] != '\n') std::abort();
      value = wire.substr(eq + 9, len);
      at = eq + 9 + len + 1;
    }
    fields[name] = value;
  }
  if (fields["MESSAGE"] != want) std::abort();
  kvx::EvtWireBuf tag;
  kvx::evtWireInit(&tag);
  kvx::evtWireText(&tag, f.tag.data(), f.tag.size(), false, true, nullptr);
  if (fields["SYSLOG_IDENTIFIER"] != std::string(tag.data, tag.len)) std::abort();
  kvx::evtWireFree(&tag);
  if (fields["SYSLOG_PID"] != "4242") std::abort();
  if (!f.e.lost && fields["KVX_EVENT_ID"] != std::to_string(f.e.id)) std::abort();
  if (f.e.lost && fields["KVX_EVENTS_LOST"] != std::to_string(f.e.lost)) std::abort();
  kvx::evtWireFree(&out);
  kvx::evtWireFree(&msg);
  return 0;
}
