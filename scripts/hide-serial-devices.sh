# Sourced by the scripts that run our programs under Wine as root, inside the private mount
# namespace they re-run themselves in: every serial tty of the machine becomes /dev/null there,
# so that no COM port of a Wine prefix can reach a real device.
hide_serial_devices() {
  mount --make-rprivate / 2>/dev/null || true
  local device
  for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do
    [ -e "$device" ] && mount --bind /dev/null "$device"
  done
  return 0
}
