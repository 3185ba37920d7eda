// The test certificates, made by `openssl req` and `openssl x509` with keys of their own.
#include "tests/host/test_certificates.h"

#include <sys/stat.h>

#include <vector>

#include "tests/host/host_test_util.h"

namespace host_test {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

// Keeps only the first failure in `error`, since later commands often fail just because an earlier
// one did. `args` must not be empty: its first word, such as "req", names the command in the
// message.
bool openssl(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv{kOpenssl};
  argv.insert(argv.end(), args.begin(), args.end());
  Run r = run(argv, {}, "", 30);
  if (r.status != 0 && error->empty())
    *error = "openssl " + args[0] + " failed: " + r.err;
  return r.status == 0;
}

/// A self-signed CA named `name`, as `base`.crt and `base`.key.
void make_ca(const std::string& base, const std::string& name, std::string* error) {
  // -x509 makes a self-signed certificate instead of a request, and -nodes leaves the key
  // unencrypted so that nothing asks for a passphrase.
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key", "-out",
           base + ".crt", "-days", "2", "-subj", "/CN=" + name, "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
          error);
}

/// A certificate for `name` with `extensions`, signed by the CA at `ca_base`.
void make_signed(const std::string& base, const std::string& ca_base, const std::string& name,
                 const std::string& extensions, std::string* error) {
  std::string ext_file = base + ".ext";
  // The extensions go through a file because `openssl x509 -req` takes them from -extfile when it
  // signs.
  write_file(ext_file, extensions);
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key", "-out",
           base + ".csr", "-subj", "/CN=" + name},
          error);
  // The second step signs the request made by the first, so the CA's .crt and .key must already
  // exist. -CAcreateserial makes the CA's serial number file if there is none.
  openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca_base + ".crt", "-CAkey",
           ca_base + ".key", "-CAcreateserial", "-out", base + ".crt", "-days", "2", "-extfile",
           ext_file},
          error);
  ::chmod((base + ".key").c_str(), 0600);
}

// The subjectAltName lists both loopback addresses and localhost, so a client that checks the host
// name accepts the server by any of them.
const char* kServerExtensions =
    "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n";
const char* kClientExtensions =
    "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n";

}  // namespace

Certificates make_certificates(const std::string& folder) {
  Certificates c;
  std::string ca = folder + "/ca", other_ca = folder + "/other-ca";
  make_ca(ca, "Vantrel test CA", &c.error);
  make_ca(other_ca, "Another test CA", &c.error);
  make_signed(folder + "/server", ca, "localhost", kServerExtensions, &c.error);
  make_signed(folder + "/client", ca, "secondary", kClientExtensions, &c.error);
  // Same name and extensions as the first server certificate; only the issuer differs, so a client
  // that trusts `ca` alone has just that ground to reject it.
  make_signed(folder + "/other-server", other_ca, "localhost", kServerExtensions, &c.error);
  // The paths are filled in even after a failure, so `error` must be looked at before they are
  // used.
  c.ca = ca + ".crt";
  c.other_ca = other_ca + ".crt";
  c.server_cert = folder + "/server.crt";
  c.server_key = folder + "/server.key";
  c.client_cert = folder + "/client.crt";
  c.client_key = folder + "/client.key";
  c.other_server_cert = folder + "/other-server.crt";
  c.other_server_key = folder + "/other-server.key";
  return c;
}

const Certificates& shared_certificates() {
  // Both statics are set up once, at the first call, and a failure then is kept for later callers
  // too. The folder comes first because the certificates are written into it.
  static TempDir folder;
  static Certificates made = make_certificates(folder.path());
  return made;
}

}  // namespace host_test
