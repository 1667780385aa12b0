// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer keeps the input that failed), and the reading of a server's
// answer from a fuzz input written as text:
//
//   204 No Content
//   Upload-Offset: 1100
//
//   body bytes...
//
// The first line is the status and its reason, then a header per line up to
// an empty line, then the body; "\r\n" reads as "\n". A readable form keeps
// the seed answers in the corpus easy to write and to read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http.h"

#define ZK_FUZZ_CHECK(cond)                                                 \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

namespace zk::fuzz {

inline std::string_view Text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The next line of `rest`, without its "\n" or "\r\n"; `rest` moves past it.
inline std::string_view NextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest =
      end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

inline platform::HttpResponse Answer(std::string_view input) {
  platform::HttpResponse r;
  const std::string_view first = NextLine(input);
  r.status_line = "HTTP/1.1 " + std::string(first);
  for (std::size_t i = 0; i < first.size() && i < 3; ++i) {
    if (first[i] < '0' || first[i] > '9') break;
    r.status = r.status * 10 + (first[i] - '0');
  }
  while (!input.empty()) {
    const std::string_view line = NextLine(input);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string_view value =
        colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    r.headers.emplace_back(std::string(line.substr(0, colon)),
                           std::string(value));
  }
  r.body = std::string(input);
  return r;
}

}  // namespace zk::fuzz
