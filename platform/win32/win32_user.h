// What the backend's win.h functions share: the handle tables and the window procedures of the
// program's own windows.
#pragma once

#include "platform/win.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_native.h"

namespace win32 {

/// Windows: 0x1000 to 0x6FFF; menus 0x0100 to 0x0FFF; device contexts 0x8000 to 0x8FFF;
/// tasks (by process id) 0x9000 to 0x9FFF; icons and cursors 0xA000 to 0xAFFF. The ranges do
/// not meet, so that a number of one kind never names a live thing of another.
HandleTable& window_table();
HandleTable& menu_table();
HandleTable& dc_table();
HandleTable& task_table();
HandleTable& icon_table();
/// Programs started by ShellExecute (their process handles): 0xB000 to 0xBFFF.
HandleTable& instance_table();
/// Whether the program of the number still runs; an ended one's number is forgotten.
bool instance_running(HINSTANCE instance);

/// The program's number for a native window (given now when it has none); 0 for null.
HWND number_of(native::Handle hwnd);
/// The native window of a number, or null when it names no live window.
native::Handle native_window(HWND hwnd);

/// Called once: the window procedures of the program's classes get their messages.
void install_window_hook();

}  // namespace win32
