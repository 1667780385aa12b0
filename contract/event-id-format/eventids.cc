/*
 * Turns an event's key into a stable ID by hashing a label and the key's parts in a fixed order,
 * and lays a digest out as a UUID. An incomplete key is refused before any hashing. Changing the
 * label, the order or the length prefix would give the same message a new ID.
 */
#include "contract/event-id-format/eventids.h"

#include <memory>

#include "absl/strings/str_format.h"
#include "common/files.h"
#include "common/sha256.h"

namespace zk::eventids {

namespace {

// Each part goes in after its length, so no two lists of parts run
// together into the same bytes.
void feed(Sha256& md, std::string_view part) {
  // The account "ab" with conversation "c" and "a" with "bc" would otherwise both feed "abc".
  md.AddBigEndian(part.size()).Add(part);
}

}  // namespace

Result<std::string> New(const Key& k) {
  const auto bad = [](const std::string& what) {
    return Error::WithCause(ErrIncomplete.Message() + ": " + what,
                            ErrIncomplete);
  };
  if (k.channel != zarnik::v1::CHANNEL_WHATSAPP &&
      k.channel != zarnik::v1::CHANNEL_PHONE) {
    return bad(absl::StrFormat("channel %d", k.channel));
  }
  if (k.direction != zarnik::v1::DIRECTION_INBOUND &&
      k.direction != zarnik::v1::DIRECTION_OUTBOUND) {
    return bad(absl::StrFormat("direction %d", k.direction));
  }
  if (k.account.empty()) return bad("account is empty");
  if (k.conversation_id.empty()) return bad("conversation is empty");
  if (k.source_id.empty()) return bad("source ID is empty");
  Sha256 md;
  feed(md, "zarnik.eventid.v1");
  // The enum's name is hashed, not its number, so renaming a channel in the schema changes its
  // IDs.
  feed(md,
       zarnik::v1::Channel_Name(static_cast<zarnik::v1::Channel>(k.channel)));
  feed(md, k.account);
  feed(md, k.conversation_id);
  feed(md, zarnik::v1::Direction_Name(
               static_cast<zarnik::v1::Direction>(k.direction)));
  feed(md, k.source_id);
  return "ev1_" + Hex(md.Finish().data(), 16);
}

Result<std::string> ForEvent(const zarnik::v1::Event* e) {
  // A null event is read as an empty one, whose channel 0 New refuses.
  const zarnik::v1::Event& ev = e ? *e : zarnik::v1::Event::default_instance();
  return New(Key{ev.channel(), ev.account(), ev.conversation_id(),
                 ev.direction(), ev.source_message_id()});
}

std::string UuidFromDigest(const unsigned char digest[32]) {
  unsigned char b[16];
  std::copy(digest, digest + 16, b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x80);
  // Sets the top two bits to 10, so the first digit of this byte is 8, 9, a or b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const std::string h = Hex(b, 16);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
         h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace zk::eventids
