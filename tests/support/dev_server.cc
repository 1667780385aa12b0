/*
 * Runs the Node development server as a child process and talks to it over HTTP. The constructor
 * waits for the server to print its address, and the other calls build their URLs from it, so
 * check Ok() first. Stop kills the process and may be called more than once.
 */
#include "tests/support/dev_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/http.h"

namespace zk::testing {

namespace {

std::string serverDir() {
  return std::string(ZK_SOURCE_DIR) + "/tools/dev-server";
}

}  // namespace

bool DevServerInstalled() {
  return std::filesystem::exists(serverDir() +
                                 "/node_modules/@connectrpc/connect-node") &&
         std::filesystem::exists(serverDir() + "/gen/zarnik/v1/ingest_pb.js");
}

DevServer::DevServer(const std::vector<std::string>& args) {
  if (!DevServerInstalled()) return;
  int out[2];
  if (pipe(out) != 0) return;
  // Port 0 lets the system pick a free port, so the address is known only from what the server
  // prints.
  std::vector<std::string> argv = {"node",   serverDir() + "/server.js",
                                   "--port", "0",
                                   "--data", data_.Path()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets Stop reach processes that node starts as well.
    setpgid(0, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    execvp("node", a.data());
    _exit(127);
  }
  // While the parent held this end open, a server that died early would never show as end of file
  // below.
  close(out[1]);
  std::string got;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    const std::size_t at = got.find("listening on ");
    // If the phrase is not there yet, `at` is npos and this search finds nothing either. The
    // newline is needed so that a half-read address is not taken; 13 is the length of "listening
    // on ".
    const std::size_t eol = got.find('\n', at);
    if (at != std::string::npos && eol != std::string::npos) {
      url_ = got.substr(at + 13, eol - at - 13);
      break;
    }
  }
  close(out[0]);
}

DevServer::~DevServer() { Stop(); }

void DevServer::Stop() {
  if (pid_ > 0) {
    // The group may not exist yet if the child has not reached setpgid, so the process is also
    // killed by its own number.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

void DevServer::SetFaults(const std::string& json) {
  platform::HttpRequest req;
  req.method = "PUT";
  req.url = url_ + "/_faults";
  req.body = json;
  (void)platform::HttpDo(Context::Background(), req);
}

namespace {

std::vector<std::string> listed(const std::string& url, const char* key) {
  platform::HttpRequest req;
  req.url = url + "/_events";
  Result<platform::HttpResponse> r =
      platform::HttpDo(Context::Background(), req);
  if (!r.Ok()) return {};
  // With exceptions off, a bad reply parses to a value that is not an object. An empty list can
  // therefore mean a failed request as well as no events.
  nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
  if (!j.is_object() || !j.contains(key)) return {};
  return j[key].get<std::vector<std::string>>();
}

}  // namespace

std::vector<std::string> DevServer::EventIDs() {
  return listed(url_, "event_ids");
}

std::vector<std::string> DevServer::DeviceIDs() {
  return listed(url_, "device_ids");
}

}  // namespace zk::testing
