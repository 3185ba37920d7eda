// The TLS sessions over OpenSSL: contexts made from PEM files, sessions stepped by the caller's
// own loop on a non-blocking socket.
#include <memory>

#include "upsd/host/tls_calls.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "upsd/host/private_file.h"

namespace tls {
namespace {

SSL* ssl_of(void* p) {
  return static_cast<SSL*>(p);
}
SSL_CTX* ctx_of(void* p) {
  return static_cast<SSL_CTX*>(p);
}

/// OpenSSL's reasons queued on this thread, as one text, the queue emptied.
std::string queued_errors() {
  std::string text;
  for (unsigned long e; (e = ERR_get_error()) != 0;) {
    char line[256];
    ERR_error_string_n(e, line, sizeof line);
    if (!text.empty())
      text += "; ";
    text += line;
  }
  return text;
}

std::string failure(const std::string& what) {
  std::string why = queued_errors();
  return why.empty() ? what : what + " (" + why + ")";
}

/// Sends as OpenSSL's socket BIO does, but with MSG_NOSIGNAL: a peer that has gone ends the
/// session with an error, never the program with SIGPIPE, whatever the program's signal setup.
int send_without_sigpipe(BIO* bio, const char* data, int size) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  BIO_clear_retry_flags(bio);
  if (sent < 0 && BIO_sock_should_retry(static_cast<int>(sent)))
    BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

/// The socket BIO's methods with our write; made once, kept for the program's life.
const BIO_METHOD* socket_method() {
  static BIO_METHOD* method = [] {
    const BIO_METHOD* plain = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET, "socket without SIGPIPE");
    BIO_meth_set_write(m, send_without_sigpipe);
    BIO_meth_set_read(m, BIO_meth_get_read(plain));
    BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(m, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
    return m;
  }();
  return method;
}

/// A session of `ctx` on `fd`, which it does not close.
SSL* new_session(SSL_CTX* ctx, int fd) {
  SSL* ssl = SSL_new(ctx);
  BIO* bio = ssl ? BIO_new(socket_method()) : nullptr;
  if (!bio) {
    SSL_free(ssl);
    return nullptr;
  }
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  SSL_set_bio(ssl, bio, bio);
  return ssl;
}

/// A context with what both sides share: TLS 1.2 or later, writes that may be partial and
/// whose buffer may move between tries (a non-blocking caller's buffer grows as replies come).
SSL_CTX* new_context(const SSL_METHOD* method) {
  SSL_CTX* ctx = SSL_CTX_new(method);
  if (!ctx)
    return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  return ctx;
}

bool load_ca(SSL_CTX* ctx, const std::string& ca_file, std::string* error) {
  if (SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr) == 1)
    return true;
  *error = failure("cannot read the CA file " + ca_file);
  return false;
}

/// The private key from a file read through upsd::read_private_file's checks, so that the key
/// parsed is the file that was checked.
bool load_key(SSL_CTX* ctx, const std::string& key_file, std::string* error) {
  std::string pem;
  if (upsd::read_private_file(key_file, "the key file", &pem, error) != upsd::PrivateFile::read)
    return false;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // An empty passphrase callback: a key that needs one fails here instead of asking a terminal.
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(
                            bio, nullptr, [](char*, int, int, void*) { return 0; }, nullptr)
                      : nullptr;
  BIO_free(bio);
  OPENSSL_cleanse(pem.data(), pem.size());
  if (!key) {
    *error = failure("the key file " + key_file +
                     " holds no PEM private key without a passphrase");
    return false;
  }
  bool ok = SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(key);
  if (!ok) {
    *error = failure("the key file " + key_file + " is not the certificate's key");
    return false;
  }
  return true;
}

bool load_certificate(SSL_CTX* ctx, const std::string& cert_file, std::string* error) {
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) == 1)
    return true;
  *error = failure("cannot read the certificate file " + cert_file);
  return false;
}

bool is_numeric_address(const std::string& name) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, name.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// ---- Sessions ---------------------------------------------------------------------------------

void free_session(void* ssl) {
  SSL_free(ssl_of(ssl));
}

Io result(void* ssl, int returned, const char* what, std::string* error) {
  int code = SSL_get_error(ssl_of(ssl), returned);
  switch (code) {
    case SSL_ERROR_WANT_READ:
      return Io::want_read;
    case SSL_ERROR_WANT_WRITE:
      return Io::want_write;
    case SSL_ERROR_ZERO_RETURN:
      return Io::closed;
    default:
      break;
  }
  std::string why = queued_errors();
  if (code == SSL_ERROR_SYSCALL && why.empty())
    return Io::closed;  // the peer went without ending the session: as a closed socket
  long verified = SSL_get_verify_result(ssl_of(ssl));
  if (verified != X509_V_OK)
    why = std::string("certificate: ") + X509_verify_cert_error_string(verified);
  *error = std::string(what) + " failed" + (why.empty() ? "" : ": " + why);
  return Io::failed;
}

Io handshake(void* ssl, std::string* error) {
  int r = SSL_do_handshake(ssl_of(ssl));
  return r == 1 ? Io::done : result(ssl, r, "TLS handshake", error);
}

Io read(void* ssl, char* data, size_t size, size_t* got, std::string* error) {
  *got = 0;
  int r = SSL_read_ex(ssl_of(ssl), data, size, got);
  return r == 1 ? Io::done : result(ssl, r, "TLS read", error);
}

Io write(void* ssl, const char* data, size_t size, size_t* sent, std::string* error) {
  *sent = 0;
  if (size == 0)
    return Io::done;
  int r = SSL_write_ex(ssl_of(ssl), data, size, sent);
  return r == 1 ? Io::done : result(ssl, r, "TLS write", error);
}

bool pending(void* ssl) {
  return SSL_pending(ssl_of(ssl)) > 0;
}

void shutdown(void* ssl) {
  SSL_shutdown(ssl_of(ssl));  // sends our close_notify; the peer's is not waited for
  ERR_clear_error();
}

std::string peer_subject(void* ssl) {
  X509* cert = SSL_get1_peer_certificate(ssl_of(ssl));
  if (!cert)
    return "";
  char text[256] = "";
  X509_NAME_oneline(X509_get_subject_name(cert), text, sizeof text);
  X509_free(cert);
  return text;
}

// ---- Contexts ---------------------------------------------------------------------------------

void free_context(void* ctx) {
  SSL_CTX_free(ctx_of(ctx));
}

/// A context being made, freed unless it is handed out.
using MadeContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

void* server(const ServerFiles& files, std::string* error) {
  MadeContext made(new_context(TLS_server_method()), SSL_CTX_free);
  SSL_CTX* ctx = made.get();
  if (!ctx) {
    *error = failure("no TLS context");
    return nullptr;
  }
  if (!load_certificate(ctx, files.cert_file, error) || !load_key(ctx, files.key_file, error))
    return nullptr;
  if (!files.ca_file.empty()) {
    if (!load_ca(ctx, files.ca_file, error))
      return nullptr;
    // Asked for, and required: a client without a certificate of this CA is refused.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // A session resumed by a client is one whose certificate was checked by this server.
    static const unsigned char kSessionContext[] = "vantrel ups server";
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(files.ca_file.c_str());
    if (names)
      SSL_CTX_set_client_CA_list(ctx, names);
  }
  ERR_clear_error();
  return made.release();
}

void* client(const ClientFiles& files, std::string* error) {
  MadeContext made(new_context(TLS_client_method()), SSL_CTX_free);
  SSL_CTX* ctx = made.get();
  if (!ctx) {
    *error = failure("no TLS context");
    return nullptr;
  }
  if (!files.ca_file.empty()) {
    if (!load_ca(ctx, files.ca_file, error))
      return nullptr;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  }
  if (!files.cert_file.empty() &&
      (!load_certificate(ctx, files.cert_file, error) || !load_key(ctx, files.key_file, error)))
    return nullptr;
  ERR_clear_error();
  return made.release();
}

void* accept(void* ctx, int fd, std::string* error) {
  SSL* ssl = new_session(ctx_of(ctx), fd);
  if (!ssl) {
    *error = failure("no TLS session");
    return nullptr;
  }
  SSL_set_accept_state(ssl);
  return ssl;
}

void* connect(void* ctx, bool verifying, int fd, const std::string& server_name,
              std::string* error) {
  SSL* ssl = new_session(ctx_of(ctx), fd);
  if (!ssl) {
    *error = failure("no TLS session");
    return nullptr;
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> session(ssl, SSL_free);
  bool numeric = is_numeric_address(server_name);
  bool named = true;
  if (!numeric && !server_name.empty())
    named = SSL_set_tlsext_host_name(ssl, server_name.c_str()) == 1;
  if (verifying && named) {
    // The certificate must be for the name or address connected to, not only signed by the CA.
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(param, server_name.c_str()) == 1
                    : SSL_set1_host(ssl, server_name.c_str()) == 1;
  }
  if (!named) {
    *error = failure("cannot check the server's name " + server_name);
    return nullptr;
  }
  SSL_set_connect_state(ssl);
  return session.release();
}

}  // namespace

const Calls& openssl_calls() {
  static const Calls calls{free_session, handshake, read,         write,  pending, shutdown,
                           peer_subject, free_context, server, client, accept,  connect};
  return calls;
}

}  // namespace tls
