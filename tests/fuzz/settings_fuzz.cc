// The settings file's text, then every loader over the names and values it
// holds: each gives its record or its problem text, never a fault.
#include "apps/desktop/settings/records.h"
#include "apps/desktop/settings/sources.h"
#include "common/numbers.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  using namespace zk::settings;
  const Vars vars = ParseFile(zk::fuzz::Text(data, size));
  for (const auto& [name, value] : vars) {
    ZK_FUZZ_CHECK(name.find('\n') == std::string::npos);
    ZK_FUZZ_CHECK(value.find('\n') == std::string::npos);
  }
  const Lookup lookup = [&](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? Value{} : Value{it->second, true};
  };
  (void)Load(lookup, "");
  (void)Load(lookup, "https://example.com");
  (void)LoadWhatsApp(lookup, "");
  (void)LoadWhatsAppStore(lookup);
  (void)OutputFormat(lookup);
  (void)LoadUpdating(lookup);
  (void)LoadRemoving(lookup);
  (void)LoadSending(lookup);
  for (const auto& [name, value] : vars) {
    (void)CheckDownloadAddress(value);
    Address a;
    (void)ParseAddress(value, &a);
    (void)zk::PhoneNumber(value);
    (void)ChatID(value);
  }
  return 0;
}
