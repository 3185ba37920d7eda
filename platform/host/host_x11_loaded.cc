// The X11 drivers from their module, loaded only when a window is to be shown, so that a
// headless run never maps the toolkit and the X libraries. The module is looked for beside the
// program, then in the program's private folder of the installed tree; never where the current
// folder or the environment would say, which would let them choose the code that runs.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/host_journal.h"
#include "platform/host/host_x11.h"

namespace host {
namespace {

/// The part of `path` before its last '/', with that '/'; empty when it holds none.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

/// The running program's absolute path; empty when it cannot be read.
std::string program_path() {
  std::vector<char> path(4096);
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size() || path[0] != '/')
    return "";
  return std::string(path.data(), static_cast<size_t>(n));
}

/// Where the module may be, in the order looked: beside the program (a build tree), then in
/// lib/vantrel/ of the tree that holds the program's folder (bin/), where it is installed.
std::vector<std::string> module_candidates() {
  std::string folder = folder_of(program_path());
  if (folder.empty())
    return {};
  std::string tree = folder == "/" ? folder : folder_of(folder.substr(0, folder.size() - 1));
  return {folder + kX11Module, tree + "lib/vantrel/" + kX11Module};
}

/// The first candidate that exists, else the last one (whose failure to load names it).
std::string module_path() {
  std::vector<std::string> candidates = module_candidates();
  for (const std::string& path : candidates)
    if (::access(path.c_str(), F_OK) == 0)
      return path;
  return candidates.empty() ? std::string("/proc/self/exe: unreadable") : candidates.back();
}

void say_not_loaded(const std::string& why) {
  say(std::string(kX11Module) + " cannot be loaded (" + why + "): the monitor runs without its window");
}

}  // namespace

X11Drivers open_x11_drivers() {
  std::string path = module_path();
  // Never unloaded: the toolkit leaves handlers behind that run at the program's end.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = ::dlerror();
    say_not_loaded(error ? error : path);
    return {};
  }
  auto entry = reinterpret_cast<void (*)(X11Drivers*)>(::dlsym(module, kX11Entry));
  if (entry == nullptr) {
    const char* error = ::dlerror();
    say_not_loaded(error ? error : path + ": no entry");
    return {};
  }
  X11Drivers drivers;
  entry(&drivers);
  return drivers;
}

}  // namespace host
