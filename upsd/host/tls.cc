// The TLS sessions and contexts over the OpenSSL calls that this program has (tls_calls.h).
#include "upsd/host/tls.h"

#include "upsd/host/tls_calls.h"

namespace tls {
namespace {

/// The calls of a session or context that exists: it was made through them.
const Calls& made_with() {
  // Null is passed because no reason is needed: a Context exists only after calls() gave a table,
  // and later asks return that same table.
  return *calls(nullptr);
}

}  // namespace

Session::~Session() {
  made_with().free_session(ssl_);
}
Io Session::handshake() {
  // error_ is written only when a step returns failed; after any other result it still holds the
  // older text.
  return made_with().handshake(ssl_, &error_);
}
Io Session::read(char* data, size_t size, size_t* got) {
  return made_with().read(ssl_, data, size, got, &error_);
}
Io Session::write(const char* data, size_t size, size_t* sent) {
  return made_with().write(ssl_, data, size, sent, &error_);
}
bool Session::pending() const {
  return made_with().pending(ssl_);
}
void Session::shutdown() {
  made_with().shutdown(ssl_);
}
std::string Session::peer_subject() const {
  return made_with().peer_subject(ssl_);
}

Context::~Context() {
  // OpenSSL counts references and each SSL holds one on its SSL_CTX, so sessions still open stay
  // usable after this.
  made_with().free_context(ctx_);
}

std::unique_ptr<Context> Context::server(const ServerFiles& files, std::string* error) {
  const Calls* c = calls(error);
  // Without a table, calls() has already put the reason in error.
  void* ctx = c ? c->server(files, error) : nullptr;
  if (!ctx)
    return nullptr;
  return std::unique_ptr<Context>(new Context(ctx, !files.ca_file.empty()));
}

std::unique_ptr<Context> Context::client(const ClientFiles& files, std::string* error) {
  const Calls* c = calls(error);
  void* ctx = c ? c->client(files, error) : nullptr;
  if (!ctx)
    return nullptr;
  // The flag makes connect() tie the certificate to the server's name, beyond the CA's signature.
  return std::unique_ptr<Context>(new Context(ctx, !files.ca_file.empty()));
}

std::unique_ptr<Session> Context::accept(int fd, std::string* error) const {
  void* ssl = made_with().accept(ctx_, fd, error);
  return ssl ? std::unique_ptr<Session>(new Session(ssl)) : nullptr;
}

std::unique_ptr<Session> Context::connect(int fd, const std::string& server_name,
                                          std::string* error) const {
  void* ssl = made_with().connect(ctx_, verifying_, fd, server_name, error);
  return ssl ? std::unique_ptr<Session>(new Session(ssl)) : nullptr;
}

}  // namespace tls
