// The follower as the monitor program starts it: configured by the [upsmon] section of
// VANTREL.INI (upsmon/follow_settings.h), off unless that section names a UPS with Monitor=.
#pragma once

namespace upsmon {

/// Starts following when configured, reporting on standard error what is followed or why it
/// is not (a password is never shown). The monitor runs on in any case. Comes before the
/// monitor opens its port: the watched port's CTS is the followed UPS's from then on.
void start_from_settings();

}  // namespace upsmon
