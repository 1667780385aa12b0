// The parts of the platform layer that POSIX systems share.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "absl/strings/str_format.h"
#include "platform/platform.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace zk::platform {

namespace {

Error errnoError(std::string_view what, int err) {
  return Error::New(absl::StrFormat("%s: %s", what, std::strerror(err)));
}

// pipe2 is not on macOS; the window between pipe and fcntl does not matter
// in this single-threaded program.
int cloexecPipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return 0;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

namespace {

volatile sig_atomic_t interrupted_flag = 0;

void noteInterrupt(int) { interrupted_flag = 1; }

}  // namespace

struct InterruptScope::Saved {
  struct sigaction sigint {};
  struct sigaction sigterm {};
};

InterruptScope::InterruptScope() : saved_(new Saved) {
  interrupted_flag = 0;
  struct sigaction sa {};
  sa.sa_handler = &noteInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &saved_->sigint);
  sigaction(SIGTERM, &sa, &saved_->sigterm);
}

InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &saved_->sigint, nullptr);
  sigaction(SIGTERM, &saved_->sigterm, nullptr);
  delete saved_;
}

bool Interrupted() { return interrupted_flag != 0; }

Result<void> MakePrivateDirs(const std::string& dir) {
  if (dir.empty()) return Ok();
  // Each missing folder on the way down is made here, so each gets 0700
  // whatever the umask says; folders that exist are left as they are.
  std::size_t at = dir[0] == '/' ? 1 : 0;
  while (at <= dir.size()) {
    std::size_t end = dir.find('/', at);
    if (end == std::string::npos) end = dir.size();
    if (end > at) {
      const std::string part = dir.substr(0, end);
      if (mkdir(part.c_str(), 0700) == 0) {
        chmod(part.c_str(), 0700);
      } else if (errno != EEXIST) {
        return errnoError("mkdir " + part, errno);
      }
    }
    at = end + 1;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return errnoError("mkdir " + dir, errno);
  if (S_ISDIR(st.st_mode)) {
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0 &&
        errno != EPERM) {
      return errnoError("chmod " + dir, errno);
    }
  } else if (!S_ISLNK(st.st_mode)) {
    return errnoError("mkdir " + dir, ENOTDIR);
  }
  return Ok();
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing the file lets the lock go
}

Result<FolderLock> LockFolder(const std::string& dir,
                              std::chrono::milliseconds wait) {
  // The folder itself is locked, so nothing is added to it.
  const std::string& path = dir;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoError("open " + path, errno);
  FolderLock lock(fd);
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return errnoError("lock " + path, errno);
    }
    if (std::chrono::steady_clock::now() >= until) {
      return Error::WithCause(
          absl::StrFormat("%s is in use by another run", dir), ErrLocked);
    }
    usleep(50 * 1000);
  }
}

Result<RunTempDir> MakeRunTempDir(std::string_view prefix) {
  const std::string base = std::filesystem::temp_directory_path().string();
  for (int attempt = 0;; ++attempt) {
    std::string dir = base + "/" + std::string(prefix) + "XXXXXX";
    if (!mkdtemp(dir.data())) return errnoError("mkdir " + dir, errno);
    if (chmod(dir.c_str(), kPrivateDirMode) != 0) {
      const int err = errno;
      rmdir(dir.c_str());
      return errnoError("chmod " + dir, err);
    }
    Result<FolderLock> lock = LockFolder(dir, std::chrono::milliseconds(0));
    // Another run's sweep may take a folder in the instant between its
    // making and its lock: then it is gone, and a new one is made.
    struct stat st {};
    if (lock.Ok() && stat(dir.c_str(), &st) == 0) {
      return RunTempDir{std::move(dir), std::move(*lock)};
    }
    if (attempt == 3) {
      return lock.Ok() ? errnoError("stat " + dir, errno) : lock.Error();
    }
  }
}

void RemoveLeftTempDirs(std::string_view prefix) {
  constexpr std::size_t kRandom = 6;  // mkdtemp's XXXXXX
  std::error_code ec;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator(
           std::filesystem::temp_directory_path(ec), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() != prefix.size() + kRandom || name.rfind(prefix, 0) != 0) {
      continue;
    }
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid()) {
      continue;
    }
    Result<FolderLock> lock =
        LockFolder(e.path().string(), std::chrono::milliseconds(0));
    if (!lock.Ok()) continue;  // a living run's
    std::error_code gone;
    std::filesystem::remove_all(e.path(), gone);
  }
}

int FlushToDisk(int fd) {
#if defined(__APPLE__)
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return fsync(fd);
}

Result<std::string> HomeDir() {
  std::string home = env("HOME");
  if (home.empty()) return Error::New("$HOME is not defined");
  return home;
}

Result<std::string> ConfigDir() {
#if defined(__APPLE__)
  std::string home = env("HOME");
  if (home.empty()) return Error::New("$HOME is not defined");
  return home + "/Library/Application Support";
#else
  std::string dir = env("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    if (dir[0] != '/') {
      return Error::New("path in $XDG_CONFIG_HOME is relative");
    }
    return dir;
  }
  std::string home = env("HOME");
  if (home.empty()) {
    return Error::New("neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return home + "/.config";
#endif
}

Result<std::string> ExecutablePath() {
  std::string path;
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  path.resize(size);
  if (_NSGetExecutablePath(path.data(), &size) != 0) {
    return Error::New("cannot find executable path");
  }
  path.resize(std::strlen(path.c_str()));
#else
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Error::New("cannot find executable path");
  path.assign(buf, static_cast<std::size_t>(n));
  // A program file replaced while it runs (as an update does) shows as
  // "<path> (deleted)"; the path is what names the program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) ==
          0) {
    path.resize(path.size() - kDeleted.size());
  }
#endif
  if (path.empty()) return Error::New("cannot find executable path");
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.is_relative()) {
    p = std::filesystem::current_path(ec) / p.lexically_normal();
  }
  const std::filesystem::path real = std::filesystem::canonical(p, ec);
  if (ec) return errnoError(p.string(), ec.value());
  return real.string();
}

std::string SystemZone(const std::string& link) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string target(buf, static_cast<std::size_t>(n));
  const std::size_t at = target.find("zoneinfo/");
  if (at == std::string::npos) return "";
  return target.substr(at + 9);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

// What the parent keeps of a started child.
struct Started {
  pid_t pid = -1;
  int out = -1;  // the read end of its output, when collected or discarded
};

// Starts the child with its argument list (no shell); an exec that fails is
// reported back through a close-on-exec pipe, so it is an error here.
Result<Started> startChild(const std::vector<std::string>& argv,
                           ChildInput input, ChildOutput output) {
  int out[2] = {-1, -1};
  int report[2];  // carries the errno of a failed exec to the parent
  if (cloexecPipe(report) != 0) return errnoError("pipe", errno);
  if (output != ChildOutput::kPassThrough && cloexecPipe(out) != 0) {
    const int err = errno;
    close(report[0]);
    close(report[1]);
    return errnoError("pipe", err);
  }
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    close(report[0]);
    close(report[1]);
    if (out[0] >= 0) close(out[0]), close(out[1]);
    return errnoError("fork", err);
  }
  if (pid == 0) {
    // A child without the terminal gets a process group of its own, so that
    // a kill at the deadline reaches whatever it started too.
    if (input == ChildInput::kEmpty) {
      setpgid(0, 0);
      const int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    }
    if (output != ChildOutput::kPassThrough) dup2(out[1], STDOUT_FILENO);
    if (output == ChildOutput::kCollect) dup2(out[1], STDERR_FILENO);
    execvp(args[0], args.data());
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  if (out[1] >= 0) close(out[1]);

  int exec_err = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_err, sizeof exec_err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_err)) {
    if (out[0] >= 0) close(out[0]);
    waitpid(pid, nullptr, 0);
    return errnoError(absl::StrFormat("exec %s", argv[0]), exec_err);
  }
  return Started{pid, out[0]};
}

// Waits are cut into short steps so an interrupt is seen at once.
constexpr int kStepMs = 100;

// Reads the child's output until it ends, the deadline passes or an
// interrupt comes (then `stop` kills the child); closes the descriptor.
void readOutput(int fd, const Context& ctx, const std::function<void()>& stop,
                ChildResult& result) {
  char buf[65536];
  for (;;) {
    int wait_ms = kStepMs;
    if (auto left = ctx.Left()) {
      wait_ms = std::min<int>(
          kStepMs,
          static_cast<int>(
              std::chrono::ceil<std::chrono::milliseconds>(*left).count()));
    }
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    if (Interrupted() || ctx.Expired()) {
      stop();
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
}

// Waits for the child to end, killing it at the deadline or an interrupt;
// fills in its exit code.
Result<void> waitForExit(pid_t pid, const Context& ctx,
                         const std::function<void()>& stop,
                         ChildResult& result) {
  int status = 0;
  for (;;) {
    const bool killed = result.timed_out || result.interrupted;
    const pid_t w = waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return errnoError("wait", errno);
    if (w == 0) {
      if (ctx.Expired() || Interrupted()) {
        stop();
        continue;
      }
      usleep(2000);
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return Ok();
}

}  // namespace

Result<ChildResult> RunChild(const std::vector<std::string>& argv,
                             ChildInput input, ChildOutput output,
                             const Context& ctx) {
  if (argv.empty()) return Error::New("no program to run");
  Result<Started> child = startChild(argv, input, output);
  if (!child.Ok()) return child.Error();
  const pid_t pid = child->pid;
  ChildResult result;
  const std::function<void()> stop = [&] {
    if (input == ChildInput::kEmpty) kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    if (Interrupted()) {
      result.interrupted = true;
    } else {
      result.timed_out = true;
    }
  };
  if (child->out >= 0) readOutput(child->out, ctx, stop, result);
  if (Result<void> w = waitForExit(pid, ctx, stop, result); !w.Ok()) {
    return w.Error();
  }
  return result;
}

bool IsRefusal(int err) { return err == EPERM || err == EACCES; }

Readable CheckReadable(const std::string& path, std::string* why) {
  // Never opened here: closing any descriptor of a file drops every POSIX
  // lock this process holds on it, SQLite's among them.
  int err = read_fault_for_tests ? read_fault_for_tests(path) : 0;
  if (err == 0) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Readable::kFolder;
      if (access(path.c_str(), R_OK) == 0) return Readable::kFile;
    }
    err = errno;
  }
  if (err == ENOENT || err == ENOTDIR) return Readable::kMissing;
  if (err == EISDIR) return Readable::kFolder;
  if (IsRefusal(err)) return Readable::kRefused;
  if (why) *why = std::strerror(err);
  return Readable::kUnusable;
}

}  // namespace zk::platform
