// What the serial contract needs of a backend: fresh serial ports over devices the test works.
// Each test binary's world defines these over its backend's devices.
#pragma once

namespace contract::serial_world {

/// Puts fresh ports in place, COM1 to COM4 each over a device with CTS off and nothing open,
/// kept until the test ends.
void fresh();
/// The test has ended: its ports go (the world's listener calls it after every test).
void end();
/// COMn has no device from now on.
void remove_device(int com_number);
/// Another program holds COMn from now on.
void hold_elsewhere(int com_number);
/// The UPS's on-battery line at COMn's device.
void set_cts(int com_number, bool on);
/// CTS goes up and down again before the next look; false when this world's device cannot
/// show a change that came and went.
bool pulse_cts(int com_number);
/// The outputs as COMn's device has them.
bool rts(int com_number);
bool dtr(int com_number);
/// A framing error on COMn's device.
void line_error(int com_number);

}  // namespace contract::serial_world
