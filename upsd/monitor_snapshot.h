// The protocol's variables from the monitor's own view of its UPS and its light.
#pragma once

#include <string>

#include "core/monitor_state.h"
#include "upsd/upsd_protocol.h"

namespace upsd {

/// "OL" while the mains counts as present, "OB" from the power-failure message until the
/// restoration message, with " FSD" added once the shutdown sequence has begun.
std::string ups_status(const MonitorState& s);

/// Every variable served, from `s`; `serial_device` is the device that carries COMn.
Snapshot monitor_snapshot(const MonitorState& s, const std::string& serial_device);

}  // namespace upsd
