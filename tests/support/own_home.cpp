// Every test program runs with a home of its own: HOME and the XDG folders point into a fresh
// temporary folder, made before any test starts and removed at exit, so nothing a test runs
// (a call kept in the call list, say) writes to the account's own folders. Children the tests
// start (the fakecall binary) inherit it.
#include <stdlib.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace fc::testing {
namespace {

struct OwnHome {
  TempFolder folder{"fc-home"};
  OwnHome() {
    const std::filesystem::path home = folder / "home";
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
