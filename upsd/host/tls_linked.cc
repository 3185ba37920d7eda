// The OpenSSL calls built into the program itself.
#include "upsd/host/tls_calls.h"

namespace tls {

const Calls* calls(std::string*) {
  return &openssl_calls();
}

}  // namespace tls
