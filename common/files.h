// Small file helpers with the system's own error texts: whole-file reads,
// complete writes to a descriptor, and bytes in hexadecimal.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace zk {

// The reading failed because the file does not exist (wrapped with the
// path and the system's text).
inline const Error ErrNoFile = Error::New("no such file");

// "<op> <path>: <the system's text for err>".
Error SysError(std::string_view op, const std::string& path, int err);
// The whole file; fails with ErrNoFile (wrapped) when it does not exist.
Result<std::string> ReadWholeFile(const std::string& path);
// Writes every byte to `fd`, retrying short writes; `path` names it in errors.
Result<void> WriteAll(int fd, std::string_view bytes, const std::string& path);
// Bytes as lower-case hexadecimal digits.
std::string Hex(const unsigned char* bytes, std::size_t n);

}  // namespace zk
