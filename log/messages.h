// The catalogue of every message the monitor logs, with whether a flush follows it, and the
// start errors that only the "Fatal Error" box shows.
#pragma once

#include "log/log_file.h"

struct CatalogueEntry {
  const char* text;  ///< printf-style, %s arguments only
  bool flush;        ///< flush_log right after log_line
};

namespace message {

constexpr CatalogueEntry kStartBanner = {"\n*** System booted or Vantrel.exe restarted at %s",
                                         true};
/// No line end: the next message continues this line.
constexpr CatalogueEntry kRearmFailed = {
    "Couldn't allocate timer function when changing cycle time", true};
constexpr CatalogueEntry kLightRed = {"LED is now RED\n", true};
constexpr CatalogueEntry kLightGreen = {"LED is now GREEN\n", true};
constexpr CatalogueEntry kUploaded = {
    "\n*** New file(s) uploaded to public disk from phone-line at %s", true};
/// 22 asterisks, then two blanks.
constexpr CatalogueEntry kPowerFailed = {"**********************  Power failed on %s", true};
constexpr CatalogueEntry kPowerRestored = {"Power restored and stable by %s\n", true};
/// Why a followed UPS has the shutdown begin at once; the time follows.
constexpr CatalogueEntry kForcedShutdown = {"Forced shutdown requested by the UPS server on %s",
                                            true};
constexpr CatalogueEntry kBatteryLow = {"Battery low on %s", true};
constexpr CatalogueEntry kContactLostOnBattery = {
    "Lost contact with the UPS while on battery on %s", true};
constexpr CatalogueEntry kShutdownProgram = {
    "Preparing for system shutdown by executing %s %s at %s", true};
constexpr CatalogueEntry kExecuteFailed = {"Failed to execute %s\n", false};
constexpr CatalogueEntry kClosingPrompt = {"Closing MS-DOS Prompt\n", false};
constexpr CatalogueEntry kClosingWindow = {"Closing Window: %s\n", false};
constexpr CatalogueEntry kTerminatingAll = {
    "\nTerminating those applications whose windows did not close\n", false};
constexpr CatalogueEntry kTerminatingApp = {"Terminating Application: %s\n", false};
/// stop_monitor closes the file right after it, which writes it out.
constexpr CatalogueEntry kLeaving = {"Killing Windows & Power to UPS in 15 seconds\n", false};

constexpr const char* kTimerStartError = "Couldn't allocate timer function";
constexpr const char* kPortStartError = "Couldn't open COMM port";
constexpr const char* kLogStartError = "Couldn't open Log file: %s";  ///< the log file's name

}  // namespace message

/// Formats `entry` with its text arguments, routes it through log_line and flushes when the
/// catalogue says so. A message without arguments is routed as it stands.
template <class... Texts>
void log_entry(const CatalogueEntry& entry, Texts... texts) {
  if constexpr (sizeof...(texts) == 0)
    log_line(entry.text);
  else
    log_message(entry.text, texts...);
  if (entry.flush)
    flush_log();
}
