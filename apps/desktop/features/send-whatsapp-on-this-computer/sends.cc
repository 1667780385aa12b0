/*
 * Keeps a log of send attempts, one JSON object per line, in sends.jsonl under the state folder.
 * NewAttempt fills in the time, the number, the expected chat and a hash and length in place of
 * the message text, and leaves outcome and landed_in unset. Record turns the attempt into a line
 * with AttemptJson, appends it and flushes it to disk before it reports success.
 */
#include "apps/desktop/features/send-whatsapp-on-this-computer/sends.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "absl/strings/str_format.h"
#include "common/files.h"
#include "common/json.h"
#include "common/sha256.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::send_whatsapp_on_this_computer {

Attempt NewAttempt(absl::Time at, std::string number, std::string expected_chat,
                   std::string_view text) {
  Attempt a;
  // Cuts the time to whole milliseconds, so the attempt in memory equals what its JSON line says.
  a.at = absl::FromUnixMillis(absl::ToUnixMillis(at));
  a.number = std::move(number);
  a.expected_chat = std::move(expected_chat);
  a.text_sha256 = Sha256Hex(text);
  a.text_length = static_cast<std::int64_t>(CountRunes(text));
  return a;
}

std::string AttemptJson(const Attempt& a) {
  // %E*S writes only the fraction digits needed: half a second gives ".5", a whole second none.
  const std::string at =
      absl::FormatTime("%Y-%m-%dT%H:%M:%E*SZ", a.at, absl::UTCTimeZone());
  return absl::StrFormat(
      "{\"at\":%s,\"number\":%s,\"expected_chat\":%s,\"text_sha256\":%s,"
      "\"text_length\":%d,\"outcome\":%s,\"landed_in\":%s}",
      JSONString(at, true), JSONString(a.number, true),
      JSONString(a.expected_chat, true), JSONString(a.text_sha256, true),
      a.text_length, JSONString(a.outcome, true),
      JSONString(a.landed_in, true));
}

Result<void> Record(const std::string& state_dir, const Attempt& a) {
  if (Result<void> made = platform::MakePrivateDirs(state_dir); !made.Ok()) {
    return made.Error();
  }
  const std::string path = state_dir + "/sends.jsonl";
  // Never through a link, and only into a file of the user's own.
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
           platform::kPrivateFileMode);
  if (fd < 0) return SysError("open", path, errno);
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the very one written to.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return Error::New(path + " is not a file of this user's own");
  }
  // A record lands whole or not at all: a write cut short (a full disk)
  // is taken back to the size the file had, with the reason the rest of
  // the write gives.
  const std::string line = AttemptJson(a) + "\n";
  std::size_t done = 0;
  int err = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in as the reason.
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // st_size dates from before the first write. The reason is already in err, so a failing
  // ftruncate cannot replace it.
  if (err != 0 && done > 0) (void)!ftruncate(fd, st.st_size);
  if (err == 0 && platform::FlushToDisk(fd) != 0) err = errno;
  // Closes before any error is returned, so no path leaks the descriptor; a write error takes
  // precedence over a close error.
  const int closed = close(fd);
  if (err != 0) return SysError("write", path, err);
  if (closed != 0) return SysError("close", path, errno);
  return Ok();
}

}  // namespace zk::send_whatsapp_on_this_computer
