/*
 * Checks which addresses may be opened and what two openers do with them. A table of addresses
 * first goes through urlRefusal, which returns an empty text for an accepted address and a reason
 * otherwise. The headless opener is then judged by its lists and the log, the window opener by
 * what reaches a fake launcher.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/services/url_opener.h"

namespace fc::platform {
namespace {

struct UrlCase {
  std::string url;
  bool opened;
};

class UrlSafety : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlSafety, OnlyWebAndStoreAddressesAreOpened) {
  EXPECT_EQ(urlRefusal(GetParam().url).empty(), GetParam().opened) << urlRefusal(GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UrlSafety,
    testing::Values(UrlCase{"https://play.example/store/apps/details?id=x", true},
                    UrlCase{"http://example.org", true}, UrlCase{"HTTPS://EXAMPLE.ORG", true},
                    UrlCase{"market://details?id=x", true}, UrlCase{"", false},
                    UrlCase{"example.org/page", false}, UrlCase{"://x", false},
                    UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                    UrlCase{"httpx://example.org", false},
                    UrlCase{"-e https://example.org", false},
                    UrlCase{std::string("https://a\0b", 11), false}));

struct FakeLauncher {
  static inline std::vector<std::string> launched;
  static inline bool fail = false;
  static bool launch(const char* url, std::string& error) {
    if (fail) {
      error = "nothing handles it";
      return false;
    }
    launched.emplace_back(url);
    return true;
  }
};

class UrlOpenerTest : public testing::Test {
 protected:
  // The launcher's static list and failure flag are shared by the tests, so each one starts by
  // resetting them.
  UrlOpenerTest() {
    log.setTerminal(nullptr);
    log.setKeep(true);
    FakeLauncher::launched.clear();
    FakeLauncher::fail = false;
  }
  Log log;
};

TEST_F(UrlOpenerTest, HeadlessOpenerRecordsOpenedAndRefusedAddressesApart) {
  HeadlessUrlOpener urls(log);
  urls.open("https://example.org/a");
  urls.open("file:///etc/passwd");
  EXPECT_EQ(urls.opened(), std::vector<std::string>{"https://example.org/a"});
  EXPECT_EQ(urls.refused(), std::vector<std::string>{"file:///etc/passwd"});
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].message, "address opened: https://example.org/a");
  EXPECT_EQ(log.entries()[1].level, LogLevel::Error);
  EXPECT_NE(log.entries()[1].message.find("'file'"), std::string::npos);
}

TEST_F(UrlOpenerTest, WindowOpenerLaunchesOnlyCheckedAddressesWhole) {
  WindowUrlOpener urls(log, FakeLauncher::launch);
  // The query holds "&" and "$(...)", which a shell would act on; the launcher must receive them
  // unchanged in one string.
  urls.open("https://example.org/a?b=1&c=$(reboot)");
  urls.open("javascript:alert(1)");
  EXPECT_EQ(FakeLauncher::launched, std::vector<std::string>{"https://example.org/a?b=1&c=$(reboot)"});
}

TEST_F(UrlOpenerTest, WindowOpenerReportsALaunchFailure) {
  FakeLauncher::fail = true;
  WindowUrlOpener urls(log, FakeLauncher::launch);
  urls.open("https://example.org");
  // An address that passes the check but fails to launch must not be listed as opened.
  EXPECT_TRUE(urls.opened().empty());
  ASSERT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_NE(log.entries().back().message.find("nothing handles it"), std::string::npos);
}

}  // namespace
}  // namespace fc::platform
