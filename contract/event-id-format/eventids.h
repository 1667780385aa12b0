// Event identifiers derived from content: "ev1_" and 32 hex digits of a
// SHA-256 over a domain label and the event's key, each part length-
// prefixed, so the same message read twice always gets the same ID.
#pragma once

#include <string>

#include "common/error.h"
#include "zarnik/v1/event.pb.h"

namespace zk::eventids {

inline const Error ErrIncomplete = Error::New("eventids: incomplete key");

struct Key {
  int channel = 0;  // zarnik::v1::Channel
  std::string account;
  std::string conversation_id;
  int direction = 0;  // zarnik::v1::Direction
  std::string source_id;
};

// The event ID of the key; fails with ErrIncomplete (wrapped).
Result<std::string> New(const Key& key);
// New of the key made from the event's fields.
Result<std::string> ForEvent(const zarnik::v1::Event* event);

// The first 16 bytes of a digest laid out as a version-8 UUID.
std::string UuidFromDigest(const unsigned char digest[32]);

}  // namespace zk::eventids
