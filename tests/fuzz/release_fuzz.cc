// release.json as the update reads it, then the download's accounting of a
// complete release's size against answers cut into pieces: never more than
// the size and one byte kept, an answer too long always noticed, whatever the
// size (the largest number included).
#include <algorithm>
#include <cstdint>
#include <string>

#include "apps/desktop/features/update/update.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const std::string_view body = zk::fuzz::Text(data, size);
  zk::Result<zk::update::Release> r = zk::update::DecodeRelease(body);
  if (!r.Ok() || !zk::update::Complete(*r)) return 0;
  (void)zk::update::Newer(r->version, "0.1.0");
  // Answers of the release's size, one byte less and one byte more, as far
  // as they can be held here, in pieces of a size the input picks.
  const std::int64_t want = r->bytes;
  const std::size_t piece = 1 + size % 4096;
  const std::string block(piece, 'x');
  for (std::int64_t delta : {-1, 0, 1}) {
    if (want > INT64_MAX - 1 && delta == 1) continue;
    const std::int64_t total = want + delta;
    zk::update::Received got(want);
    // Long answers are cut short after a few pieces: the count is what the
    // check is about, and it is the same for every piece.
    std::int64_t fed = 0;
    for (int i = 0; i < 64 && fed < total && !got.TooLong(); ++i) {
      const std::int64_t n =
          std::min<std::int64_t>(static_cast<std::int64_t>(piece), total - fed);
      const std::string_view kept = got.Take(
          std::string_view(block).substr(0, static_cast<std::size_t>(n)));
      ZK_FUZZ_CHECK(static_cast<std::int64_t>(kept.size()) <= n);
      fed += n;
    }
    ZK_FUZZ_CHECK(got.TooLong() ? got.Copied() == want + 1
                                : got.Copied() == fed && fed <= want);
    if (fed == total) ZK_FUZZ_CHECK(got.TooLong() == (total > want));
    if (got.TooLong()) ZK_FUZZ_CHECK(got.Take("more").empty());
  }
  return 0;
}
