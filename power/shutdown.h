// The shutdown stages and what they do to the other programs' windows.
#pragma once

#include "platform/win.h"

/// The DOS program that Windows is left into at the end: it switches the supply off.
constexpr const char* kTorviName = "TORVI.EXE";

/// Runs stage `shutdown_stage` (1 to 4).
void run_shutdown_stage();

/// Calls of stage 2 that wait for the shutdown program at most, before the windows are closed
/// all the same: the battery is running down.
constexpr int kMostShutdownProgramWaits = 4;
/// "MS-DOS Prompt" windows ended at most in one stage 2; a window that survives its
/// termination, or has no task, ends the loop earlier.
constexpr int kMostPromptsClosed = 16;
