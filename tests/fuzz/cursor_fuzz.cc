// The cursor file: a text that reads as a cursor writes back as a text that
// reads as the same cursor.
#include "apps/desktop/features/sync/sync.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  const std::string path = "state/whatsapp-cursor.json";
  zk::Result<zk::sync::Cursor> c =
      zk::sync::Cursor::Parse(path, zk::fuzz::Text(data, size));
  if (!c.Ok()) return 0;
  const std::string once = c->Encode();
  zk::Result<zk::sync::Cursor> again = zk::sync::Cursor::Parse(path, once);
  ZK_FUZZ_CHECK(again.Ok());
  ZK_FUZZ_CHECK(again->Encode() == once);
  return 0;
}
