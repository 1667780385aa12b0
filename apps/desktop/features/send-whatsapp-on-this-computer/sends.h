// The append-only record of sends (sends.jsonl in the state folder): one
// line per attempt. The text of a message is never written to it: the
// record keeps only its SHA-256 and its length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "common/error.h"

namespace zk::send_whatsapp_on_this_computer {

struct Attempt {
  absl::Time at;
  std::string number;
  std::string expected_chat;
  std::string text_sha256;
  std::int64_t text_length = 0;
  std::string outcome;
  std::string landed_in;
};

Attempt NewAttempt(absl::Time at, std::string number, std::string expected_chat,
                   std::string_view text);
// The attempt as one compact JSON line, without the line feed.
std::string AttemptJson(const Attempt& a);
// Appends the attempt to sends.jsonl in the state folder with one write.
Result<void> Record(const std::string& state_dir, const Attempt& a);

}  // namespace zk::send_whatsapp_on_this_computer
