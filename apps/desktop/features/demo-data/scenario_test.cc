/*
 * Pins the demo scenario, the WAV writer and the run summary to exact values. The scenario tests
 * generate for several seeds and accounts, then compare IDs, times, event fields and media bytes
 * with literals or with a second run. The remaining tests check tone samples, header bytes and
 * summary lines without generating a scenario.
 */
#include "apps/desktop/features/demo-data/scenario.h"

#include <gtest/gtest.h>

#include <pcg_random.hpp>

#include "apps/desktop/features/demo-data/wav.h"
#include "contract/ingest_client.h"

namespace zk::demo_data {
namespace {

// Checks the random source apart from the scenario: if the library or kRngStream gave other
// numbers, these five draws below 10 would show it.
TEST(ScenarioTest, TheGeneratorIsSeededAsWritten) {
  pcg64 rng(42, kRngStream);
  std::vector<std::uint64_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(rng(10));
  EXPECT_EQ(draws, (std::vector<std::uint64_t>{5, 6, 4, 3, 3}));
}

// An empty account gives the same output as +99900000101, so that number acts as the default.
TEST(ScenarioTest, APureFunctionOfSeedAndAccount) {
  Scenario a = *Generate(1, "");
  Scenario b = *Generate(1, "+99900000101");
  // Comparing the deterministic encodings covers the whole batch at once; ordinary protobuf
  // serialization does not promise equal bytes for equal messages.
  EXPECT_EQ(*contract::EncodeDeterministic(a.batch),
            *contract::EncodeDeterministic(b.batch));
  ASSERT_EQ(a.media.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(a.media[i].data, b.media[i].data);
  // Two runs in one process can agree and still both have changed, so the ID is also held to a
  // literal.
  EXPECT_EQ(a.batch.batch_id(), "e6446eb2-2418-8564-acba-eddd8c8b97d2");
  EXPECT_EQ(BatchID(-1, "+99900000101"),
            "2d534318-bcce-8be7-83a5-9db910f097b9");
  Scenario c = *Generate(2, "");
  EXPECT_NE(c.batch.batch_id(), a.batch.batch_id());
  // Another seed moves the times and the IDs but leaves the wording alone.
  EXPECT_NE(c.batch.events(0).occurred_at_unix_ms(),
            a.batch.events(0).occurred_at_unix_ms());
  EXPECT_NE(c.batch.events(0).event_id(), a.batch.events(0).event_id());
  EXPECT_EQ(c.batch.events(0).text().text(), a.batch.events(0).text().text());
  EXPECT_EQ(c.media[0].data,
            a.media[0].data);  // tones do not depend on the seed
  // The text file has the seed printed in it, so its bytes differ.
  EXPECT_NE(c.media[1].data, a.media[1].data);
}

TEST(ScenarioTest, TheTwelveEvents) {
  Scenario s = *Generate(7, "+15551234567");
  ASSERT_EQ(s.batch.events_size(), 12);
  EXPECT_EQ(s.batch.time_zone(), "Asia/Jerusalem");
  const auto& e = s.batch.events();
  const std::int64_t first = e[0].occurred_at_unix_ms();
  // The start falls on a minute of the week, 0 to 10079, plus a gap of 20000 to 299999 ms, so the
  // latest is 605039999 ms after the epoch.
  EXPECT_GE(first, kScenarioEpoch + 20000);
  EXPECT_LE(first, kScenarioEpoch + 10079 * 60000LL + 299999);
  // Stops before the twelfth event, the phone call, which has its own channel, conversation and
  // numbering.
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].channel(), zarnik::v1::CHANNEL_WHATSAPP);
    EXPECT_EQ(e[i].conversation_id(), "99900000142@s.whatsapp.net");
    const std::string& id = e[i].source_message_id();
    EXPECT_EQ(id.size(), 20u);
    if (e[i].direction() == zarnik::v1::DIRECTION_OUTBOUND) {
      EXPECT_EQ(id.rfind("3EB0", 0), 0u);
      EXPECT_EQ(e[i].sender(), "+15551234567");
    } else {
      EXPECT_EQ(id.rfind("3A", 0), 0u);
      EXPECT_EQ(e[i].sender(), "+99900000142");
    }
    // Both prefixes are themselves hex digits, so the scan can start at 2 for either direction.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
    if (i > 0) {
      const std::int64_t gap =
          e[i].occurred_at_unix_ms() - e[i - 1].occurred_at_unix_ms();
      EXPECT_GE(gap, 20000);
      EXPECT_LE(gap, 299999);
      EXPECT_EQ(e[i].source_sequence(), e[i - 1].source_sequence() + 1);
    }
  }
  EXPECT_EQ(e[3].voice_note().duration_ms(), 2000);
  EXPECT_EQ(e[4].file().file_name(), "price-sheet-SAMPLE.txt");
  // Reactions, edits and deletions point back to the event just before them.
  EXPECT_EQ(e[5].reaction().target_event_id(), e[4].event_id());
  EXPECT_EQ(e[5].reaction().emoji(), "\U0001F44D");
  EXPECT_EQ(e[5].language(), "");
  EXPECT_EQ(e[7].edit().target_event_id(), e[6].event_id());
  EXPECT_EQ(e[7].edit().new_text(),
            "Viewing is possible on Thursday at 18:00.");
  EXPECT_EQ(e[9].delete_().target_event_id(), e[8].event_id());
  const zarnik::v1::Event& call = e[11];
  EXPECT_EQ(call.channel(), zarnik::v1::CHANNEL_PHONE);
  EXPECT_EQ(call.conversation_id(), "+99900000142");
  EXPECT_EQ(call.source_message_id(),
            "call:" + std::to_string(call.occurred_at_unix_ms()));
  EXPECT_TRUE(call.call().answered());
  EXPECT_EQ(call.call().duration_ms(), 3000);
  EXPECT_EQ(call.source_sequence(), 0);
  // The call lasts 3000 ms, so its capture falls at least a second after its end.
  EXPECT_GE(call.captured_at_unix_ms() - call.occurred_at_unix_ms(), 4000);
  EXPECT_EQ(s.media[0].event_id, e[3].event_id());
  EXPECT_EQ(s.media[2].event_id, call.event_id());
  // 32000 samples of 2 bytes and a 44-byte header make 64044; the call has 48000 frames of two
  // channels, 192000 + 44.
  EXPECT_EQ(s.media[0].data.size(), 64044u);
  EXPECT_EQ(s.media[2].data.size(), 192044u);
  EXPECT_EQ(
      Generate(-5, "").Value().media[1].data,
      "SYNTHETIC TEST FILE\nseed -5\nExample Street 12, flat 3\nPrice: 0000 "
      "(placeholder)\n");
}

TEST(ScenarioTest, AccountsMustBeE164) {
  Result<Scenario> r = Generate(1, "99900000101");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "demodata: account \"99900000101\" is not in E.164");
}

TEST(WavTest, HeaderAndSamples) {
  const std::vector<std::int16_t> tone = Tone(2000, 220);
  ASSERT_EQ(tone.size(), 32000u);
  EXPECT_EQ(tone[0], 0);
  // Sample 600 lies 8.25 cycles in, right on a peak: 32767 / 3 = 10922.33, rounded to 10922.
  EXPECT_EQ(*std::max_element(tone.begin(), tone.end()), 10922);
  const std::string wav = WAV({{1, -2}, {3, 4}});
  EXPECT_EQ(wav.size(), 44u + 8);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(static_cast<unsigned char>(wav[4]), 36 + 8);
  EXPECT_EQ(static_cast<unsigned char>(wav[22]), 2);  // channels
  EXPECT_EQ(static_cast<unsigned char>(wav[32]), 4);  // bytes per frame
  EXPECT_EQ(wav.substr(36, 4), "data");
  // Frame by frame: 1, 3, -2, 4.
  EXPECT_EQ(wav.substr(44), std::string("\x01\x00\x03\x00\xfe\xff\x04\x00", 8));
}

// Fields left unset still get their line.
TEST(SummaryTest, TenLines) {
  Summary s;
  s.batch_id = "b";
  s.bytes_uploaded = 256167;
  const std::vector<std::string> lines = s.Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "batch_id=b");
  EXPECT_EQ(lines[9], "bytes_uploaded=256167");
}

}  // namespace
}  // namespace zk::demo_data
