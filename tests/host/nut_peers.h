// Debian's own NUT programs as peers of the tests, each a private instance in a folder of the
// test's, on 127.0.0.1 and a free port, ended by its process id: upsd over the dummy-ups driver,
// and upsmon as a secondary whose shutdown command only records that it ran.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"

namespace host_test {

constexpr const char* kNutUpsd = "/lib/nut/upsd";
constexpr const char* kNutDummyUps = "/lib/nut/dummy-ups";
constexpr const char* kNutUpsmon = "/lib/nut/upsmon";  // /usr/sbin/upsmon obeys the machine's
                                                        // nut.conf

/// A TCP port nothing listens on now.
int free_port();

/// upsd serving one UPS named `name` whose variables are `variables` ("name: value" lines),
/// with one user `user` (password `password`, no rights but to log in as a secondary).
class NutUpsd {
 public:
  NutUpsd(const std::string& folder, const std::string& name, const std::string& description,
          const std::string& variables, const std::string& user, const std::string& password);
  /// The port, once upsd answers there; 0 when it did not start (see `error()`).
  int port() const { return port_; }
  std::string error() const;

 private:
  std::string folder_;
  int port_ = 0;
  std::unique_ptr<Process> driver_, upsd_;
};

/// upsmon following `ups` ("name@127.0.0.1:port") as a secondary with `user` and `password`,
/// its configuration ending in `extra` lines. As root it runs as nobody, with a /run/nut of its
/// own (a private mount namespace), so that it meets no other upsmon of the machine.
class NutSecondary {
 public:
  NutSecondary(const std::string& folder, const std::string& ups, const std::string& user,
               const std::string& password, const std::string& extra = "");
  bool shut_down() const;
  Process& process() { return *process_; }
  std::string output() const { return process_->out() + process_->err(); }
  const std::string& folder() const { return dir_; }

 private:
  std::string dir_;
  std::string record_;
  std::unique_ptr<Process> process_;
};

/// An NSS certificate database in `folder` (created) that trusts the CA certificate `ca_file`,
/// as NUT's clients read it (CERTPATH). Empty when made, else why not.
std::string make_nss_database(const std::string& folder, const std::string& ca_file);

}  // namespace host_test
