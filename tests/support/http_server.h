// A small HTTP server on 127.0.0.1 for one test, answering what the test
// sets.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace zk::testing {

class HttpServer {
 public:
  HttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~HttpServer() {
    server_.stop();
    thread_.join();
  }
  httplib::Server& Server() { return server_; }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace zk::testing
