// The answers of a tus server: the creation's Location, a PATCH's new
// offset and a HEAD's offset. An offset taken from a PATCH always moves
// forward by no more than the bytes sent.
#include "apps/desktop/features/upload/upload.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const zk::platform::HttpResponse answer =
      zk::fuzz::Answer(zk::fuzz::Text(data, size));
  zk::Result<std::string> at = zk::upload::CreatedAt("https://h/up/", answer);
  if (at.Ok()) ZK_FUZZ_CHECK(!at->empty());
  zk::Result<std::int64_t> patched =
      zk::upload::PatchedTo("https://h/up/1", 1000, 100, answer);
  if (patched.Ok()) ZK_FUZZ_CHECK(*patched > 1000 && *patched <= 1100);
  zk::Result<std::int64_t> held =
      zk::upload::OffsetIn("https://h/up/1", answer);
  if (held.Ok()) ZK_FUZZ_CHECK(*held >= 0);
  return 0;
}
