// The watched port's CTS from the followed UPS, and the port that is no device.
#include "upsmon/host/followed_devices.h"

#include "core/program.h"

namespace upsmon {
namespace {

constexpr uint8_t kCts = 0x10;

// Numbers outside 1 to 4 fall back to entry 0, so the index stays within the five entries of
// none_open_: 4 gives 4, 7 gives 0.
int slot(int com_number) {
  return com_number >= 1 && com_number <= 4 ? com_number : 0;
}

}  // namespace

bool FollowedDevices::is_none(int com_number) const {
  return none_open_[slot(com_number)];
}

bool FollowedDevices::followed(int com_number) const {
  return ups_ != nullptr && com_number == state().port_number;
}

serial::OpenResult FollowedDevices::open(int com_number, const std::string& device, bool* cts,
                                         std::string* why) {
  // The name "none" is not passed to ttys_; the flag set here is what makes the later calls for
  // this port bypass it.
  if (device == kNoDevice) {
    none_open_[slot(com_number)] = true;
    *cts = followed(com_number) && ups_->on_battery();
    return serial::OpenResult::Ok;
  }
  serial::OpenResult result = ttys_->open(com_number, device, cts, why);
  // The followed state replaces the CTS only after a successful open; on failure the outputs stay
  // as ttys_ left them.
  if (result == serial::OpenResult::Ok && followed(com_number))
    *cts = ups_->on_battery();
  return result;
}

void FollowedDevices::close(int com_number) {
  // ttys_ did not open this port, so only the flag is cleared and ttys_ hears nothing of the
  // close.
  if (is_none(com_number)) {
    none_open_[slot(com_number)] = false;
    return;
  }
  ttys_->close(com_number);
}

// Without a device there is nothing to switch, and the call still reports success.
bool FollowedDevices::set_line(int com_number, serial::Line line, bool on) {
  return is_none(com_number) || ttys_->set_line(com_number, line, on);
}

bool FollowedDevices::set_lines(int com_number, bool dtr, bool rts) {
  return is_none(com_number) || ttys_->set_lines(com_number, dtr, rts);
}

void FollowedDevices::restore_lines(int com_number, bool dtr, bool rts) {
  if (!is_none(com_number))
    ttys_->restore_lines(com_number, dtr, rts);
}

bool FollowedDevices::read_status(int com_number, uint8_t* lines, bool* moved) {
  if (is_none(com_number)) {
    *lines = 0;
    *moved = false;
  } else if (!ttys_->read_status(com_number, lines, moved)) {
    // A real device is read even on the followed port, and its failure ends the call before the
    // UPS is asked.
    return false;
  }
  // Only the CTS bit is replaced: 0x30 read while off battery becomes 0x20, and a "none" port on
  // battery gives 0x10. The change flag then comes from the UPS, not from the device.
  if (followed(com_number)) {
    *lines = static_cast<uint8_t>((*lines & ~kCts) | (ups_->on_battery() ? kCts : 0));
    *moved = ups_->take_change();
  }
  return true;
}

void FollowedDevices::clear_errors(int com_number) {
  if (!is_none(com_number))
    ttys_->clear_errors(com_number);
}

int FollowedDevices::take_errors(int com_number) {
  return is_none(com_number) ? 0 : ttys_->take_errors(com_number);
}

}  // namespace upsmon
