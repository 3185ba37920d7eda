// The variables the server reads off the monitor state, standard names where one fits and
// vantrel.* names for what only this monitor knows.
#include "upsd/monitor_snapshot.h"

namespace upsd {
namespace {

// Turns one MonitorState into the list of named variables that the protocol code answers from.
// monitor_snapshot() brings together the outage test, the status words and the light's state with
// its reason, then fills a fresh Snapshot. Nothing is cached or written back, so a later change of
// the state shows only in a new snapshot.
constexpr int16_t kFailuresForOutage = 3;  // the power-failure message comes at the third

// Two failed samples still count as mains, so the status stays OL; the third turns it to OB.
bool on_battery(const MonitorState& s) {
  return s.fail_samples >= kFailuresForOutage;
}

/// The facts that make the light blink, in words, or empty when none holds.
std::string blink_reasons(const MonitorState& s) {
  std::string why;
  auto add = [&why](bool holds, const char* text) {
    if (holds)
      why += (why.empty() ? "" : ", ") + std::string(text);
  };
  add(s.fax_busy != 0, "fax call");
  add(s.messages_waiting != 0, "messages waiting");
  // The comparison is strict: an inbox exactly as large as inbox_min gives no reason to blink.
  add(s.inbox_size > static_cast<int32_t>(s.inbox_min), "inbox file");
  add(s.upload_count != 0, "uploaded files");
  add(s.startup_blink != 0, "start-up");
  return why;
}

// The order of the tests is the light's priority: switched off, then blinking, then red, then
// green.
void light(const MonitorState& s, std::string* state, std::string* reason) {
  if (s.message_function == 0) {
    *state = "off";
    *reason = "message light work is off";
    return;
  }
  std::string why = blink_reasons(s);
  // Reasons to blink count only below shutdown stage 3. With messages waiting at stage 3 this
  // branch is skipped and light_red decides, giving "monitor stopped" when it is set.
  if (!why.empty() && s.shutdown_stage < 3) {
    *state = "blinking";
    *reason = why;
  } else if (s.light_red != 0) {
    *state = "red";
    *reason = s.shutdown_stage >= 3 ? "monitor stopped" : "no armed receive manager";
  } else {
    *state = "green";
    *reason = "receive manager armed";
  }
}

}  // namespace

std::string ups_status(const MonitorState& s) {
  std::string status = on_battery(s) ? "OB" : "OL";
  // Added to either word: if the mains return after stage 1 was reached, the status reads "OL
  // FSD".
  if (s.shutdown_stage >= 1)
    status += " FSD";
  return status;
}

Snapshot monitor_snapshot(const MonitorState& s, const std::string& serial_device) {
  std::string light_state, light_reason;
  light(s, &light_state, &light_reason);
  // Uses the same test as the status, so the two agree: with fail_samples at 2 the status is OL
  // and this is 0, whatever battery_seconds holds.
  int battery = on_battery(s) ? s.battery_seconds : 0;
  // Variable keeps name and description as views, so pass string literals for them. The value is
  // owned and may be built on the spot.
  auto text = [](const char* name, std::string value, const char* description) {
    return Variable{name, std::move(value), description, false};
  };
  auto number = [](const char* name, int value, const char* description) {
    return Variable{name, std::to_string(value), description, true};
  };
  Snapshot snap;
  snap.variables = {
      text("device.type", "ups", "Device type"),
      text("device.mfr", "APC", "Device manufacturer"),
      text("device.model", "BackUPS 400", "Device model"),
      text("driver.name", "vantrel", "Driver name"),
      text("driver.version", "1.1", "Driver version"),
      text("ups.mfr", "APC", "UPS manufacturer"),
      text("ups.model", "BackUPS 400", "UPS model"),
      text("ups.status", ups_status(s), "UPS status"),
      number("vantrel.battery.seconds", battery, "Seconds counted on battery in this outage"),
      number("vantrel.shutdown.seconds", s.shutdown_seconds,
             "Seconds on battery after which the shutdown begins"),
      number("vantrel.shutdown.stage", s.shutdown_stage,
             "Shutdown stage: 0 watching, 1 to 4 shutting down, 5 the exit came back"),
      text("vantrel.power.watch", s.ups_function != 0 ? "on" : "off",
           "Whether the monitor watches the UPS at all"),
      text("vantrel.light", light_state, "Message light: red, green, blinking or off"),
      text("vantrel.light.reason", light_reason, "Why the light shows what it shows"),
      number("vantrel.messages.waiting", s.messages_waiting != 0 ? 1 : 0,
             "1 while fax messages wait"),
      number("vantrel.messages.unread", s.unread_messages != 0 ? 1 : 0,
             "1 while messages are kept as unread"),
      text("vantrel.serial.port", "COM" + std::to_string(s.port_number), "Serial port in use"),
      text("vantrel.serial.device", serial_device, "Device that carries the serial port"),
  };
  return snap;
}

}  // namespace upsd
