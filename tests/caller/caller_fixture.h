#pragma once
// A scratch content folder with caller profiles written by the test, and a world whose
// content folder it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "support/world.h"

namespace fc::caller::testing {

class ProfileDir : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root / "callers"); }

  // callers/<id>/ with a photo, a ringtone, a greeting, a voice and `json` as caller.json.
  std::string profile(const std::string& id, const std::string& json) {
    const auto dir = root / "callers" / id;
    std::filesystem::create_directories(dir);
    const std::filesystem::path content = FAKECALL_SOURCE_CONTENT;
    std::filesystem::copy_file(content / "images/avatar.png", dir / "photo.png");
    std::filesystem::copy_file(content / "images/menu_bg.png", dir / "wide.png");
    for (const char* f : {"ring.wav", "hello.wav", "a1.wav"})
      std::filesystem::copy_file(content / "sounds/answer1.wav", dir / f);
    root.write(dir / "caller.json", json);
    return dir.string();
  }
  static std::string good(const std::string& name = "Oliver", float ringFor = 30.0f) {
    return R"({"name": ")" + name + R"(", "photo": "photo.png", "ringtone": "ring.wav", "greeting": "hello.wav",
               "ringFor": )" + std::to_string(ringFor) + R"(,
               "messages": [{"ask": "Where are you?", "answer": "At the station.", "voice": "a1.wav"},
                            {"ask": "Coming?", "answer": "Yes.", "voice": null}]})";
  }

  const fc::testing::TempFolder root{"fc-caller"};
};

}  // namespace fc::caller::testing
