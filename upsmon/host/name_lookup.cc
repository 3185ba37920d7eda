// The server's name looked up in the background with getaddrinfo_a.
#include "upsmon/host/name_lookup.h"

#include <signal.h>

#include <cstring>

namespace upsmon {

NameLookup::~NameLookup() {
  // The resolver still writes into the request until it is done: wait for it here, where
  // nothing else is left to serve.
  if (pending_ && gai_cancel(&request_) == EAI_NOTCANCELED) {
    const gaicb* list[] = {&request_};
    while (gai_error(&request_) == EAI_INPROGRESS) gai_suspend(list, 1, nullptr);
  }
  if (!pending_ && request_.ar_result)
    freeaddrinfo(request_.ar_result);
}

// Takes ownership of `list`, which may be null. The addresses are copied into found_, replacing
// earlier ones, before the list is freed.
NameLookup::Result NameLookup::take(addrinfo* list, int error) {
  found_.clear();
  for (addrinfo* a = list; a; a = a->ai_next) {
    Address address;
    std::memcpy(&address.socket, a->ai_addr, a->ai_addrlen);
    address.size = a->ai_addrlen;
    found_.push_back(address);
  }
  if (list)
    freeaddrinfo(list);
  if (error != 0 || found_.empty()) {
    why_ = "the host " + host_ + " is not known (" +
           (error != 0 ? gai_strerror(error) : "no address") + ")";
    return Result::Failed;
  }
  return Result::Done;
}

NameLookup::Result NameLookup::start(const std::string& host, int port) {
  // During a running lookup the arguments are ignored and this only polls.
  if (pending_)
    return check();
  // The request points into these strings and at hints_, so they are members and must stay
  // unchanged until the resolver is done.
  host_ = host;
  service_ = std::to_string(port);
  hints_ = addrinfo{};
  hints_.ai_family = AF_UNSPEC;
  hints_.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST rules out any name resolution, so this call cannot wait on the network; a name
  // fails here and goes to the background.
  hints_.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(host_.c_str(), service_.c_str(), &hints_, &list) == 0)
    return take(list, 0);
  hints_.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  request_ = gaicb{};
  request_.ar_name = host_.c_str();
  request_.ar_service = service_.c_str();
  request_.ar_request = &hints_;
  gaicb* requests[] = {&request_};
  sigevent none{};
  // No notification is requested, so completion is noticed only through check().
  none.sigev_notify = SIGEV_NONE;
  int error = getaddrinfo_a(GAI_NOWAIT, requests, 1, &none);
  if (error != 0)
    return take(nullptr, error);
  pending_ = true;
  return check();
}

NameLookup::Result NameLookup::check() {
  // With no lookup running, the last outcome is repeated from found_.
  if (!pending_)
    return found_.empty() ? Result::Failed : Result::Done;
  int error = gai_error(&request_);
  if (error == EAI_INPROGRESS)
    return Result::Pending;
  pending_ = false;
  addrinfo* list = request_.ar_result;
  // take() frees the list, so the request must let go of it first, or the destructor would free it
  // again.
  request_.ar_result = nullptr;
  return take(list, error);
}

}  // namespace upsmon
