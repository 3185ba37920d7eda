// The server's addresses looked up without waiting: a numeric address at once, a name in the
// background (the resolver may take seconds), asked again from the loop until it is known.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace upsmon {

struct Address {
  sockaddr_storage socket{};
  socklen_t size = 0;
};

class NameLookup {
 public:
  NameLookup() = default;
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  enum class Result { Pending, Done, Failed };
  /// Begins looking `host` up for TCP port `port`; a numeric address is Done at once.
  Result start(const std::string& host, int port);
  /// Done: the addresses are in `found`; Failed: `why` says why; Pending: ask again later.
  Result check();

  const std::vector<Address>& found() const { return found_; }
  const std::string& why() const { return why_; }
  bool pending() const { return pending_; }

 private:
  Result take(addrinfo* list, int error);

  std::string host_;
  std::string service_;
  addrinfo hints_{};
  gaicb request_{};
  bool pending_ = false;
  std::vector<Address> found_;
  std::string why_;
};

}  // namespace upsmon
