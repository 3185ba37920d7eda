// Certificates made for one test with the openssl program: a CA, a server's certificate signed by
// it for 127.0.0.1 and localhost, a client's, and a second CA with a server certificate of its
// own that the first CA does not know. Nothing of it outlives the test's folder.
#pragma once

#include <string>

namespace host_test {

struct Certificates {
  std::string ca;           ///< the CA's certificate
  std::string server_cert;  ///< for IP 127.0.0.1, IP ::1 and DNS localhost, signed by `ca`
  std::string server_key;   ///< mode 0600
  std::string client_cert;  ///< signed by `ca`
  std::string client_key;
  std::string other_ca;           ///< a CA that signed nothing of the above
  std::string other_server_cert;  ///< for 127.0.0.1 too, signed by `other_ca`
  std::string other_server_key;
  std::string error;  ///< why they could not be made (empty when they were)
};

/// Makes the certificates in `folder` (which must exist).
Certificates make_certificates(const std::string& folder);

/// One set of certificates for the whole test program, made at the first call in a folder that
/// is removed when the program ends.
const Certificates& shared_certificates();

}  // namespace host_test
