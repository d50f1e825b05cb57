// `fakecall caller export`, `caller import` and `run --caller FILE.zip`, run as people run
// them: a hostile zip is refused whole with a message naming it and its entry, and leaves
// nothing in the content's callers; a caller goes out and comes back the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../caller/zip_maker.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using namespace fc::testing;

const fs::path kEmma = fs::path(FAKECALL_SOURCE_CONTENT) / "callers" / "emma";

// Emma's files as zip entries, her caller.json as given.
std::vector<ZipEntry> emmaEntries(const std::string& profile) {
  std::vector<ZipEntry> out{{"caller.json", profile}};
  for (const char* f : {"photo.png", "video.webm", "ringtone.wav", "greeting.wav", "answer1.wav", "answer2.wav",
                        "answer3.wav", "answer4.wav"})
    out.push_back({f, readBytes(kEmma / f)});
  return out;
}

std::string emmaProfile() { return readBytes(kEmma / "caller.json"); }

// The names in a folder, sorted ("" for none).
std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

struct HostileCase {
  const char* name;
  std::function<void(const fs::path& zip)> make;
  const char* error;  // after "fakecall caller import: ZIP"
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileZipTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileZipTest, IsRefusedWholeWithItsMessageAndLeavesNothingInTheCallers) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content";
  fs::create_directories(content / "callers");
  const fs::path zip = dir / "team.zip";
  GetParam().make(zip);
  const Ended e = runFakecall({"caller", "import", zip.string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + zip.string() + GetParam().error + "\n");
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(listing(content / "callers"), "");
}

void withEntry(const fs::path& zip, ZipEntry extra) {
  auto entries = emmaEntries(emmaProfile());
  entries.push_back(std::move(extra));
  makeZip(zip, entries);
}

INSTANTIATE_TEST_SUITE_P(
    Zips, HostileZipTest,
    ::testing::Values(
        HostileCase{"PathOut",
                    [](const fs::path& z) {
                      withEntry(z, {"../x", "x"});
                    },
                    ": entry '../x': leads out of the caller's folder"},
        HostileCase{"PathOutInTheMiddle",
                    [](const fs::path& z) {
                      withEntry(z, {"frames/../../x", "x"});
                    },
                    ": entry 'frames/../../x': leads out of the caller's folder"},
        HostileCase{"AbsolutePath",
                    [](const fs::path& z) {
                      withEntry(z, {"/tmp/x", "x"});
                    },
                    ": entry '/tmp/x': is an absolute path"},
        HostileCase{"Backslash",
                    [](const fs::path& z) {
                      withEntry(z, {"..\\x", "x"});
                    },
                    ": entry '..\\x': holds a backslash"},
        HostileCase{"ControlCharacter",
                    [](const fs::path& z) {
                      withEntry(z, {"a\tb", "x"});
                    },
                    ": entry 'a\\x09b': holds a control character"},
        HostileCase{"SymbolicLink",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[1] = {"photo.png", "/etc/passwd", S_IFLNK | 0777};
                      makeZip(z, entries);
                    },
                    ": entry 'photo.png': is a symbolic link"},
        HostileCase{"SpecialFile",
                    [](const fs::path& z) {
                      withEntry(z, {"fifo", "", S_IFIFO | 0644});
                    },
                    ": entry 'fifo': is a special file, not a regular file"},
        HostileCase{"DuplicateName",
                    [](const fs::path& z) {
                      withEntry(z, {"photX.png", "x"});
                      patchZip(z, "photX.png", "photo.png");
                    },
                    ": holds two entries of one name"},
        HostileCase{"FileAndFolderOfOneName",
                    [](const fs::path& z) {
                      withEntry(z, {"photo.png/", ""});
                    },
                    ": entry 'photo.png/': is in the zip twice"},
        HostileCase{"EncryptedEntry",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[3].password = "secret";
                      makeZip(z, entries);
                    },
                    ": entry 'ringtone.wav': is encrypted"},
        HostileCase{"NotNamedByCallerJson",
                    [](const fs::path& z) {
                      withEntry(z, {"notes.txt", "x"});
                    },
                    ": entry 'notes.txt': is not a file caller.json names"},
        HostileCase{"PhotoOneByteOverItsCap",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[1].data.resize(16777217);
                      makeZip(z, entries);
                    },
                    ": entry 'photo.png': is larger than the cap of a picture (16777216 bytes)"},
        HostileCase{"DeclaredSizeLies",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[1].data.resize(16777217);
                      makeZip(z, entries);
                      patchDeclaredSize(z, "photo.png", 27165);
                    },
                    ": entry 'photo.png': is larger than the cap of a picture (16777216 bytes)"},
        HostileCase{"TooManyEntries",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      for (int i = entries.size(); i < 614; ++i) entries.push_back({"e" + std::to_string(i), ""});
                      makeZip(z, entries);
                    },
                    ": holds 614 entries; at most 613"},
        HostileCase{"NoCallerJson",
                    [](const fs::path& z) {
                      makeZip(z, {{"photo.png", "x"}});
                    },
                    ": holds no caller.json at its root"},
        HostileCase{"CallerJsonFromANewerVersion",
                    [](const fs::path& z) { makeZip(z, emmaEntries("{\"version\": 2," + emmaProfile().substr(1))); },
                    ": caller.json: version: unknown field (known: name, label, photo, video, videoFps, videoSound, ringtone, greeting, "
                    "greetingSpeak, ringFor, messages, note, listen, turnPause, fillers, goodbye)"},
        HostileCase{
            "BrokenCallerJson", [](const fs::path& z) { makeZip(z, emmaEntries("{\"name\": \"Emma\",")); },
            ": caller.json: line 1, column 17: syntax error while parsing object key - unexpected end of input; "
            "expected string literal"},
        HostileCase{"UndecodablePhoto",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[1].data = "not a picture";
                      makeZip(z, entries);
                    },
                    ": caller.json: photo: photo.png: not a readable image (a PNG or JPEG picture is expected)"},
        HostileCase{"NotAZip", [](const fs::path& z) { writeBytes(z, "just some text\n"); },
                    ": is not a zip file that can be read (Not a zip archive)"},
        HostileCase{"EmptyFile", [](const fs::path& z) { writeBytes(z, ""); }, ": is an empty file, not a zip file"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CallerImport, TheIdIsTheFileNameWithoutZipAndAnExistingCallerIsNeverReplaced) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content";
  makeZip(dir / "emma.zip", emmaEntries(emmaProfile()));
  dir.write("content/callers/emma/caller.json", "{}");
  Ended e = runFakecall({"caller", "import", (dir / "emma.zip").string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + (dir / "emma.zip").string() + ": a caller 'emma' is already there (" +
                       (content / "callers" / "emma").string() + "); nothing was replaced\n");
  EXPECT_EQ(readBytes(content / "callers" / "emma" / "caller.json"), "{}");
  EXPECT_EQ(listing(content / "callers"), "emma");

  fs::copy_file(dir / "emma.zip", dir / ".hidden.zip");
  e = runFakecall({"caller", "import", (dir / ".hidden.zip").string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + (dir / ".hidden.zip").string() +
                       ": the caller's id is the file name without .zip, and the folder name '.hidden' starts with "
                       "'.'; such folders are skipped as hidden\n");
  EXPECT_EQ(runFakecall({"caller", "import"}, dir.path()).exitCode, 2);
  EXPECT_EQ(listing(content / "callers"), "emma");
}

TEST(CallerArchive, EmmaGoesOutAndComesBackTheSame) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path zip = dir / "emma.zip", content = dir / "content";
  Ended e = runFakecall({"caller", "export", "emma", zip.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  EXPECT_EQ(e.out, zip.string() + ": caller exported from " + kEmma.string() + "\n");
  EXPECT_EQ(listing(dir.path()), "child.stderr child.stdout emma.zip");  // no temporary file left beside it
  e = runFakecall({"caller", "import", zip.string(), content.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  const fs::path back = content / "callers" / "emma";
  EXPECT_EQ(e.out, zip.string() + ": caller imported into " + back.string() + "; run it with: fakecall run --caller " +
                       back.string() + "\n");
  EXPECT_EQ(listing(back),
            "answer1.wav answer2.wav answer3.wav answer4.wav caller.json greeting.wav photo.png "
            "ringtone.wav video.webm");
  for (const auto& f : fs::directory_iterator(back))
    EXPECT_EQ(readBytes(f.path()), readBytes(kEmma / f.path().filename())) << f.path();
  EXPECT_EQ(listing(content / "callers"), "emma");
}

TEST(CallerExport, ABrokenProfileIsRefusedWithItsErrorsAndNothingIsWritten) {
  const TempFolder dir{"fc-archive-run"};
  fs::copy(kEmma, dir / "emma");
  std::string profile = emmaProfile();
  profile.replace(profile.find("photo.png"), 9, "nope.png");
  writeBytes(dir / "emma" / "caller.json", profile);
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const Ended e = runFakecall({"caller", "export", (dir / "emma").string(), (out / "emma.zip").string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "error: " + (dir / "emma" / "caller.json").string() + ": photo: file 'nope.png' not found\n" +
                       "fakecall caller export: nothing was written to " + (out / "emma.zip").string() + "\n");
  EXPECT_EQ(listing(out), "");
  EXPECT_EQ(runFakecall({"caller", "export", "emma"}, dir.path()).exitCode, 2);
}

TEST(CallerImport, AStopWhileUnpackingLeavesNothingAndEndsWithTheSignal) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content", zip = dir / "slow.zip";
  fs::create_directories(content / "callers");
  // 512 MiB of video to unpack: the signal comes while it is written.
  std::string profile = emmaProfile();
  auto entries = emmaEntries(profile);
  entries[2].data.assign(std::size_t{512} << 20, '\0');
  makeZip(zip, entries);
  entries.clear();
  FakecallProcess import({"caller", "import", zip.string(), content.string()}, dir.path());
  const fs::path video = content / "callers" / ".slow.partial" / "video.webm";
  ASSERT_TRUE(import.waitUntil([&] {
    std::error_code ec;
    return fs::file_size(video, ec) > 0 && !ec;
  }));
  import.signal(SIGINT);
  const Ended e = import.wait();
  EXPECT_EQ(e.exitCode, 130);
  EXPECT_EQ(e.err, "fakecall caller import: stopped by SIGINT; nothing was imported from " + zip.string() + "\n");
  EXPECT_EQ(listing(content / "callers"), "");
}

// A WAV file of `seconds` of 48 kHz stereo noise (which deflates slowly).
std::string noiseWav(std::uint32_t seconds) {
  const std::uint32_t data = seconds * 48000 * 4;
  std::string w = "RIFF";
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) w += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  le(36 + data, 4);
  w += "WAVEfmt ";
  le(16, 4), le(1, 2), le(2, 2), le(48000, 4), le(192000, 4), le(4, 2), le(16, 2);
  w += "data";
  le(data, 4);
  std::uint32_t x = 1;
  for (std::uint32_t i = 0; i < data / 4; ++i) le(x = x * 1664525u + 1013904223u, 4);
  return w;
}

TEST(CallerExport, AStopWhileTheZipIsWrittenLeavesNoZipAndEndsWithTheSignal) {
  const TempFolder dir{"fc-archive-run"};
  fs::copy(kEmma, dir / "emma");
  writeBytes(dir / "emma" / "ringtone.wav", noiseWav(540));  // 9 minutes, 104 MB
  const fs::path out = dir / "out", zip = out / "emma.zip";
  fs::create_directories(out);
  FakecallProcess exporting({"caller", "export", (dir / "emma").string(), zip.string()}, dir.path());
  ASSERT_TRUE(exporting.waitUntil([&] { return listing(out) != ""; }));  // its hidden file is there
  exporting.signal(SIGTERM);
  const Ended e = exporting.wait();
  EXPECT_EQ(e.exitCode, 143);
  EXPECT_EQ(e.err, "fakecall caller export: stopped by SIGTERM; " + zip.string() + " was not written\n");
  EXPECT_EQ(listing(out), "");
}

// ---- run --caller FILE.zip

// Emma renamed, so that the log tells her from the bundled one.
void zaraZip(const fs::path& zip) {
  std::string profile = emmaProfile();
  profile.replace(profile.find("\"Emma\""), 6, "\"Zara Zip\"");
  makeZip(zip, emmaEntries(profile));
}

// Runs with TMPDIR in the scratch folder, where the run's private folder is made.
class ZipRunTest : public ::testing::Test {
 protected:
  ZipRunTest() : tmp_(dir_ / "tmp") {
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  ~ZipRunTest() override { ::unsetenv("TMPDIR"); }
  const TempFolder dir_{"fc-archive-run"};
  fs::path tmp_;
};

TEST_F(ZipRunTest, ThePlayedCallerIsTheZipsAndItsFolderGoesWithTheRun) {
  zaraZip(dir_ / "zara.zip");
  dir_.write("call.script", "at 1.0 permission grant\nat 1.5 tap \"Canvas/StartCall\"\n"
                            "at 2.5 tap \"Canvas/Incoming/Accept\"\nat 3.0 quit\n");
  const Ended e = runFakecall(
      {"run", "--headless", "--caller", (dir_ / "zara.zip").string(), "--script", (dir_ / "call.script").string()},
      dir_.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.err, HasSubstr("] incoming call from Zara Zip\n"));
  EXPECT_THAT(e.err, HasSubstr("] call answered: Zara Zip\n"));
  EXPECT_EQ(listing(tmp_), "");
}

TEST_F(ZipRunTest, AHostileZipStopsTheRunBeforeItStarts) {
  withEntry(dir_ / "bad.zip", {"../x", "x"});
  const Ended e =
      runFakecall({"run", "--headless", "--frames", "30", "--caller", (dir_ / "bad.zip").string()}, dir_.path());
  EXPECT_EQ(e.exitCode, 1);
  const std::string zip = (dir_ / "bad.zip").string();
  EXPECT_EQ(e.err, "error: --caller '" + zip + "': " + zip + ": entry '../x': leads out of the caller's folder\n");
  EXPECT_EQ(listing(tmp_), "");
}

struct StopCase {
  const char* name;
  std::vector<int> signals;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ZipRunStopTest : public ZipRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ZipRunStopTest, TheRunsFolderIsRemovedHoweverTheRunEnds) {
  zaraZip(dir_ / "zara.zip");
  FakecallProcess run({"run", "--headless", "--frames", "100000000", "--caller", (dir_ / "zara.zip").string()},
                      dir_.path());
  // The run is playing once its log has its first frame.
  ASSERT_TRUE(
      run.waitUntil([&] { return readFile(dir_ / "child.stderr").find("] ads: initialize()") != std::string::npos; }));
  EXPECT_NE(listing(tmp_), "");
  for (int sig : GetParam().signals) run.signal(sig);
  run.wait();
  // A signal the run does not handle (SIGHUP) or a kill leaves the removal to the helper
  // process: it may take a moment.
  for (int i = 0; i < 2000 && listing(tmp_) != ""; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(listing(tmp_), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, ZipRunStopTest,
                         ::testing::Values(StopCase{"OneSignal", {SIGTERM}}, StopCase{"HungUp", {SIGHUP}},
                                           StopCase{"Killed", {SIGKILL}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
