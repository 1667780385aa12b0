/*
 * Holds event IDs to fixed digests, so a change to the hashed layout fails here, and checks which
 * keys are told apart or refused. Keys are written by position: channel, account, conversation,
 * direction, source.
 */
#include "contract/event-id-format/eventids.h"

#include <gtest/gtest.h>

namespace zk::eventids {
namespace {

// Digests computed by an independent implementation of the same layout.
TEST(EventIDTest, KnownDigests) {
  EXPECT_EQ(*New({2, "+15551234567", "+15559876543", 1, "call:1700000000"}),
            "ev1_e6a01da9e38652b2ef814b33d8757114");
  EXPECT_EQ(*New({1, "+972501234567", "972509999999@s.whatsapp.net", 2,
                  "3EB0ABCDEF"}),
            "ev1_da2feaddee7d3c774b8c0548b9742e77");
}

TEST(EventIDTest, EveryFieldAndItsBoundaryCounts) {
  const Key base{1, "ab", "c", 1, "s"};
  const std::string id = *New(base);
  EXPECT_EQ(id.size(), 36u);
  // "a" with "bc" joins to the same letters as "ab" with "c" in base, so only the length prefixes
  // keep those two IDs apart.
  std::vector<Key> others = {
      {2, "ab", "c", 1, "s"}, {1, "ab", "c", 2, "s"}, {1, "ab", "d", 1, "s"},
      {1, "ab", "c", 1, "t"}, {1, "a", "bc", 1, "s"}, {1, "+ab", "c", 1, "s"},
  };
  for (const Key& k : others) EXPECT_NE(*New(k), id);
}

TEST(EventIDTest, IncompleteKeys) {
  struct Case {
    Key key;
    const char* want;
  };
  // The checks run in order and the first to fail is named, so a key with account, conversation
  // and source all empty reports the account.
  const Case cases[] = {
      {{0, "a", "c", 1, "s"}, "eventids: incomplete key: channel 0"},
      {{3, "a", "c", 1, "s"}, "eventids: incomplete key: channel 3"},
      {{1, "a", "c", 0, "s"}, "eventids: incomplete key: direction 0"},
      {{1, "", "", 1, ""}, "eventids: incomplete key: account is empty"},
      {{1, "a", "", 1, ""}, "eventids: incomplete key: conversation is empty"},
      {{1, "a", "c", 1, ""}, "eventids: incomplete key: source ID is empty"},
  };
  for (const Case& c : cases) {
    Result<std::string> r = New(c.key);
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.Error().Message(), c.want);
    EXPECT_TRUE(r.Error().Is(ErrIncomplete));
  }
  EXPECT_TRUE(ForEvent(nullptr).Error().Is(ErrIncomplete));
  zarnik::v1::Event e;
  e.set_channel(zarnik::v1::CHANNEL_PHONE);
  e.set_account("+15551234567");
  e.set_conversation_id("+15559876543");
  e.set_direction(zarnik::v1::DIRECTION_INBOUND);
  e.set_source_message_id("call:1700000000");
  // The same key as the first known digest, now taken from the event's fields.
  EXPECT_EQ(*ForEvent(&e), "ev1_e6a01da9e38652b2ef814b33d8757114");
}

}  // namespace
}  // namespace zk::eventids
