// What the host tells standard error, a service's journal: the disk's reports and, when asked,
// every line that the monitor writes to its log.
#pragma once

#include <string>
#include <string_view>

#include "platform/common/dos_disk.h"

namespace host {

/// One line on standard error, written in one call so that it never mixes with another.
void say(std::string_view line);

/// The disk's reports, each said as one line.
DiskReporter& journal_reporter();

/// From now on every line written through `disk` to a file named `log_name` (in any folder,
/// without regard to case) is said as well: one line a line of the log, without its CR, empty
/// lines left out.
void echo_log_lines(DosDisk& disk, const std::string& log_name);

/// The monitor's log file, by its DOS name in the current folder, for alert.
void use_log_name(const std::string& log_name);
/// The one line an administrator must see: appended to the log file (when one is named and
/// can be written) and said on standard error, once even when the log's lines are echoed.
void alert(std::string_view line);

}  // namespace host
