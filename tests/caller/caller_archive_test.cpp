// A caller archive's reader: the caps of each entry, of the entries and of their bytes
// together, exactly at each cap and one over, counted as the bytes come out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "caller/archive.h"
#include "support/temp_folder.h"
#include "zip_maker.h"

namespace fc {
namespace {

namespace fs = std::filesystem;
using testing::makeZip;
using testing::ZipEntry;

// A folder of its own for each test: the zip and the folder it is extracted into.
class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() { fs::create_directories(into()); }
  fs::path zip() const { return root_ / "t.zip"; }
  fs::path into() const { return root_ / "into"; }
  // Extracts zip() into into(); "" when it is taken, else the error.
  std::string extract(const caller::ArchiveCaps& caps = {}) {
    std::string error;
    return caller::extractArchive(zip().string(), "t.zip", into().string(), error, nullptr, caps) ? "" : error;
  }

  const testing::TempFolder root_{"fc-archive"};
};

const std::string kProfile =
    R"({"name": "T", "photo": "photo.png", "video": "frames/", "ringtone": "ring.wav", "greeting": "hi.wav",)"
    R"( "messages": [{"ask": "a", "answer": "b", "voice": "v1.wav"}, {"ask": "a", "answer": "b", "voice": "v2.wav"}]})";

ZipEntry entry(const std::string& name, std::size_t bytes) { return {name, std::string(bytes, '\0')}; }

// The entry's bytes are made in the test, not in the table: the table lives for the whole
// program.
struct CapCase {
  const char* name;
  const char* entry;  // beside caller.json (kProfile) and the frames folder's entry
  std::size_t bytes;
  const char* error;  // "" when taken
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class EntryCapTest : public ArchiveTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(EntryCapTest, AnEntryIsTakenUpToItsCapAndRefusedOneByteOver) {
  makeZip(zip(), {{"caller.json", kProfile}, {"frames/", ""}, entry(GetParam().entry, GetParam().bytes)});
  EXPECT_EQ(extract(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, EntryCapTest,
    ::testing::Values(CapCase{"PhotoAtItsCap", "photo.png", 16777216, ""},
                      CapCase{"PhotoOneOver", "photo.png", 16777217,
                              "t.zip: entry 'photo.png': is larger than the cap of a picture (16777216 bytes)"},
                      CapCase{"FrameAtItsCap", "frames/0001.png", 16777216, ""},
                      CapCase{"FrameOneOver", "frames/0001.png", 16777217,
                              "t.zip: entry 'frames/0001.png': is larger than the cap of a picture (16777216 bytes)"},
                      CapCase{"SoundAtItsCap", "v2.wav", 134217728, ""},
                      CapCase{"SoundOneOver", "ring.wav", 134217729,
                              "t.zip: entry 'ring.wav': is larger than the cap of a sound (134217728 bytes)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ArchiveTest, CallerJsonIsTakenUpToOneMebibyteAndRefusedOneByteOver) {
  // Valid JSON of exactly 1 MiB: the profile with a long text in an unknown field.
  const std::string head = R"({"name": "T", "photo": "photo.png", "pad": ")", tail = "\"}";
  const std::string atCap = head + std::string(1048576 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(atCap.size(), 1048576u);
  makeZip(zip(), {{"caller.json", atCap}});
  EXPECT_EQ(extract(), "");
  EXPECT_EQ(fs::file_size(into() / "caller.json"), 1048576u);
  fs::remove_all(into());
  fs::create_directories(into());
  makeZip(zip(), {{"caller.json", head + std::string(1048577 - head.size() - tail.size(), 'x') + tail}});
  EXPECT_EQ(extract(), "t.zip: entry 'caller.json': is larger than the cap of caller.json (1048576 bytes)");
}

TEST_F(ArchiveTest, ASizeThatLiesIsCaughtAsTheBytesComeOut) {
  // 16 MiB + 1 of zeros that the headers say are 100 bytes: a zip bomb by its ratio (1:1000).
  makeZip(zip(), {{"caller.json", kProfile}, entry("photo.png", 16777217)});
  testing::patchDeclaredSize(zip(), "photo.png", 100);
  EXPECT_EQ(extract(), "t.zip: entry 'photo.png': is larger than the cap of a picture (16777216 bytes)");
  // Never more than the cap came out.
  EXPECT_LE(fs::file_size(into() / "photo.png"), 16777216u);
}

// caller.json, the photo, the ringtone, the greeting, 8 voices, the frames folder and `frames`
// frames.
std::vector<ZipEntry> fullProfile(std::size_t frames) {
  std::string voices;
  for (int i = 1; i <= 8; ++i)
    voices +=
        std::string(i > 1 ? ", " : "") + R"({"ask": "a", "answer": "b", "voice": "v)" + std::to_string(i) + R"(.wav"})";
  std::vector<ZipEntry> e{{"caller.json", R"({"name": "T", "photo": "p.png", "video": "frames", "ringtone": "r.wav", )"
                                          R"("greeting": "g.wav", "messages": [)" +
                                              voices + "]}"},
                          {"p.png", "p"},
                          {"r.wav", "r"},
                          {"g.wav", "g"},
                          {"frames/", ""}};
  for (int i = 1; i <= 8; ++i) e.push_back({"v" + std::to_string(i) + ".wav", "v"});
  for (std::size_t i = 1; i <= frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%04zu.png", i);
    e.push_back({name, "f"});
  }
  return e;
}

TEST_F(ArchiveTest, AWholeProfileOf613EntriesIsTakenAndOneEntryMoreIsRefusedBeforeAnyIsRead) {
  makeZip(zip(), fullProfile(600));
  EXPECT_EQ(extract(), "");
  EXPECT_TRUE(fs::is_regular_file(into() / "frames" / "0600.png"));
  fs::remove_all(into());
  fs::create_directories(into());
  makeZip(zip(), fullProfile(601));
  EXPECT_EQ(extract(), "t.zip: holds 614 entries; at most 613");
  EXPECT_TRUE(fs::is_empty(into()));
}

TEST_F(ArchiveTest, TheFramesFolderHoldsAtMost600Frames) {
  auto entries = fullProfile(601);
  entries.erase(entries.begin() + 1, entries.begin() + 13);  // room: no photo, sounds or folder entry
  makeZip(zip(), entries);
  EXPECT_EQ(extract(), "t.zip: entry 'frames/0601.png': is one frame more than the cap of 600 frames");
}

TEST_F(ArchiveTest, TheEntriesTogetherAreCappedAsTheyAreWritten) {
  // caller.json (kProfile) and two files of 500 bytes, under a cap of all of them with one byte spare and short.
  makeZip(zip(), {{"caller.json", kProfile}, entry("photo.png", 500), entry("hi.wav", 500)});
  EXPECT_EQ(extract({613, kProfile.size() + 1000}), "");
  fs::remove_all(into());
  fs::create_directories(into());
  EXPECT_EQ(extract({613, kProfile.size() + 999}), "t.zip: entry 'hi.wav': takes the entries past the cap of " +
                                                       std::to_string(kProfile.size() + 999) + " bytes together");
}

TEST_F(ArchiveTest, TheDeclaredSizesTogetherAreCappedBeforeAnythingIsWritten) {
  // As above, by the sizes the headers declare: exactly at the cap taken, one byte over
  // refused with the folder left empty.
  makeZip(zip(), {{"caller.json", kProfile}, entry("photo.png", 500), entry("hi.wav", 500)});
  EXPECT_EQ(extract({613, kProfile.size() + 1000}), "");
  fs::remove_all(into());
  fs::create_directories(into());
  EXPECT_EQ(extract({613, kProfile.size() + 999}), "t.zip: entry 'hi.wav': takes the entries past the cap of " +
                                                       std::to_string(kProfile.size() + 999) + " bytes together");
  EXPECT_TRUE(fs::is_empty(into()));
}

TEST_F(ArchiveTest, SizesThatLieAreStillCappedTogetherAsTheBytesComeOut) {
  // Two files of 500 bytes whose headers say 100 each: only the bytes written can tell.
  makeZip(zip(), {{"caller.json", kProfile}, entry("photo.png", 500), entry("hi.wav", 500)});
  testing::patchDeclaredSize(zip(), "photo.png", 100);
  testing::patchDeclaredSize(zip(), "hi.wav", 100);
  EXPECT_EQ(extract({613, kProfile.size() + 999}), "t.zip: entry 'hi.wav': takes the entries past the cap of " +
                                                       std::to_string(kProfile.size() + 999) + " bytes together");
}

// A zip of a few kilobytes whose headers declare more than a caller holds; `sizes` are the
// declared ones, by entry name.
struct BombCase {
  const char* name;
  std::vector<std::pair<const char*, std::uint32_t>> sizes;
  const char* error;
};
void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class DeclaredBombTest : public ArchiveTest, public ::testing::WithParamInterface<BombCase> {};

TEST_P(DeclaredBombTest, IsRefusedFromItsHeadersAtOnceWithNothingWritten) {
  const std::string profile =
      R"({"name": "T", "photo": "photo.png", "video": "video.webm", "messages": [)"
      R"({"ask": "a", "answer": "b", "voice": "v1.wav"}, {"ask": "a", "answer": "b", "voice": "v2.wav"}, )"
      R"({"ask": "a", "answer": "b", "voice": "v3.wav"}, {"ask": "a", "answer": "b", "voice": "v4.wav"}]})";
  makeZip(zip(), {{"caller.json", profile},
                  entry("photo.png", 1000),
                  entry("video.webm", 1000),
                  entry("v1.wav", 1000),
                  entry("v2.wav", 1000),
                  entry("v3.wav", 1000),
                  entry("v4.wav", 1000)});
  for (const auto& [name, size] : GetParam().sizes) testing::patchDeclaredSize(zip(), name, size);
  ASSERT_LT(fs::file_size(zip()), 8192u);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(extract(), GetParam().error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(seconds, 0.5);
  EXPECT_TRUE(fs::is_empty(into()));
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, DeclaredBombTest,
    ::testing::Values(
        // A video at its cap of 2 GiB and four sounds at theirs of 128 MiB: with the photo,
        // past the 2.5 GiB of all entries.
        BombCase{"AllAtTheirCapsTogetherOver",
                 {{"video.webm", 2147483648u},
                  {"v1.wav", 134217728u},
                  {"v2.wav", 134217728u},
                  {"v3.wav", 134217728u},
                  {"v4.wav", 134217728u}},
                 "t.zip: entry 'v4.wav': takes the entries past the cap of 2684354560 bytes together"},
        BombCase{"OneVideoOverItsCap",
                 {{"video.webm", 2147483649u}},
                 "t.zip: entry 'video.webm': is larger than the cap of a video (2147483648 bytes)"},
        BombCase{"TheLastEntryOverItsCap",
                 {{"v4.wav", 134217729u}},
                 "t.zip: entry 'v4.wav': is larger than the cap of a sound (134217728 bytes)"},
        BombCase{"OneEntryOverTheWhole",
                 {{"v1.wav", 4000000000u}},
                 "t.zip: entry 'v1.wav': takes the entries past the cap of 2684354560 bytes together"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ArchiveTest, AnEntryOnADriveIsRefused) {
  for (const char* name : {"C:/photo.png", "c:photo.png", "Z:/a/b.png"}) {
    makeZip(zip(), {{"caller.json", std::string(R"({"name": "T", "photo": ")") + name + "\"}"}, entry(name, 10)});
    EXPECT_EQ(extract(), std::string("t.zip: entry '") + name + "': is an absolute path (it starts with the drive '" +
                             std::string(name, 2) + "')");
    EXPECT_TRUE(fs::is_empty(into())) << name;
  }
  // A colon further on is a plain name.
  makeZip(zip(), {{"caller.json", R"({"name": "T", "photo": "ab:c.png"})"}, entry("ab:c.png", 10)});
  EXPECT_EQ(extract(), "");
}

struct RootCase {
  const char* name;
  const char* profile;
};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class AbsoluteNameTest : public ArchiveTest, public ::testing::WithParamInterface<RootCase> {};

// An absolute name gives no entry a role (none can have such a name): the zip's files are
// taken or refused as for any other name, and the walk over the name ends.
TEST_P(AbsoluteNameTest, NamesNoEntry) {
  makeZip(zip(), {{"caller.json", GetParam().profile}, entry("photo.png", 10)});
  EXPECT_EQ(extract(), "t.zip: entry 'photo.png': is not a file caller.json names");
  EXPECT_TRUE(fs::is_empty(into()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, AbsoluteNameTest,
    ::testing::Values(RootCase{"Photo", R"({"photo": "/etc/passwd"})"}, RootCase{"Root", R"({"photo": "/"})"},
                      RootCase{"TwoSlashes", R"({"photo": "//x/y"})"}, RootCase{"VideoFolder", R"({"video": "/"})"},
                      RootCase{"VideoFolderDeep", R"({"video": "/a/b/"})"},
                      RootCase{"Voice", R"({"messages": [{"voice": "/a/b.wav"}]})"},
                      RootCase{"Out", R"({"photo": "../photo.png"})"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ArchiveTest, TheEntriesOfAFolderComeOutInTheirFolders) {
  makeZip(zip(), {{"caller.json", R"({"name": "T", "photo": "media/pics/p.png", "messages": []})"},
                  {"media/", ""},
                  {"media/pics/", ""},
                  {"media/pics/p.png", "png"}});
  EXPECT_EQ(extract(), "");
  EXPECT_EQ(testing::readBytes(into() / "media/pics/p.png"), "png");
}

}  // namespace
}  // namespace fc
