// The waits registered to run before the system is left, and who switches the supply off.
#include "platform/host/host_leaving.h"

#include <memory>
#include <vector>

namespace host {
namespace {

std::vector<std::function<void()>>& registered() {
  static std::vector<std::function<void()>> waits;
  return waits;
}

std::unique_ptr<SupplySwitchOff>& switch_off() {
  static std::unique_ptr<SupplySwitchOff> off;
  return off;
}

}  // namespace

void before_leaving(std::function<void()> wait) {
  if (wait)
    registered().push_back(std::move(wait));
}

void run_before_leaving() {
  for (const auto& wait : registered()) wait();
}

void switch_supply_off_by(SupplySwitchOff off) {
  switch_off() = std::make_unique<SupplySwitchOff>(std::move(off));
}

const SupplySwitchOff* supply_switch_off() {
  return switch_off().get();
}

}  // namespace host
