// `fakecall caller export`, `caller import` and `run --caller FILE.zip`, run as people run
// them: a hostile zip is refused whole with a message naming it and its entry, and leaves
// nothing in the content's callers; a caller goes out and comes back the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../caller/zip_maker.h"
#include "fakecall_process.h"

namespace fc {
namespace {

using ::testing::HasSubstr;
using namespace fc::testing;

// The caller in the source tree. The tests read her files but change copies, so that one test
// cannot spoil another.
const fs::path kEmma = fs::path(FAKECALL_SOURCE_CONTENT) / "callers" / "emma";

// Emma's files as zip entries, her caller.json as given.
std::vector<ZipEntry> emmaEntries(const std::string& profile) {
  // The order matters, as tests reach entries by index: 0 is caller.json, 1 photo.png, 2
  // video.webm and 3 ringtone.wav.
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
  // With an error code instead of exceptions, a folder that does not exist lists as "", the same
  // as an empty one.
  std::error_code ec;
  // Stepping with increment(ec) keeps the loop from throwing if the folder changes or vanishes
  // while a running child process works in it.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // A directory is read in no particular order, so without sorting the comparisons would depend on
  // the file system.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

struct HostileCase {
  const char* name;
  // Writes the case's zip to the given path. It runs inside the test, so nothing is built for
  // cases that are filtered out.
  std::function<void(const fs::path& zip)> make;
  const char* error;  // after "fakecall caller import: ZIP"
};
// GoogleTest finds this overload by the argument's type and uses it to show the parameter;
// otherwise it would dump the bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileZipTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileZipTest, IsRefusedWholeWithItsMessageAndLeavesNothingInTheCallers) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content";
  // The callers folder exists beforehand, so the empty listing at the end speaks of a real folder
  // and not of a missing one.
  fs::create_directories(content / "callers");
  const fs::path zip = dir / "team.zip";
  GetParam().make(zip);
  const Ended e = runFakecall({"caller", "import", zip.string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  // The whole of stderr is compared, so a second message or a stray warning fails the test too.
  EXPECT_EQ(e.err, "fakecall caller import: " + zip.string() + GetParam().error + "\n");
  EXPECT_EQ(e.out, "");
  // The listing includes names that start with a dot, so a hidden unfinished folder would show up
  // here as well.
  EXPECT_EQ(listing(content / "callers"), "");
}

// Adds one entry to an otherwise complete caller, so that the extra entry is the reason for the
// refusal.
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
                      // One step down and two up ends a level above the caller's folder, although
                      // the name starts harmlessly.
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
                      // The tab must appear in the message as the four characters \x09, not as a
                      // raw control character on the terminal.
                      withEntry(z, {"a\tb", "x"});
                    },
                    ": entry 'a\\x09b': holds a control character"},
        HostileCase{"SymbolicLink",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      // The mode's type bits make the entry a link, and a link's data in a zip is
                      // its target. The name is one caller.json does name, so the name alone
                      // cannot be what gets it refused.
                      entries[1] = {"photo.png", "/etc/passwd", S_IFLNK | 0777};
                      makeZip(z, entries);
                    },
                    ": entry 'photo.png': is a symbolic link"},
        HostileCase{"SpecialFile",
                    [](const fs::path& z) {
                      // S_IFIFO marks a named pipe; 0644 adds ordinary permissions.
                      withEntry(z, {"fifo", "", S_IFIFO | 0644});
                    },
                    ": entry 'fifo': is a special file, not a regular file"},
        HostileCase{"DuplicateName",
                    [](const fs::path& z) {
                      withEntry(z, {"photX.png", "x"});
                      // The entry goes in as photX.png and is renamed in the finished bytes. Both
                      // names are nine characters long, so the offsets stored in the zip still
                      // hold.
                      patchZip(z, "photX.png", "photo.png");
                    },
                    ": holds two entries of one name"},
        HostileCase{"FileAndFolderOfOneName",
                    [](const fs::path& z) {
                      // The slash at the end makes the entry a folder, and it would need the same
                      // place on disk as the file photo.png.
                      withEntry(z, {"photo.png/", ""});
                    },
                    ": entry 'photo.png/': is in the zip twice"},
        HostileCase{"EncryptedEntry",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      // Index 3 is ringtone.wav; the other entries stay unencrypted, so one such
                      // entry is enough for a refusal.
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
                      // The cap is 16 * 1024 * 1024 = 16777216 bytes, and this is one more. The
                      // picture's own bytes stay in front, and resize fills the rest with zeros.
                      entries[1].data.resize(16777217);
                      makeZip(z, entries);
                    },
                    ": entry 'photo.png': is larger than the cap of a picture (16777216 bytes)"},
        HostileCase{"DeclaredSizeLies",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      entries[1].data.resize(16777217);
                      makeZip(z, entries);
                      // The zip now claims 27165 bytes for a photo that unpacks to 16777217. The
                      // message is the same as for an honest size, so the cap has to hold for the
                      // bytes that really come out.
                      patchDeclaredSize(z, "photo.png", 27165);
                    },
                    ": entry 'photo.png': is larger than the cap of a picture (16777216 bytes)"},
        HostileCase{"TooManyEntries",
                    [](const fs::path& z) {
                      auto entries = emmaEntries(emmaProfile());
                      // Emma has 9 entries, so e9 to e613 add 605 and make 614, one above the
                      // limit. None of them is named by caller.json, yet the expected message is
                      // about the count, so the count has to be checked first.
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
                      // The name and size are fine here, so the entry checks let it through and
                      // the refusal comes from reading the profile.
                      entries[1].data = "not a picture";
                      makeZip(z, entries);
                    },
                    ": caller.json: photo: photo.png: not a readable image (a PNG or JPEG picture is expected)"},
        HostileCase{"NotAZip", [](const fs::path& z) { writeBytes(z, "just some text\n"); },
                    ": is not a zip file that can be read (Not a zip archive)"},
        HostileCase{"EmptyFile", [](const fs::path& z) { writeBytes(z, ""); }, ": is an empty file, not a zip file"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- hostile caller.json texts (tests/data/hostile_callers.json, shared with the page's tests)

struct HostileCaller {
  std::string name, callerJson;
  // A list of pairs rather than a map, so that the entries keep their order and go into the zip
  // that way.
  std::vector<std::pair<std::string, std::string>> entries;  // name in the zip, emma's file ("" a folder)
  std::string error;                                         // after the zip's name
};
void PrintTo(const HostileCaller& c, std::ostream* os) { *os << c.name; }

// Called while the parameterised tests are being registered, before the first one runs. A table
// that is missing or malformed throws there and does not show up as one failed test.
std::vector<HostileCaller> hostileCallers() {
  std::ifstream in(std::string(FAKECALL_TEST_DATA) + "/hostile_callers.json");
  // The ordered variant keeps the keys of "entries" as the file has them; the plain json type
  // would sort them by name.
  const auto table = nlohmann::ordered_json::parse(in);
  std::vector<HostileCaller> out;
  for (const auto& c : table.at("cases")) {
    HostileCaller h{c.at("name"), c.at("callerJson"), {}, c.at("error")};
    for (const auto& [entry, file] : c.at("entries").items()) h.entries.emplace_back(entry, file);
    out.push_back(std::move(h));
  }
  return out;
}

void hostileZip(const fs::path& zip, const HostileCaller& c) {
  std::vector<ZipEntry> entries{{"caller.json", c.callerJson}};
  // An empty file name stands for an entry without data, as a folder has; otherwise the entry gets
  // the real bytes of that file of Emma's, under the name the table gives.
  for (const auto& [entry, file] : c.entries) entries.push_back({entry, file.empty() ? "" : readBytes(kEmma / file)});
  makeZip(zip, entries);
}

class HostileCallerTest : public ::testing::TestWithParam<HostileCaller> {};

TEST_P(HostileCallerTest, IsRefusedAtOnceWithItsMessageAndLeavesNothing) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content", zip = dir / "hostile.zip";
  fs::create_directories(content / "callers");
  hostileZip(zip, GetParam());
  // Started as a process of its own, and not through runFakecall, so that the wait can be given a
  // time limit.
  FakecallProcess import({"caller", "import", zip.string(), content.string()}, dir.path());
  const Ended e = import.wait(std::chrono::seconds(20));  // a walk that never ends is killed
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + zip.string() + GetParam().error + "\n");
  EXPECT_EQ(listing(content / "callers"), "");
}

// The names in the table become test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileCallerTest, ::testing::ValuesIn(hostileCallers()),
                         [](const auto& p) { return p.param.name; });

TEST(CallerImport, ALeftoverFolderOfAKilledImportIsNamedAndKept) {
  const TempFolder dir{"fc-archive-run"};
  // The import unpacks into a hidden folder, a dot, the id and ".partial", so emma.zip meets
  // exactly this one.
  const fs::path content = dir / "content", partial = content / "callers" / ".emma.partial";
  makeZip(dir / "emma.zip", emmaEntries(emmaProfile()));
  // Stands in for what a killed import leaves: one file, half written.
  dir.write("content/callers/.emma.partial/photo.png", "half");
  const Ended e = runFakecall({"caller", "import", (dir / "emma.zip").string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + (dir / "emma.zip").string() +
                       ": the unfinished folder of an earlier import that was killed is in the way: " +
                       partial.string() + " (nothing was deleted; remove it and try again)\n");
  EXPECT_EQ(listing(partial), "photo.png");
  // The file must be neither deleted nor written over, since the message promises that nothing was
  // deleted.
  EXPECT_EQ(readBytes(partial / "photo.png"), "half");
  EXPECT_EQ(listing(content / "callers"), ".emma.partial");
  // Once it is removed, the same import goes through.
  fs::remove_all(partial);
  EXPECT_EQ(runFakecall({"caller", "import", (dir / "emma.zip").string(), content.string()}, dir.path()).exitCode, 0);
  // The unfinished folder's name is gone as well: a finished import shows the plain id and nothing
  // else.
  EXPECT_EQ(listing(content / "callers"), "emma");
}

// The id comes from the zip's name by the page's rule (accents folded, a dot or space a
// hyphen, lower case) and is the first one free: an existing caller is never replaced.
TEST(CallerImport, TheIdIsMadeFromTheFileNameAndAnExistingCallerIsNeverReplaced) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content";
  makeZip(dir / "emma.zip", emmaEntries(emmaProfile()));
  // A folder of that id is enough to take the name. Its odd content makes it easy to see at the
  // end that nobody touched it.
  dir.write("content/callers/emma/caller.json", "{}");
  struct Case {
    const char* zip;
    const char* id;
  };
  // The rows build on one another and have to run in this order: emma-3 is right only because the
  // row before it made emma-2.
  const Case cases[] = {
      {"emma.zip", "emma-2"},           // emma is there, and stays as it was
      {"emma.zip", "emma-3"},           // and so is emma-2 now
      {"Jürgen Müller.zip", "jurgen-muller"},
      {".hidden.zip", "hidden"},
      {"王芳.zip", "王芳"},
  };
  for (const Case& c : cases) {
    // emma.zip is already there and appears in two rows, and copy_file fails on an existing
    // target, so a zip is copied only when its name is new.
    if (!fs::exists(dir / c.zip)) fs::copy_file(dir / "emma.zip", dir / c.zip);
    const Ended e = runFakecall({"caller", "import", (dir / c.zip).string(), content.string()}, dir.path());
    EXPECT_EQ(e.exitCode, 0) << c.zip << ": " << e.err;
    const fs::path into = content / "callers" / c.id;
    EXPECT_EQ(e.out, (dir / c.zip).string() + ": caller imported into " + into.string() +
                         "; run it with: fakecall run --caller " + into.string() + "\n")
        << c.zip;
  }
  EXPECT_EQ(readBytes(content / "callers" / "emma" / "caller.json"), "{}");
  // Strings are compared as unsigned bytes, which puts the Chinese name after the ASCII ones.
  EXPECT_EQ(listing(content / "callers"), "emma emma-2 emma-3 hidden jurgen-muller 王芳");

  // Nothing is left in front of .zip to make an id from, unlike .hidden.zip above, which gives
  // "hidden".
  fs::copy_file(dir / "emma.zip", dir / ".zip");
  const Ended e = runFakecall({"caller", "import", (dir / ".zip").string(), content.string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "fakecall caller import: " + (dir / ".zip").string() +
                       ": the name of a caller archive ends in .zip (the caller's id is made from the name before it)\n");
  // Leaving out the zip is a usage error and gives 2, whereas a zip that is refused gives 1.
  EXPECT_EQ(runFakecall({"caller", "import"}, dir.path()).exitCode, 2);
}

TEST(CallerArchive, EmmaGoesOutAndComesBackTheSame) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path zip = dir / "emma.zip", content = dir / "content";
  // Given as an id and not as a path; the output below shows that it is resolved to the bundled
  // caller.
  Ended e = runFakecall({"caller", "export", "emma", zip.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  EXPECT_EQ(e.out, zip.string() + ": caller exported from " + kEmma.string() + "\n");
  EXPECT_EQ(listing(dir.path()), "child.stderr child.stdout emma.zip");  // no temporary file left beside it
  e = runFakecall({"caller", "import", zip.string(), content.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  const fs::path back = content / "callers" / "emma";
  EXPECT_EQ(e.out, zip.string() + ": caller imported into " + back.string() + "; run it with: fakecall run --caller " +
                       back.string() + "\n");
  // The names are compared first because the loop below visits only what came back and would not
  // notice a missing file.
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
  // Both names have to be looked up in the text: if photo.png were not in the profile, find would
  // return npos and replace would throw, so the test could not pass by accident.
  profile.replace(profile.find("photo.png"), 9, "nope.png");
  writeBytes(dir / "emma" / "caller.json", profile);
  // A folder of its own for the zip, because the child's captured output lands in the scratch
  // folder and would clutter the listing.
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const Ended e = runFakecall({"caller", "export", (dir / "emma").string(), (out / "emma.zip").string()}, dir.path());
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "error: " + (dir / "emma" / "caller.json").string() + ": photo: file 'nope.png' not found\n" +
                       "fakecall caller export: nothing was written to " + (out / "emma.zip").string() + "\n");
  EXPECT_EQ(listing(out), "");
  // Without a target file the command line is incomplete, which gives 2 and not 1.
  EXPECT_EQ(runFakecall({"caller", "export", "emma"}, dir.path()).exitCode, 2);
}

TEST(CallerImport, AStopWhileUnpackingLeavesNothingAndEndsWithTheSignal) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path content = dir / "content", zip = dir / "slow.zip";
  fs::create_directories(content / "callers");
  // 512 MiB of video to unpack: the signal comes while it is written.
  std::string profile = emmaProfile();
  auto entries = emmaEntries(profile);
  // Index 2 is the video. Its 536870912 bytes are zeros, which deflate to very little, so the zip
  // is quick to read and slow to unpack.
  entries[2].data.assign(std::size_t{512} << 20, '\0');
  makeZip(zip, entries);
  // Frees the 512 MiB in this process before the child starts.
  entries.clear();
  FakecallProcess import({"caller", "import", zip.string(), content.string()}, dir.path());
  const fs::path video = content / "callers" / ".slow.partial" / "video.webm";
  ASSERT_TRUE(import.waitUntil([&] {
    std::error_code ec;
    // On an error file_size returns the largest possible value, which is above 0, so the error
    // code has to be checked as well. Until the video exists the answer is therefore no.
    return fs::file_size(video, ec) > 0 && !ec;
  }));
  import.signal(SIGINT);
  const Ended e = import.wait();
  // 128 plus the signal's number, as a shell reports it: SIGINT is 2.
  EXPECT_EQ(e.exitCode, 130);
  EXPECT_EQ(e.err, "fakecall caller import: stopped by SIGINT; nothing was imported from " + zip.string() + "\n");
  EXPECT_EQ(listing(content / "callers"), "");
}

// The user's umask, for one test, restored after it.
class Umask {
 public:
  // umask sets the new mask and returns the previous one in the same call, so the old value is
  // caught without a separate read.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  // A copy would restore the mask a second time, possibly in the middle of another test.
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

struct ModeCase {
  const char* name;
  // Both are octal: the mask names the bits to take away, the mode those that remain.
  mode_t umask, mode;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ExportModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ExportModeTest, TheZipIsReadableAsTheUsersUmaskSays) {
  const TempFolder dir{"fc-archive-run"};
  const fs::path zip = dir / "emma.zip";
  // Declared after the scratch folder, so that folder is made under the normal mask, and the mask
  // is restored before the folder is destroyed. The child inherits it from this process.
  const Umask mask(GetParam().umask);
  const Ended e = runFakecall({"caller", "export", "emma", zip.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  struct stat st {};
  ASSERT_EQ(::stat(zip.c_str(), &st), 0);
  // 07777 drops the file type and keeps the permission bits. A new file starts from 0666, so the
  // mask 027 leaves 0640.
  EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Masks, ExportModeTest,
                         ::testing::Values(ModeCase{"Usual", 022, 0644}, ModeCase{"Group", 002, 0664},
                                           ModeCase{"NoOthers", 027, 0640}, ModeCase{"Private", 077, 0600}),
                         [](const auto& p) { return std::string(p.param.name); });

// The names of a zip's entries, in their order.
std::string zipNames(const fs::path& file) {
  int code = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &code);
  // An unreadable zip comes back as text, so the comparison in the test fails and prints the code.
  if (!z) return "(not a zip: " + std::to_string(code) + ")";
  std::string out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
    out += (out.empty() ? "" : " ") + std::string(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
  // Closes the archive without writing anything. The names belong to it, so they have been copied
  // into the string before this point.
  zip_discard(z);
  return out;
}

TEST(CallerExport, AFramesFolderGoesOutAsItsPicturesOnly) {
  const TempFolder dir{"fc-archive-run"};
  fs::copy(kEmma, dir / "emma");
  std::string profile = emmaProfile();
  // The 12 characters include the two quotes, so the whole value is swapped and the field names
  // beginning with "video" stay as they are.
  profile.replace(profile.find("\"video.webm\""), 12, "\"frames\"");
  writeBytes(dir / "emma" / "caller.json", profile);
  fs::remove(dir / "emma" / "video.webm");
  fs::create_directories(dir / "emma" / "frames");
  // Copied in reverse, so the sorted order expected in the zip does not come from the order in
  // which the files were made.
  for (const char* f : {"0002.png", "0001.png"}) fs::copy_file(kEmma / "photo.png", dir / "emma" / "frames" / f);
  // Three near misses: another type, .png that is not at the end, and .PNG in capitals. None of
  // them may reach the zip.
  for (const char* f : {"notes.txt", "0003.png.bak", "0004.PNG"}) writeBytes(dir / "emma" / "frames" / f, "x");
  const fs::path zip = dir / "emma.zip";
  const Ended e = runFakecall({"caller", "export", (dir / "emma").string(), zip.string()}, dir.path());
  ASSERT_EQ(e.exitCode, 0) << e.err;
  EXPECT_EQ(zipNames(zip),
            "caller.json photo.png frames/0001.png frames/0002.png ringtone.wav greeting.wav answer1.wav answer2.wav "
            "answer3.wav answer4.wav");
}

// A WAV file of `seconds` of 48 kHz stereo noise (which deflates slowly).
std::string noiseWav(std::uint32_t seconds) {
  // Two channels of two bytes make 4 bytes a frame: 540 s give 540 * 48000 * 4 = 103680000 bytes.
  // The size has to fit 32 bits, which it does up to 22369 seconds.
  const std::uint32_t data = seconds * 48000 * 4;
  std::string w = "RIFF";
  // Appends the lowest `bytes` bytes of v, low byte first, as WAV wants them: le(48000, 4) appends
  // 80 bb 00 00.
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) w += static_cast<char>((v >> (8 * k)) & 0xff);
  };
  // The RIFF size counts what follows it: 4 for "WAVE", 24 for the format chunk and 8 for the
  // header of the data chunk, 36 in all, plus the samples.
  le(36 + data, 4);
  w += "WAVEfmt ";
  // In order: the chunk's length, PCM, two channels, the sample rate, bytes per second (48000 *
  // 4), bytes per frame, bits per sample.
  le(16, 4), le(1, 2), le(2, 2), le(48000, 4), le(192000, 4), le(4, 2), le(16, 2);
  w += "data";
  le(data, 4);
  std::uint32_t x = 1;
  // Each step gives one stereo frame. Unsigned arithmetic wraps by definition, and the fixed start
  // value makes the file the same on every run.
  for (std::uint32_t i = 0; i < data / 4; ++i) le(x = x * 1664525u + 1013904223u, 4);
  return w;
}

TEST(CallerExport, AStopWhileTheZipIsWrittenLeavesNoZipAndEndsWithTheSignal) {
  const TempFolder dir{"fc-archive-run"};
  fs::copy(kEmma, dir / "emma");
  // The size is what gives the signal time to arrive while the zip is still being written.
  writeBytes(dir / "emma" / "ringtone.wav", noiseWav(540));  // 9 minutes, 104 MB
  const fs::path out = dir / "out", zip = out / "emma.zip";
  fs::create_directories(out);
  FakecallProcess exporting({"caller", "export", (dir / "emma").string(), zip.string()}, dir.path());
  ASSERT_TRUE(exporting.waitUntil([&] { return listing(out) != ""; }));  // its hidden file is there
  exporting.signal(SIGTERM);
  const Ended e = exporting.wait();
  // SIGTERM is 15, so 128 + 15.
  EXPECT_EQ(e.exitCode, 143);
  EXPECT_EQ(e.err, "fakecall caller export: stopped by SIGTERM; " + zip.string() + " was not written\n");
  EXPECT_EQ(listing(out), "");
}

// ---- run --caller FILE.zip

// Emma renamed, so that the log tells her from the bundled one.
void zaraZip(const fs::path& zip) {
  std::string profile = emmaProfile();
  // The quotes are part of the search, so the name's value is replaced and not some other word
  // that contains Emma.
  profile.replace(profile.find("\"Emma\""), 6, "\"Zara Zip\"");
  makeZip(zip, emmaEntries(profile));
}

// Runs with TMPDIR in the scratch folder, where the run's private folder is made.
class ZipRunTest : public ::testing::Test {
 protected:
  // The scratch folder is made before the constructor's body sets TMPDIR, so it does not depend on
  // the new value.
  ZipRunTest() : tmp_(dir_ / "tmp") {
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  ~ZipRunTest() override { ::unsetenv("TMPDIR"); }
  // Has to stay above tmp_: members are initialised in the order of their declaration, and tmp_ is
  // built from this path.
  const TempFolder dir_{"fc-archive-run"};
  fs::path tmp_;
};

TEST_F(ZipRunTest, ThePlayedCallerIsTheZipsAndItsFolderGoesWithTheRun) {
  zaraZip(dir_ / "zara.zip");
  // The script grants the permission, starts a call, accepts it and quits, so the run ends by
  // itself and the log holds both the incoming and the answered call.
  dir_.write("call.script", "at 1.0 permission grant\nat 1.5 tap \"Canvas/StartCall\"\n"
                            "at 2.5 tap \"Canvas/Incoming/Accept\"\nat 3.0 quit\n");
  const Ended e = runFakecall(
      {"run", "--headless", "--caller", (dir_ / "zara.zip").string(), "--script", (dir_ / "call.script").string()},
      dir_.path());
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.err, HasSubstr("] incoming call from Zara Zip\n"));
  EXPECT_THAT(e.err, HasSubstr("] call answered: Zara Zip\n"));
  // The run unpacks under TMPDIR, so an empty folder shows that its private copy has been removed.
  EXPECT_EQ(listing(tmp_), "");
}

TEST_F(ZipRunTest, AHostileZipStopsTheRunBeforeItStarts) {
  withEntry(dir_ / "bad.zip", {"../x", "x"});
  const Ended e =
      runFakecall({"run", "--headless", "--frames", "30", "--caller", (dir_ / "bad.zip").string()}, dir_.path());
  EXPECT_EQ(e.exitCode, 1);
  const std::string zip = (dir_ / "bad.zip").string();
  // The path appears twice: first as the option's value, then at the head of the archive's own
  // message.
  EXPECT_EQ(e.err, "error: --caller '" + zip + "': " + zip + ": entry '../x': leads out of the caller's folder\n");
  EXPECT_EQ(listing(tmp_), "");
}

TEST_F(ZipRunTest, AnAbsolutePathInCallerJsonIsRefusedAtOnce) {
  std::string profile = emmaProfile();
  profile.replace(profile.find("\"photo.png\""), 11, "\"/etc/passwd\"");
  auto entries = emmaEntries(profile);
  // With the profile changed, photo.png would be a file caller.json does not name, and the zip
  // would be refused for that instead of for the absolute path.
  entries.erase(entries.begin() + 1);  // no photo.png
  makeZip(dir_ / "abs.zip", entries);
  const std::string zip = (dir_ / "abs.zip").string();
  FakecallProcess run({"run", "--headless", "--frames", "30", "--caller", zip}, dir_.path());
  // The limit turns a run that hangs on such a path into a failure and not a stuck test.
  const Ended e = run.wait(std::chrono::seconds(20));
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.err, "error: --caller '" + zip + "': " + zip +
                       ": caller.json: photo: '/etc/passwd' must be a file name inside the profile folder\n");
  EXPECT_EQ(listing(tmp_), "");
}

struct SignalCase {
  const char* name;
  int signal, exitCode;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter comes from the interface class;
// TestWithParam would bring in a second Test base.
class ZipRunUnpackStopTest : public ZipRunTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ZipRunUnpackStopTest, AStopWhileUnpackingEndsWithTheSignalAndLeavesNothing) {
  // 512 MiB of video to unpack: the signal comes while it is written.
  auto entries = emmaEntries(emmaProfile());
  // Index 2 is the video, as in the import test.
  entries[2].data.assign(std::size_t{512} << 20, '\0');
  makeZip(dir_ / "big.zip", entries);
  entries.clear();
  const std::string zip = (dir_ / "big.zip").string();
  FakecallProcess run({"run", "--headless", "--frames", "30", "--caller", zip}, dir_.path());
  ASSERT_TRUE(run.waitUntil([&] {
    std::error_code ec;
    // The name of the run's private folder is not known here, so each folder under TMPDIR is
    // tried. The caller's folder inside it is named after big.zip.
    for (fs::directory_iterator it(tmp_, ec), end; !ec && it != end; it.increment(ec))
      if (fs::file_size(it->path() / "big" / "video.webm", ec) > 0 && !ec) return true;
    return false;
  }));
  run.signal(GetParam().signal);
  const Ended e = run.wait();
  EXPECT_EQ(e.exitCode, GetParam().exitCode);
  EXPECT_EQ(e.err, std::string("fakecall run: stopped by ") + GetParam().name + " while unpacking " + zip + "\n");
  EXPECT_EQ(listing(tmp_), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ZipRunUnpackStopTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, 143}, SignalCase{"SIGINT", SIGINT, 130}),
                         [](const auto& p) { return std::string(p.param.name); });

struct StopCase {
  const char* name;
  std::vector<int> signals;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ZipRunStopTest : public ZipRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ZipRunStopTest, TheRunsFolderIsRemovedHoweverTheRunEnds) {
  zaraZip(dir_ / "zara.zip");
  // Far more frames than the test could wait for, so the run ends through the signal and not by
  // itself.
  FakecallProcess run({"run", "--headless", "--frames", "100000000", "--caller", (dir_ / "zara.zip").string()},
                      dir_.path());
  // The run is playing once its log has its first frame.
  ASSERT_TRUE(
      run.waitUntil([&] { return readFile(dir_ / "child.stderr").find("] ads: initialize()") != std::string::npos; }));
  // Shows that the folder is there while the run plays; without this the empty listing at the end
  // would prove nothing.
  EXPECT_NE(listing(tmp_), "");
  for (int sig : GetParam().signals) run.signal(sig);
  // The exit code is left unchecked here because it depends on the signal; what matters is the
  // folder.
  run.wait();
  // A signal the run does not handle (SIGHUP) or a kill leaves the removal to the helper
  // process: it may take a moment.
  for (int i = 0; i < 2000 && listing(tmp_) != ""; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop above stops after 2000 waits of a millisecond at the latest, so a folder that is
  // never removed fails here and does not hang the test.
  EXPECT_EQ(listing(tmp_), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, ZipRunStopTest,
                         ::testing::Values(StopCase{"OneSignal", {SIGTERM}}, StopCase{"HungUp", {SIGHUP}},
                                           StopCase{"Killed", {SIGKILL}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fc
