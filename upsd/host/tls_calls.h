// The OpenSSL side of tls.h's sessions and contexts, as one table of calls on their handles, so
// that a program can have it from a module loaded only when a TLS setting is in use.
#pragma once

#include <cstddef>
#include <string>

#include "upsd/host/tls.h"

namespace tls {

/// Each call on a handle (SSL*, SSL_CTX*) that tls.h's classes keep; `error` gets the reason
/// of a failure, for a log line.
struct Calls {
  void (*free_session)(void* ssl);
  Io (*handshake)(void* ssl, std::string* error);
  Io (*read)(void* ssl, char* data, size_t size, size_t* got, std::string* error);
  Io (*write)(void* ssl, const char* data, size_t size, size_t* sent, std::string* error);
  bool (*pending)(void* ssl);
  void (*shutdown)(void* ssl);
  std::string (*peer_subject)(void* ssl);
  void (*free_context)(void* ctx);
  /// A context, or null with the reason.
  void* (*server)(const ServerFiles& files, std::string* error);
  void* (*client)(const ClientFiles& files, std::string* error);
  /// A session on `fd`, or null with the reason.
  void* (*accept)(void* ctx, int fd, std::string* error);
  void* (*connect)(void* ctx, bool verifying, int fd, const std::string& server_name,
                   std::string* error);
};

/// The calls over OpenSSL (tls_openssl.cc).
const Calls& openssl_calls();

/// The calls from wherever this program has them: built in, or its module (loaded at the first
/// ask). Null when they cannot be had, with the reason in `why`.
const Calls* calls(std::string* why);

/// The module's one entry: openssl_calls().
extern "C" const Calls* vantrel_tls_calls();
constexpr const char* kTlsEntry = "vantrel_tls_calls";
constexpr const char* kTlsModule = "vantrel-tls.so";

}  // namespace tls
