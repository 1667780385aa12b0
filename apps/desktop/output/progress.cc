/*
 * Draws and erases one line of progress on a stream, with a shared flag telling whether a line is
 * up, so erasing twice writes nothing more.
 */
#include "apps/desktop/output/progress.h"

#include "absl/strings/str_format.h"

namespace zk::desktop {

void ProgressLine::Show(std::string_view text) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first text after an erase is drawn at once; text that comes too soon is dropped, not kept.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  // Carriage return, the text, then erase to the end of the line.
  err_ << '\r' << text << "\x1b[K";
  err_.flush();
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  err_ << "\r\x1b[K";
  err_.flush();
  drawn_ = false;
}

std::string ByteCount(std::int64_t bytes) {
  // Units are decimal: 1,500,000 bytes give "1.5 MB".
  if (bytes < 1000 * 1000) return absl::StrFormat("%.1f kB", bytes / 1e3);
  if (bytes < 1000LL * 1000 * 1000) {
    return absl::StrFormat("%.1f MB", bytes / 1e6);
  }
  return absl::StrFormat("%.2f GB", bytes / 1e9);
}

}  // namespace zk::desktop
