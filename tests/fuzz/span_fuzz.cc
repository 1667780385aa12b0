// A length of time as the options take it: never negative, and shown again
// in the notes without fault.
#include "apps/desktop/command-line/spans.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  zk::Result<absl::Duration> d =
      zk::desktop::LengthOfTime(zk::fuzz::Text(data, size));
  if (!d.Ok()) return 0;
  ZK_FUZZ_CHECK(*d >= absl::ZeroDuration());
  ZK_FUZZ_CHECK(!zk::desktop::Window(*d).empty());
  (void)zk::desktop::WindowNote(*d, "wp waiting");
  return 0;
}
