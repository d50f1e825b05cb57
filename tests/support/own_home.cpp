// Every test program runs with a home of its own: HOME and the XDG folders point into a fresh
// temporary folder, made before any test starts and removed at exit, so nothing a test runs
// (a call kept in the call list, say) writes to the account's own folders. Children the tests
// start (the fakecall binary, a death test's fresh run of the program) inherit it: a program
// started with FAKECALL_TEST_OWN_HOME set keeps that home and makes none of its own.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/temp_folder.h"

namespace fc::testing {
namespace {

struct OwnHome {
  std::unique_ptr<TempFolder> folder;
  OwnHome() {
    if (const char* inherited = std::getenv("FAKECALL_TEST_OWN_HOME");
        inherited && std::filesystem::is_directory(inherited))
      return;
    folder = std::make_unique<TempFolder>("fc-home");
    const std::filesystem::path home = *folder / "home";
    ::setenv("FAKECALL_TEST_OWN_HOME", home.c_str(), 1);
    const struct {
      const char* name;
      std::filesystem::path path;
    } places[] = {
        {"HOME", home},
        {"XDG_STATE_HOME", home / ".local" / "state"},
        {"XDG_DATA_HOME", home / ".local" / "share"},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_CACHE_HOME", home / ".cache"},
    };
    for (const auto& p : places) {
      std::filesystem::create_directories(p.path);
      ::setenv(p.name, p.path.c_str(), 1);
    }
  }
};

const OwnHome ownHome;

}  // namespace
}  // namespace fc::testing
