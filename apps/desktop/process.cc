/*
 * Takes the folder lock for a run and puts the name the program was started by into its texts.
 * nameCalledBy works out that name, calledAs holds it and inTheNameCalled reads it, so calledAs
 * must be set before texts are rewritten.
 */
#include "apps/desktop/process.h"

#include <iostream>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "platform/platform.h"

namespace zk::desktop {

std::string calledAs = "zarnik";

Result<platform::FolderLock> lockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait) {
  if (Result<void> made = platform::MakePrivateDirs(dir); !made.ok()) {
    return made.error();
  }
  Result<platform::FolderLock> lock = platform::LockFolder(dir, wait);
  // Other failures are returned as they came. The wait is cut to whole seconds, so 2500 ms shows
  // as 2 s.
  if (!lock.ok() && lock.error().Is(platform::ErrLocked)) {
    return Error::WithCause(
        absl::StrFormat("%s is in use by another wp sync or demo send; waited "
                        "%d s. Try again when it has finished",
                        dir, wait.count() / 1000),
        lock.error());
  }
  return lock;
}

std::string nameCalledBy(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  return base == "zk" ? "zk" : "zarnik";
}

std::string inTheNameCalled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The space is part of the match, so "zarnik" before a full stop or at the end of the text
  // stays.
  constexpr std::string_view word = "zarnik ";
  std::size_t at = 0;
  for (;;) {
    const std::size_t hit = text.find(word, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out += calledAs;
    out += ' ';
    at = hit + word.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace zk::desktop
