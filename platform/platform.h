// What differs between macOS and other systems, behind one small interface:
// the user's folders, the running program's path, the system time zone, the
// terminal test, child processes, and the user's secret store.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"

namespace zk::platform {

// The user's home folder ($HOME); fails when it is not set.
Result<std::string> HomeDir();
// The user's configuration folder: ~/Library/Application Support on macOS;
// elsewhere $XDG_CONFIG_HOME (when absolute) or ~/.config.
Result<std::string> ConfigDir();
// The absolute path of the running program's file, links resolved.
Result<std::string> ExecutablePath();
// The IANA name behind the link `link` (normally /etc/localtime): the part
// after the first "zoneinfo/" of its target; empty when unreadable.
std::string SystemZone(const std::string& link = "/etc/localtime");
// Whether standard input is a terminal.
bool StdinIsTerminal();
// Whether standard error is a terminal.
bool StderrIsTerminal();

// Creates `dir` and every missing parent folder with permission 0700 (the
// umask does not widen or narrow it), then makes `dir` itself 0700 when it
// is a folder of its own: a symbolic link's target is never changed.
Result<void> MakePrivateDirs(const std::string& dir);
// A lock on a folder, held by this process until the object goes away: the
// folder itself is locked with flock, so nothing is added to it, and a
// process that dies (even killed) leaves no lock behind.
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(int fd) : fd_(fd) {}
  FolderLock(FolderLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FolderLock& operator=(FolderLock&& o) noexcept;
  ~FolderLock();

 private:
  int fd_ = -1;
};
// Another process holds the lock and kept it for the whole wait.
inline const Error ErrLocked = Error::New("the folder is in use");
// Locks `dir` (which must exist), waiting up to `wait` for another holder.
// Fails with ErrLocked (wrapped, naming the folder) when the wait runs out.
Result<FolderLock> LockFolder(const std::string& dir,
                              std::chrono::milliseconds wait);

// A private folder of this run in the system's temporary folder
// ("<prefix>" and six random characters, kPrivateDirMode), locked while
// this lives; the caller removes it when done. A run killed before that
// leaves it unlocked, and RemoveLeftTempDirs removes it at the next run.
struct RunTempDir {
  std::string path;
  FolderLock lock;
};
Result<RunTempDir> MakeRunTempDir(std::string_view prefix);
// Removes the folders named "<prefix>" and six characters in the system's
// temporary folder that belong to this user and that no living run holds
// locked: what killed runs left. Nothing else is touched.
void RemoveLeftTempDirs(std::string_view prefix);

// Flushes the file's data to stable storage. On macOS fsync reaches only
// the drive's cache, so F_FULLFSYNC is asked first, with fsync as the
// fallback on file systems that refuse it. Returns 0 or -1 with errno set.
int FlushToDisk(int fd);
// Flushes a folder's entries (names made, renamed or removed in it).
Result<void> FlushFolder(const std::string& dir);

// The permissions of the program's own folders and files: the user's alone.
inline constexpr unsigned kPrivateDirMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// How WriteFileWhole puts the new file at its name.
enum class Placing {
  kReplace,       // renamed over whatever has the name
  kNeverReplace,  // linked to the name; a file that has it stays as it is
};
// WriteFileWhole with Placing::kNeverReplace found the name taken.
inline const Error ErrFileExists = Error::New("the file already exists");
// Writes `bytes` to a fresh file beside `path` ("<path>.part-" and six random
// characters, created exclusively, so no link planted at a fixed name is
// followed and two writers never share one file), mode kPrivateFileMode,
// flushed to stable storage, then puts it at `path` and flushes the folder.
// A reader sees the old file or the new one whole, never a part; the fresh
// name never stays behind. With kNeverReplace a taken name fails with
// ErrFileExists (wrapped, naming the path).
Result<void> WriteFileWhole(const std::string& path, std::string_view bytes,
                            Placing placing);
// Removes the fresh files that writes killed midway left in `dir`
// ("<name>.part-" and six characters), of the file named `only` (""
// for every file). Only for a caller that holds the lock every writer of
// those files holds: a live write's file would go too.
void RemoveLeftParts(const std::string& dir, std::string_view only = "");

// How a file that another app keeps (WhatsApp's stores) can be read.
// macOS 15 and later protect other apps' containers: a program started from
// a terminal is refused (EPERM) until the user allows the terminal, and a
// plain permission refusal (EACCES) needs the same kind of step.
inline const Error ErrNotPermitted =
    Error::New("the system does not let this program read the file");
inline const Error ErrIsFolder = Error::New("a folder, not a file");
enum class Readable {
  kFile,      // a file this process may read
  kMissing,   // nothing at the path (or a parent is missing)
  kFolder,    // a folder at the path
  kRefused,   // the system refused access (EPERM or EACCES)
  kUnusable,  // any other failure
};
// What the system says of reading the file, from its status and access
// check (the file is not opened). `why` (when given) gets the system's own
// words for kUnusable.
Readable CheckReadable(const std::string& path, std::string* why = nullptr);
// Whether an errno a failed open gave is the system's refusal.
bool IsRefusal(int err);
// Tests stand in for the system here: a value other than 0 is the errno
// CheckReadable's open fails with for that path.
inline std::function<int(const std::string& path)> read_fault_for_tests;

enum class ChildInput { kEmpty, kTerminal };
// kCollect gathers both streams; kCollectStdout gathers standard output and
// passes standard error through; kPassThrough passes both.
enum class ChildOutput { kCollect, kCollectStdout, kPassThrough };

struct ChildResult {
  int exit_code = 0;         // the program's status; 128+signal when killed
  bool timed_out = false;    // killed because the deadline passed
  bool interrupted = false;  // killed because the user interrupted the run
  std::string output;        // both streams in arrival order (kCollect only)
};

// While an InterruptScope lives, Ctrl-C (SIGINT) and SIGTERM do not end the
// program at once: they are noted, a running child's process group is
// stopped, and the caller cleans up, records what happened and ends. The
// signals' earlier handling comes back when the scope ends.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
// Whether SIGINT or SIGTERM arrived inside an InterruptScope.
bool Interrupted();
// What a run that was interrupted fails with.
inline const Error ErrInterrupted = Error::New("interrupted");

// Runs argv[0] (a path, or a name looked up in PATH) with the given
// arguments and no shell. When the context's deadline passes, the child is
// killed and the result says so. Fails only when the program cannot start.
Result<ChildResult> RunChild(const std::vector<std::string>& argv,
                             ChildInput input, ChildOutput output,
                             const Context& ctx);

// The one item of the user's secret store that the program keeps: a generic
// password whose service is "zarnik" and whose account is
// "ZARNIK_OUTBOX_KEY".
inline constexpr const char* kSecretService = "zarnik";
inline constexpr const char* kSecretAccount = "ZARNIK_OUTBOX_KEY";
// The item's value, or nullopt when there is none.
Result<std::optional<std::string>> SecretRead();
// Creates the item or replaces its value.
Result<void> SecretSave(const std::string& value);
// Removes the item; a missing item is no error.
Result<void> SecretDelete();

}  // namespace zk::platform
