// The end of the Windows session that ExitWindowsExec asks for, and the step of the DOS power
// program that goes with it (DTR raised), taken when Windows tells the program that the
// session ends: the last moment at which a program of the session still runs.
#pragma once

namespace win32 {

/// Called with WM_ENDSESSION's answer whenever a window of the program gets it.
void session_ending(bool ends);

}  // namespace win32
