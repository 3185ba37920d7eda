// The shutdown stages and what they do to the other programs' windows.
#pragma once

#include "log/messages.h"
#include "platform/win.h"

/// The DOS program that Windows is left into at the end: it switches the supply off.
constexpr const char* kTorviName = "TORVI.EXE";

/// Runs stage `shutdown_stage` (1 to 4).
void run_shutdown_stage();
/// Begins the shutdown at once, as when the time on battery has run out, for a UPS that says
/// it cannot wait (a forced shutdown, a low battery): logs `why` with the time, shows the
/// warning and sets stage 1, which the next power tick runs. Nothing happens while the UPS watch
/// is off or a shutdown has already begun.
void begin_critical_shutdown(const CatalogueEntry& why);

/// Calls of stage 2 that wait for the shutdown program at most, before the windows are closed
/// all the same: the battery is running down.
constexpr int kMostShutdownProgramWaits = 4;
/// "MS-DOS Prompt" windows ended at most in one stage 2; a window that survives its
/// termination, or has no task, ends the loop earlier.
constexpr int kMostPromptsClosed = 16;
