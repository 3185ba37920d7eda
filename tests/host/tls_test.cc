// The TLS sessions of both sides over a pair of non-blocking sockets in this process, stepped
// in turn as a loop would: the handshake, lines both ways, the checks of the server's and the
// client's certificates, and the refusal of key files that are not private.
#include "upsd/host/tls.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/host/host_test_util.h"
#include "tests/host/test_certificates.h"

namespace {

using tls::Io;

// Builds TLS contexts from certificate files, opens a client and a server session on the two ends
// of a socket pair, and judges them by the states their handshakes end in. One thread drives both
// ends, so a side that waits gets its bytes only once the test has stepped the other; blocking
// sockets would hang here, and each loop has a step limit. The certificates are shared by the
// whole program and must stay unchanged, while the socket pair and the folder belong to one test.
// The key file test opens no session: there, building the server's context is already the verdict.
class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test's body, so no test runs with half a set of certificates.
    ASSERT_EQ(certs->error, "");
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  }
  // Runs even after a failed SetUp; the descriptors are then still -1, and close merely returns an
  // error.
  void TearDown() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }

  // A failure is recorded with EXPECT because ASSERT works only in functions that return void; the
  // caller still receives the null pointer.
  std::unique_ptr<tls::Context> server_context(const tls::ServerFiles& files) {
    std::string error;
    auto ctx = tls::Context::server(files, &error);
    EXPECT_TRUE(ctx) << error;
    return ctx;
  }
  std::unique_ptr<tls::Context> client_context(const tls::ClientFiles& files) {
    std::string error;
    auto ctx = tls::Context::client(files, &error);
    EXPECT_TRUE(ctx) << error;
    return ctx;
  }
  /// Steps both handshakes until each is done or one fails; the client's and server's ends.
  std::pair<Io, Io> handshake(tls::Session& client, tls::Session& server) {
    // Neither value is an end state, so both sides are stepped at least once.
    Io c = Io::want_read, s = Io::want_read;
    for (int step = 0; step < 100; ++step) {
      if (c != Io::done && c != Io::failed && c != Io::closed)
        c = client.handshake();
      if (s != Io::done && s != Io::failed && s != Io::closed)
        s = server.handshake();
      bool c_end = c == Io::done || c == Io::failed || c == Io::closed;
      bool s_end = s == Io::done || s == Io::failed || s == Io::closed;
      if (c_end && s_end)
        break;
      // The client has given up while the server is still waiting. One more step lets the server
      // read the reason, and the loop ends there because the client will send nothing else.
      if ((c == Io::failed || c == Io::closed) && s != Io::done) {
        s = server.handshake();  // the alert the client sent
        break;
      }
    }
    // When the 100 steps run out, a side still waiting is returned as it stands, so a stalled
    // handshake never passes for done.
    return {c, s};
  }
  /// Reads what has arrived on `session` (up to `want` bytes, or until nothing comes).
  static std::string read_some(tls::Session& session, size_t want) {
    std::string got;
    char buf[512];
    for (int tries = 0; tries < 100 && got.size() < want; ++tries) {
      size_t n = 0;
      if (session.read(buf, sizeof buf, &n) == Io::done)
        got.append(buf, n);
    }
    return got;
  }

  const host_test::Certificates* certs = &host_test::shared_certificates();
  host_test::TempDir folder;
  int fds[2] = {-1, -1};  // [0] the client's end, [1] the server's
};

TEST_F(Tls, AVerifiedSessionCarriesLinesBothWays) {
  auto server_ctx = server_context({certs->server_cert, certs->server_key, ""});
  auto client_ctx = client_context({certs->ca, "", ""});
  ASSERT_TRUE(server_ctx && client_ctx);
  std::string error;
  auto client = client_ctx->connect(fds[0], "127.0.0.1", &error);
  auto server = server_ctx->accept(fds[1], &error);
  ASSERT_TRUE(client && server) << error;
  auto [c, s] = handshake(*client, *server);
  ASSERT_EQ(c, Io::done) << client->error();
  ASSERT_EQ(s, Io::done) << server->error();
  // The subject carries the name localhost although the client connected by address: the address
  // is matched against the certificate's IP entries.
  EXPECT_NE(client->peer_subject().find("CN=localhost"), std::string::npos);

  size_t sent = 0;
  ASSERT_EQ(client->write("GET VAR vantrel ups.status\n", 27, &sent), Io::done);
  EXPECT_EQ(sent, 27u);
  EXPECT_EQ(read_some(*server, 27), "GET VAR vantrel ups.status\n");
  std::string reply(100000, 'v');  // more than a socket buffer holds: written in parts
  size_t at = 0;
  std::string got;
  // Writing and reading must alternate: the server can go on only after the client has emptied the
  // socket. At 51200 bytes a call at most, 100000 bytes need at least two rounds.
  for (int step = 0; step < 10000 && got.size() < reply.size(); ++step) {
    size_t n = 0;
    // A write that is not done leaves `at` where it was, so the next round offers the same bytes
    // again.
    if (at < reply.size() && server->write(reply.data() + at, reply.size() - at, &n) == Io::done)
      at += n;
    got += read_some(*client, reply.size() - got.size());
  }
  EXPECT_EQ(got, reply);

  // Nothing waiting is want_read, not an error; the end of the session is closed.
  char buf[16];
  size_t n = 0;
  EXPECT_EQ(server->read(buf, sizeof buf, &n), Io::want_read);
  // Must come before the descriptor is closed, since the notice that ends the session travels over
  // it.
  client->shutdown();
  EXPECT_EQ(server->read(buf, sizeof buf, &n), Io::closed);
  ::close(fds[0]);
  // The new socket also gives TearDown an open descriptor to close in this slot.
  fds[0] = ::socket(AF_UNIX, SOCK_STREAM, 0);  // the peer gone: an error, not SIGPIPE
  // The results are ignored: the test passes if the process survives the writes.
  for (int i = 0; i < 10; ++i) server->write("x\n", 2, &n);
}

TEST_F(Tls, TheClientRefusesAServerItCannotTrust) {
  struct Case {
    const char* what;
    std::string cert, key, ca, name;
    const char* reason;
  } cases[] = {
      {"signed by another CA", certs->other_server_cert, certs->other_server_key, certs->ca,
       "127.0.0.1", "certificate"},
      {"for another address", certs->server_cert, certs->server_key, certs->ca, "127.0.0.2",
       "certificate"},
      {"for another name", certs->server_cert, certs->server_key, certs->ca, "ups.example.org",
       "certificate"},
  };
  for (const Case& k : cases) {
    int pair[2];
    // Each case gets a fresh pair, as a failed handshake can leave bytes behind in the old one.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    auto server_ctx = server_context({k.cert, k.key, ""});
    auto client_ctx = client_context({k.ca, "", ""});
    std::string error;
    auto client = client_ctx->connect(pair[0], k.name, &error);
    auto server = server_ctx->accept(pair[1], &error);
    auto [c, s] = handshake(*client, *server);
    EXPECT_EQ(c, Io::failed) << k.what;
    // Failed and still waiting both count; the server just must not believe the session is up.
    EXPECT_NE(s, Io::done) << k.what;
    EXPECT_NE(client->error().find(k.reason), std::string::npos) << k.what << client->error();
    ::close(pair[0]);
    ::close(pair[1]);
  }
  // Without a CA the client does not check, and the session is still private.
  auto server_ctx = server_context({certs->other_server_cert, certs->other_server_key, ""});
  // The server shows the certificate refused in the first case above, so only the absent CA
  // explains the success.
  auto client_ctx = client_context({"", "", ""});
  std::string error;
  auto client = client_ctx->connect(fds[0], "127.0.0.1", &error);
  auto server = server_ctx->accept(fds[1], &error);
  EXPECT_EQ(handshake(*client, *server), std::make_pair(Io::done, Io::done));
}

TEST_F(Tls, WithACaFileTheServerWantsTheClientsCertificate) {
  auto server_ctx = server_context({certs->server_cert, certs->server_key, certs->ca});
  struct Case {
    const char* what;
    std::string cert, key;
    bool accepted;
  } cases[] = {
      {"no certificate", "", "", false},
      {"one of another CA", certs->other_server_cert, certs->other_server_key, false},
      {"one of the CA", certs->client_cert, certs->client_key, true},
  };
  for (const Case& k : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    // The client always knows the server's CA, so a refusal can only come from the server.
    auto client_ctx = client_context({certs->ca, k.cert, k.key});
    std::string error;
    auto client = client_ctx->connect(pair[0], "localhost", &error);
    auto server = server_ctx->accept(pair[1], &error);
    auto [c, s] = handshake(*client, *server);
    if (s == Io::done && c == Io::done) {
      // TLS 1.3 finishes the client's side before the server has checked its certificate:
      // the server's verdict comes with the first read.
      char buf[8];
      size_t n = 0;
      s = server->read(buf, sizeof buf, &n);
      // An accepted client has sent nothing yet, so want_read means no objection and counts as
      // done; a failed read stays failed and marks the refusal.
      s = s == Io::want_read ? Io::done : s;
    }
    EXPECT_EQ(s == Io::done, k.accepted) << k.what << server->error();
    if (k.accepted) {
      EXPECT_NE(server->peer_subject().find("CN=secondary"), std::string::npos);
    }
    ::close(pair[0]);
    ::close(pair[1]);
  }
}

TEST_F(Tls, AKeyFileThatIsNotPrivateOrNotTheCertificatesIsRefused) {
  std::string dir = folder.path() + "/keys";
  std::filesystem::create_directories(dir);
  // A copy, because the modes and the owner are changed below and other tests need the shared key
  // as it was made.
  std::string copy = dir + "/copy.key";
  std::filesystem::copy_file(certs->server_key, copy,
                             std::filesystem::copy_options::overwrite_existing);
  // A PEM file that holds a certificate but no key; with mode 0600 it gets past the check of the
  // mode and fails on its content.
  std::string not_a_key = dir + "/ca-copy.crt";
  std::filesystem::copy_file(certs->ca, not_a_key,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(not_a_key.c_str(), 0600);
  std::string link = dir + "/link.key";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(copy, link);
  struct Case {
    const char* what;
    std::string key;
    // Set on the copy in each case, whichever file `key` names. For the link it makes the target
    // private, leaving the link itself as the only reason to refuse.
    mode_t mode;
    const char* reason;
  } cases[] = {
      {"readable by everyone", copy, 0644, "can be read by everyone"},
      {"a symbolic link", link, 0600, "symbolic link"},
      {"missing", dir + "/none.key", 0600, "does not exist"},
      {"another certificate's key", certs->other_server_key, 0600, "not the certificate's key"},
      {"not a key", not_a_key, 0600, "no PEM private key"},
  };
  for (const Case& k : cases) {
    ::chmod(copy.c_str(), k.mode);
    std::string error;
    EXPECT_FALSE(tls::Context::server({certs->server_cert, k.key, ""}, &error)) << k.what;
    EXPECT_NE(error.find(k.reason), std::string::npos) << k.what << ": " << error;
  }
  ::chmod(copy.c_str(), 0640);
  std::string error;
  // Reading by the group is allowed: 0640 passes where 0644 was refused, and they differ only in
  // the last digit, the rights of everyone else.
  EXPECT_TRUE(tls::Context::server({certs->server_cert, copy, ""}, &error)) << error;
  // Only root may give a file away, so other users skip this part.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_TRUE(nobody);
    ASSERT_EQ(::chown(copy.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_FALSE(tls::Context::server({certs->server_cert, copy, ""}, &error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  }
  // The key is a good one, so the error has to be about the missing certificate.
  EXPECT_FALSE(tls::Context::server({dir + "/none.crt", certs->server_key, ""}, &error));
  EXPECT_NE(error.find("certificate file"), std::string::npos) << error;
}

}  // namespace
