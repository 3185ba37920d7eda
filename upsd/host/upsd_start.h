// The UPS server as the monitor program starts it: configured by the [upsd] section of
// VANTREL.INI, off unless that section says Serve=1.
//
//   [upsd]
//   Serve=1                 on; anything else (or no section) leaves the server off
//   Address=127.0.0.1       numeric IPv4 or IPv6 address to listen on
//   Port=3493               TCP port (0: any free port, reported at start)
//   Name=vantrel            the UPS's name for clients (one word)
//   Description=...         what LIST UPS and GET UPSDESC answer
//   Users=VANTREL.USR       the users file, found as VANTREL.INI is; section [users] holds
//                           name=password lines; it must not be readable by everyone
//   IdleSeconds=60          a connection silent this long is closed
//   IdleSecondsBeforeLogin=15  the same for one that has not sent USERNAME, PASSWORD or LOGIN,
//                           while more than half the connections are taken
//   CertFile=, KeyFile=     PEM certificate (chain) and its key: STARTTLS is served; the key
//                           file must be private as the users file; set but unusable: the
//                           server does not start
//   CAFile=                 PEM: with TLS, clients must show a certificate this CA signed
//   LogoutWait=15           seconds to wait at most, before the system is left, for the
//                           logged-in clients to log out
#pragma once

namespace upsd {

/// Starts the server when configured, reporting on standard error what it serves or why it
/// does not start (a password is never shown). The monitor runs on in any case.
void start_from_settings();

}  // namespace upsd
