/*
 * Turns the outcome of each system call into a Result: a failed open, read or write becomes an
 * Error built by SysError around the path, and a read or write interrupted by a signal is tried
 * again.
 */
#include "common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_format.h"

namespace zk {

Error SysError(std::string_view op, const std::string& path, int err) {
  return Error::New(absl::StrFormat("%s %s: %s", op, path, std::strerror(err)));
}

Result<std::string> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno and the ENOENT test still needs
    // it.
    const int err = errno;
    Error e = SysError("open", path, err);
    // WithCause leaves the system's text as it is, where Wrap would append ErrNoFile's own text.
    return err == ENOENT ? Error::WithCause(e.Message(), ErrNoFile) : e;
  }
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return SysError("read", path, err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

Result<void> WriteAll(int fd, std::string_view bytes, const std::string& path) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError("write", path, errno);
    // If write takes 4 of 10 bytes, the next call starts at offset 4 with 6 left.
    done += static_cast<std::size_t>(n);
  }
  return Ok();
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace zk
