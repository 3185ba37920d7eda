// The OpenSSL calls from their module, loaded at the first TLS context, so that a run without a
// TLS setting never maps libssl and libcrypto.
#include "platform/host/host_module.h"
#include "upsd/host/tls_calls.h"

namespace tls {

const Calls* calls(std::string* why) {
  // Asked once: a module that cannot be had is said again with the same reason.
  static std::string failure;
  static const Calls* loaded = [] {
    auto entry = reinterpret_cast<const Calls* (*)()>(
        host::module_entry(kTlsModule, kTlsEntry, &failure));
    return entry ? entry() : nullptr;
  }();
  if (!loaded && why)
    *why = failure;
  return loaded;
}

}  // namespace tls
