// The followed UPS as the serial ports see it: the watched port's CTS is the UPS's on-battery
// state, so that the power watch samples it as it samples a UPS on its own cable. The port's
// device may also be "none" (VANTREL_COMn=none): a machine without a serial port, whose RTS and
// DTR go nowhere.
#pragma once

#include <memory>

#include "platform/serial/serial_ports.h"
#include "upsmon/followed_ups.h"

namespace upsmon {

/// A device name that stands for no device at all.
constexpr const char* kNoDevice = "none";

class FollowedDevices : public serial::Devices {
 public:
  /// `ups` (may be null: nothing followed) gives the CTS of the port the monitor watches.
  FollowedDevices(std::unique_ptr<serial::Devices> ttys, FollowedUps* ups)
      : ttys_(std::move(ttys)), ups_(ups) {}

  std::string device_of(int com_number) override { return ttys_->device_of(com_number); }
  serial::OpenResult open(int com_number, const std::string& device, bool* cts,
                          std::string* why) override;
  void close(int com_number) override;
  bool set_line(int com_number, serial::Line line, bool on) override;
  bool set_lines(int com_number, bool dtr, bool rts) override;
  void restore_lines(int com_number, bool dtr, bool rts) override;
  bool read_status(int com_number, uint8_t* lines, bool* moved) override;
  void clear_errors(int com_number) override;
  int take_errors(int com_number) override;
  void report(const std::string& line) override { ttys_->report(line); }

 private:
  bool is_none(int com_number) const;
  bool followed(int com_number) const;

  std::unique_ptr<serial::Devices> ttys_;
  FollowedUps* ups_;
  bool none_open_[5] = {};
};

}  // namespace upsmon
