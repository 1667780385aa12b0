// The demo scenario: a synthetic conversation of twelve events of every body
// kind, with three media files, generated from a seed and an account. It is
// a pure function of both, so sending it again makes the server report
// duplicates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "zarnik/v1/ingest.pb.h"

namespace zk::demo_data {

inline constexpr std::int64_t kScenarioEpoch =
    1794812400000;  // 2026-11-16 07:00 UTC
inline constexpr std::int64_t kScenarioWeekMinutes = 10080;
inline constexpr std::int64_t kVoiceNoteDurationMs = 2000;
inline constexpr std::int64_t kCallDurationMs = 3000;
inline constexpr double kVoiceNoteToneHz = 220;
inline constexpr double kAgentToneHz = 440;
inline constexpr double kClientToneHz = 620;
inline constexpr std::uint64_t kRngStream = 0x7a61726e696b;  // "zarnik"

struct Media {
  std::string event_id;
  std::string file_name;
  std::string mime_type;
  std::string data;
};

struct Scenario {
  std::int64_t seed = 0;
  std::string account;
  std::string conversation_id;
  std::string call_conversation_id;
  zarnik::v1::SendBatchRequest batch;
  std::vector<Media> media;
};

Result<Scenario> Generate(std::int64_t seed, std::string account);
// The demo's batch ID of a seed and an account.
std::string BatchID(std::int64_t seed, const std::string& account);

struct Summary {
  std::string batch_id;
  std::string conversation_id;
  std::string call_conversation_id;
  std::int64_t events_sent = 0;
  std::int64_t events_new = 0;
  std::int64_t events_duplicate = 0;
  std::int64_t media_uploaded = 0;
  std::int64_t media_new = 0;
  std::int64_t media_in_raw_store = 0;
  std::int64_t bytes_uploaded = 0;

  std::vector<std::string> Lines() const;
};

}  // namespace zk::demo_data
