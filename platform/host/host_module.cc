// The program's modules, found from /proc/self/exe alone and loaded with dlopen.
#include "platform/host/host_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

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

/// Where the module may be, in the order looked.
std::vector<std::string> candidates(const char* name) {
  std::string folder = folder_of(program_path());
  if (folder.empty())
    return {};
  std::string tree = folder == "/" ? folder : folder_of(folder.substr(0, folder.size() - 1));
  return {folder + name, tree + "lib/vantrel/" + name};
}

/// The first candidate that exists, else the last one (whose failure to load names it).
std::string module_path(const char* name) {
  std::vector<std::string> paths = candidates(name);
  for (const std::string& path : paths)
    if (::access(path.c_str(), F_OK) == 0)
      return path;
  return paths.empty() ? std::string("/proc/self/exe: unreadable") : paths.back();
}

std::string cannot_load(const char* name, const std::string& why) {
  return std::string(name) + " cannot be loaded (" + why + ")";
}

}  // namespace

void* module_entry(const char* name, const char* entry, std::string* why) {
  std::string path = module_path(name);
  // RTLD_NOW: a symbol the module lacks fails here, not in the middle of a run. Never unloaded:
  // a library under it may leave handlers behind that run at the program's end.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = ::dlerror();
    *why = cannot_load(name, error ? error : path);
    return nullptr;
  }
  void* found = ::dlsym(module, entry);
  if (found == nullptr) {
    const char* error = ::dlerror();
    *why = cannot_load(name, error ? error : path + ": no " + entry);
  }
  return found;
}

}  // namespace host
