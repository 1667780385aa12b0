// The development server (tools/dev-server, on the official Connect and tus
// server packages) started for one test on a free loopback port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace zk::testing {

class DevServer {
 public:
  // Starts `node server.js` with the extra arguments; `ok()` tells whether
  // it came up (its packages may not be installed).
  explicit DevServer(const std::vector<std::string>& args = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;

  bool Ok() const { return !url_.empty(); }
  const std::string& Url() const { return url_; }
  const std::string& Data() const { return data_.Path(); }
  // Changes the injected faults, e.g. R"({"failStatus": 503})".
  void SetFaults(const std::string& json);
  // The event IDs the server holds.
  std::vector<std::string> EventIDs();
  // The device IDs the stored events came with.
  std::vector<std::string> DeviceIDs();
  void Stop();

 private:
  TempDir data_;
  pid_t pid_ = -1;
  std::string url_;
};

// Whether the development server's packages are installed.
bool DevServerInstalled();

}  // namespace zk::testing
