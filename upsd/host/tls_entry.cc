// What the TLS module hands out: its one entry, looked up by name when it is loaded.
#include "upsd/host/tls_calls.h"

namespace tls {

extern "C" const Calls* vantrel_tls_calls() {
  return &openssl_calls();
}

}  // namespace tls
