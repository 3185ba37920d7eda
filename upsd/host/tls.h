// TLS over an already connected non-blocking socket, as the UPS protocol's STARTTLS starts it:
// a server side (certificate and key, optionally client certificates checked against a CA) and
// a client side (the server checked against a CA and by its name or address). OpenSSL, through
// tls_calls.h.
//
// STARTTLS on the wire: the client sends "STARTTLS\n" in the clear and reads one line; on
// "OK STARTTLS" both sides begin the handshake on the same socket at once (the client sends
// nothing else before it). Any other reply (such as "ERR FEATURE-NOT-CONFIGURED") means the
// server has no TLS: a client that insists on TLS closes the connection then.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tls {

/// The request line, and the reply that starts the handshake (both without their line end).
constexpr const char* kStartTls = "STARTTLS";
constexpr const char* kStartTlsOk = "OK STARTTLS";

/// What one step of a session did.
enum class Io {
  done,        ///< the step is complete (or some bytes moved)
  want_read,   ///< call again once the socket is readable
  want_write,  ///< call again once the socket is writable
  closed,      ///< the peer ended the session
  failed,      ///< the session cannot go on; see `Session::error()`
};

struct ServerFiles {
  std::string cert_file;  ///< PEM: the server's certificate, then any intermediate ones
  std::string key_file;   ///< PEM: its private key, without a passphrase
  std::string ca_file;    ///< PEM: when given, every client must show a certificate it signed
};

struct ClientFiles {
  std::string ca_file;    ///< PEM: the server's certificate must be signed by one of these;
                          ///< empty: the server is not checked (the traffic is still private)
  std::string cert_file;  ///< PEM, optional: the certificate shown when the server asks
  std::string key_file;   ///< PEM: its private key
};

class Context;

/// One TLS session on a socket it does not own (the caller closes the socket after it).
class Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Runs the handshake as far as the socket allows: done once it is complete.
  Io handshake();
  /// Reads up to `size` decrypted bytes into `data`; `*got` is how many (done only when > 0).
  Io read(char* data, size_t size, size_t* got);
  /// Writes from `data`; `*sent` is how many were taken (done only when > 0). After
  /// want_read or want_write, call again with the same bytes still at the start of `data`.
  Io write(const char* data, size_t size, size_t* sent);
  /// True while decrypted bytes wait to be read: the socket may not become readable for them.
  bool pending() const;
  /// Tells the peer the session ends, without waiting for its answer.
  void shutdown();
  /// Why the last step failed, for a log line.
  const std::string& error() const { return error_; }
  /// The peer's certificate subject after the handshake, or empty.
  std::string peer_subject() const;

 private:
  friend class Context;
  explicit Session(void* ssl) : ssl_(ssl) {}

  void* ssl_;  // SSL*: kept out of this header so that its users need not see OpenSSL's
  std::string error_;
};

/// The certificates and settings shared by all sessions of one side.
class Context {
 public:
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  /// The server's side, or null with the reason in `error`. The key file must be a regular
  /// file (not a link) of this user or root that other users cannot read.
  static std::unique_ptr<Context> server(const ServerFiles& files, std::string* error);
  /// The client's side, or null with the reason in `error`.
  static std::unique_ptr<Context> client(const ClientFiles& files, std::string* error);

  /// A session on `fd` that answers the handshake (server side).
  std::unique_ptr<Session> accept(int fd, std::string* error) const;
  /// A session on `fd` that starts the handshake (client side). `server_name` is the host name
  /// or numeric address the client connected to: with a CA file the certificate must be for it.
  std::unique_ptr<Session> connect(int fd, const std::string& server_name,
                                   std::string* error) const;

 private:
  explicit Context(void* ctx, bool verifying) : ctx_(ctx), verifying_(verifying) {}
  void* ctx_;  // SSL_CTX*
  bool verifying_;
};

}  // namespace tls
