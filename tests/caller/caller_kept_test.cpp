// The chosen caller is kept beside the call list and the next launch starts on it: a kept
// caller that is gone, a file that is not one, or the setting "caller" leave it unchosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "caller/caller_fixture.h"
#include "caller/kept_caller.h"
#include "caller/session.h"
#include "engine/runtime/catalog.h"

namespace fc::caller {
namespace {

namespace fs = std::filesystem;

// Three callers whose order is Anna, Ben, Cleo, so the number of next() calls tells who is chosen.
// Each launch gets a new World, which leaves the files under root as the way a choice can reach
// the next one.
class KeptCallerTest : public testing::ProfileDir {
 protected:
  void SetUp() override {
    ProfileDir::SetUp();
    anna = profile("anna", good("Anna"));
    ben = profile("ben", good("Ben"));
    cleo = profile("cleo", good("Cleo"));
    history = (root / "state" / "calls.json").string();
  }
  // A launch: a new run on the same content and state folder.
  CallSession& launch(const std::string& historySetting, const std::string& caller = "") {
    RuntimeSettings rs;
    rs.contentDir = root.string();
    // Replacing the world destroys the previous one, so a CallSession reference from an earlier
    // launch must not be used after this line.
    world = std::make_unique<fc::testing::World>(nullptr, rs);
    if (!historySetting.empty()) world->rt->catalog().setValue("history", historySetting);
    if (!caller.empty()) world->rt->catalog().setValue("caller", caller);
    // Called after both settings are in place. Later calls for the same run give the same session,
    // which chosen() relies on.
    return CallSession::in(*world->rt);
  }
  std::string chosen() {
    auto* c = CallSession::in(*world->rt).current();
    return c ? c->profile.name : "";
  }
  std::string keptFile() const { return (root / "state" / "caller.txt").string(); }

  std::string anna, ben, cleo, history;
  std::unique_ptr<fc::testing::World> world;
};

TEST_F(KeptCallerTest, TheNextLaunchStartsOnTheCallerChosenLast) {
  CallSession& first = launch(history);
  EXPECT_EQ(chosen(), "Anna");
  first.next();
  first.next();
  EXPECT_EQ(chosen(), "Cleo");
  EXPECT_EQ(first.keptCallerFile(), keptFile());
  // One save for each next(), Anna to Ben and Ben to Cleo; starting on Anna saved nothing.
  EXPECT_EQ(first.keptCallerSaves(), 2u);
  EXPECT_EQ(readKeptCaller(keptFile()), cleo);
  launch(history);
  EXPECT_EQ(chosen(), "Cleo");
  // Back round to the first: that one is kept too.
  CallSession::in(*world->rt).next();
  launch(history);
  EXPECT_EQ(chosen(), "Anna");
  EXPECT_FALSE(fs::exists(keptFile() + ".tmp"));
  EXPECT_EQ(world->warnings(), std::vector<std::string>{});
}

// The kept file is a header line, "fakecall caller 1", followed by one line with the folder of the
// chosen caller. Anything else counts as no choice.
TEST_F(KeptCallerTest, AKeptCallerThatIsGoneOrAFileThatIsNotOneStartsOnTheFirst) {
  launch(history).next();
  ASSERT_EQ(readKeptCaller(keptFile()), ben);
  fs::remove_all(ben);
  launch(history);
  EXPECT_EQ(chosen(), "Anna");

  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"empty", ""},
      {"another format", "{\"caller\": \"" + cleo + "\"}"},
      {"a newer version", "fakecall caller 2\n" + cleo + "\n"},
      {"two lines", "fakecall caller 1\n" + cleo + "\n" + cleo + "\n"},
      {"too long", "fakecall caller 1\n" + std::string(4096, 'x') + "\n"},
  };
  // Three of these texts do contain Cleo's folder, so a lenient reader would start on Cleo;
  // starting on Anna shows that the file was refused.
  for (const auto& f : files) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // read.
    std::ofstream(keptFile(), std::ios::binary | std::ios::trunc) << f.text;
    EXPECT_EQ(readKeptCaller(keptFile()), "") << f.what;
    launch(history);
    EXPECT_EQ(chosen(), "Anna") << f.what;
  }
  // The well-formed file, for contrast.
  std::ofstream(keptFile(), std::ios::binary | std::ios::trunc) << "fakecall caller 1\n" + cleo + "\n";
  launch(history);
  EXPECT_EQ(chosen(), "Cleo");
}

TEST_F(KeptCallerTest, TheSettingCallerChoosesOverTheKeptOne) {
  launch(history).next();
  // Ben is the kept one by now, so Cleo can only come from the setting, which names the profile's
  // folder.
  launch(history, "cleo");
  EXPECT_EQ(chosen(), "Cleo");
}

TEST_F(KeptCallerTest, NothingIsKeptWhereTheCallListIsNot) {
  EXPECT_EQ(keptCallerPath(""), "");
  EXPECT_EQ(keptCallerPath("/x/state/calls.json"), "/x/state/caller.txt");
  // With the list switched off, next() still changes the caller; it just writes nothing.
  CallSession& s = launch("off");
  s.next();
  EXPECT_EQ(s.keptCallerFile(), "");
  EXPECT_EQ(s.keptCallerSaves(), 0u);
  EXPECT_FALSE(fs::exists(keptFile()));
  launch("off");
  EXPECT_EQ(chosen(), "Anna");
}

TEST_F(KeptCallerTest, AChoiceThatCannotBeKeptStaysChosenWithOneWarning) {
  fs::create_directories(keptFile() + ".tmp");  // a folder where the temporary file goes
  CallSession& s = launch(history);
  s.next();
  s.next();
  EXPECT_EQ(chosen(), "Cleo");
  EXPECT_EQ(s.keptCallerSaves(), 0u);
  // Both next() calls fail to save, yet the list must hold exactly one warning. The choice itself
  // lives in the session and does not depend on the write.
  EXPECT_EQ(world->warnings(),
            std::vector<std::string>{"the chosen caller is not kept: " + keptFile() + ".tmp: cannot be written"});
}

}  // namespace
}  // namespace fc::caller
