// A line of progress for a person watching a long command: drawn on
// standard error only while standard error is a terminal, redrawn in place
// at most ten times a second, and erased before the command's own output,
// so what a program captures is never changed by it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zk::desktop {

class ProgressLine {
 public:
  // Draws nothing unless `shown`; the handlers pass whether standard error
  // is a terminal.
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(std::string_view text);
  // Erases the line, when one was drawn.
  void Clear();

 private:
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// "3.2 MB of 10.0 MB" and the like, for byte counts.
std::string ByteCount(std::int64_t bytes);

}  // namespace zk::desktop
