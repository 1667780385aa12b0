// Files written whole under a fresh name, then put in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/files.h"
#include "platform/platform.h"

namespace zk::platform {

// Puts the folder's own entries on disk. Syncing a file keeps its content, but a new or changed
// name lives in the folder.
Result<void> FlushFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SysError("open", dir, errno);
  const int synced = FlushToDisk(fd);
  // Saved because close may overwrite errno before the sync failure is reported.
  const int err = errno;
  const int closed = close(fd);
  if (synced != 0) return SysError("sync", dir, err);
  if (closed != 0) return SysError("close", dir, errno);
  return Ok();
}

// A part still being written looks just like a left one, so call this only while no write to these
// files is under way. A folder that cannot be read gives an empty loop.
void RemoveLeftParts(const std::string& dir, std::string_view only) {
  constexpr std::string_view kPart = ".part-";
  constexpr std::size_t kRandom = 6;  // mkstemp's XXXXXX
  std::error_code ec;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    // The last marker counts, as the file's own name may contain one. For
    // "cursor.json.part-a1B2c3" it is at 11, and 11 + 6 + 6 is the full length of 23.
    const std::size_t at = name.rfind(kPart);
    if (at == std::string::npos || at == 0 ||
        name.size() != at + kPart.size() + kRandom) {
      continue;
    }
    const std::string_view written = std::string_view(name).substr(0, at);
    if ((only.empty() || written == only) && e.is_regular_file(ec)) {
      unlink(e.path().c_str());
    }
  }
}

Result<void> WriteFileWhole(const std::string& path, std::string_view bytes,
                            Placing placing) {
  // The part sits beside its target because rename and link work only within one file system.
  std::string part = path + ".part-XXXXXX";
  const int fd = mkstemp(part.data());
  if (fd < 0) return SysError("create", part, errno);
  fchmod(fd, kPrivateFileMode);
  Result<void> w = WriteAll(fd, bytes, part);
  // The content must be on disk before the name points to it, or a crash could leave the name on
  // an incomplete file.
  if (w.Ok() && FlushToDisk(fd) != 0) w = SysError("sync", part, errno);
  // The close comes first in the test so that it runs even after a failure; the earlier error is
  // the one kept.
  if (close(fd) != 0 && w.Ok()) w = SysError("close", part, errno);
  if (w.Ok() && placing == Placing::kReplace &&
      rename(part.c_str(), path.c_str()) != 0) {
    w = SysError("rename", part, errno);
  }
  // link refuses a name that exists, in one step, where rename would replace it. Checking
  // beforehand would leave a gap for another process.
  if (w.Ok() && placing == Placing::kNeverReplace &&
      link(part.c_str(), path.c_str()) != 0) {
    const int err = errno;
    const Error e = SysError("create", path, err);
    w = err == EEXIST ? Error::WithCause(e.Message(), ErrFileExists) : e;
  }
  // After a rename the fresh name is gone already; after a link or a
  // failure it is removed here.
  if (placing == Placing::kNeverReplace || !w.Ok()) unlink(part.c_str());
  if (!w.Ok()) return w;
  // A bare name such as "f" has an empty parent, which means the current folder. If this last
  // flush fails, the new file is already in place.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return FlushFolder(dir.empty() ? "." : dir);
}

}  // namespace zk::platform
