// The test side of the host's hook: a command written into the folder, the reply read back.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/host/host_test_util.h"

namespace host_test {

class HookClient {
 public:
  explicit HookClient(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }

  /// The reply to `command` ("ok\n" or "failed\n", then the dump), or empty after `timeout_s`.
  std::string ask(const std::string& command, int timeout_s = 10) {
    std::string reply = folder_ + "/reply";
    std::remove(reply.c_str());
    write_file(folder_ + "/command.tmp", command + "\n");
    std::rename((folder_ + "/command.tmp").c_str(), (folder_ + "/command").c_str());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      if (exists(reply)) {
        std::string text = read_file(reply);
        std::remove(reply.c_str());
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::remove((folder_ + "/command").c_str());
    return "";
  }

  /// Asks for dumps until one no longer holds `text`; the last dump.
  std::string wait_until_gone(const std::string& text, int timeout_s = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    std::string dump;
    while (std::chrono::steady_clock::now() < deadline) {
      dump = ask("dump", 5);
      if (!dump.empty() && dump.find(text) == std::string::npos)
        return dump;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return dump;
  }

  /// Asks for dumps until one holds `text`; the last dump.
  std::string wait_for(const std::string& text, int timeout_s = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    std::string dump;
    while (std::chrono::steady_clock::now() < deadline) {
      dump = ask("dump", 5);
      if (dump.find(text) != std::string::npos)
        return dump;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return dump;
  }

 private:
  std::string folder_;
};

}  // namespace host_test
