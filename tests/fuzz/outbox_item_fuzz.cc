// The outbox item decoder. The first byte picks the layer: "o" opens the
// rest as a sealed item file (header, nonce, AES-256-GCM with the item's
// ID bound in), anything else decodes the rest as an opened item's text
// (the label's LEB128 length, the label, the data).
#include "apps/desktop/features/outbox/outbox.h"
#include "tests/fuzz/fuzz.h"

namespace {

// The key the corpus's sealed seeds were made with.
const zk::outbox::Key kKey =
    zk::outbox::Key::FromBytes(std::string(zk::outbox::kKeySize, 'k')).Value();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = zk::fuzz::Text(data + 1, size - 1);
  zk::Result<zk::outbox::Item> item = data[0] == 'o'
                                          ? zk::outbox::OpenItem(kKey, 1, rest)
                                          : zk::outbox::DecodeItem(1, rest);
  if (!item.Ok()) {
    ZK_FUZZ_CHECK(item.Error().Is(zk::outbox::ErrDecrypt));
    return 0;
  }
  ZK_FUZZ_CHECK(item->id == 1);
  ZK_FUZZ_CHECK(item->label.size() + item->data.size() < rest.size());
  return 0;
}
