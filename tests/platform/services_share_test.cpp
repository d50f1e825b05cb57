/*
 * Covers the share request and two sheets that accept it: one that keeps and logs requests, and
 * one that draws itself and answers taps. The window sheet is driven step by step: share() makes
 * it visible, draw() into a text recorder tells where its controls lie, and tap() at a recorded
 * centre presses one. Results are read back from a fake clipboard and the in-memory log.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform/services/share_sheet.h"
#include "services_overlay_painter.h"

namespace fc::platform {
namespace {

using testing_support::kCanvas;

// write is static so that it can be handed to the sheet as a plain function; what it records, and
// whether it fails, must therefore be static too.
struct FakeClipboard {
  static inline std::vector<std::string> written;
  static inline bool fail = false;
  static bool write(const char* text, std::string& error) {
    if (fail) {
      error = "no clipboard here";
      return false;
    }
    written.emplace_back(text);
    return true;
  }
};

class ShareSheetTest : public testing::Test {
 protected:
  // The clipboard's statics outlive each test, so they are reset here; otherwise a text or failure
  // set by one test would show in the next.
  ShareSheetTest() {
    log.setTerminal(nullptr);
    log.setKeep(true);
    FakeClipboard::written.clear();
    FakeClipboard::fail = false;
  }
  Log log;
};

TEST(ShareRequest, StartsEmptyAndSetTextFillsOnlyTheText) {
  ShareRequest r;
  EXPECT_FALSE(r.text || r.subject || r.title || r.target);
  EXPECT_TRUE(r.files.empty());
  r.setText("https://example.org/app");
  ShareRequest want;
  want.text = "https://example.org/app";
  EXPECT_EQ(r, want);
}

TEST_F(ShareSheetTest, HeadlessSheetKeepsACopyOfEveryRequestInOrderAndLogsIt) {
  HeadlessShareSheet sheet(log);
  ShareRequest first;
  first.setText("one");
  sheet.share(first);
  // Changing the request after share() proves the sheet kept a copy: entry 0 must still read
  // "one".
  first.setText("changed afterwards");
  ShareRequest second;
  second.setText("two");
  sheet.share(second);
  ASSERT_EQ(sheet.requests().size(), 2u);
  EXPECT_EQ(sheet.requests()[0].text, "one");
  EXPECT_EQ(sheet.requests()[1].text, "two");
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].message, "share sheet shown with text \"one\"");
}

TEST_F(ShareSheetTest, WindowSheetShowsTheTextAndCopyPutsItOnTheClipboard) {
  WindowShareSheet sheet(log, FakeClipboard::write);
  EXPECT_FALSE(sheet.visible());
  sheet.share(ShareRequest{}.setText("https://example.org/app"));
  ASSERT_TRUE(sheet.visible());
  EXPECT_EQ(sheet.requests().size(), 1u);

  testing_support::TextRecorder painter;
  sheet.draw(painter, kCanvas);
  EXPECT_TRUE(painter.drew("https://example.org/app"));
  const auto copy = painter.centreOf("Copy");
  ASSERT_TRUE(copy && painter.centreOf("Close"));
  EXPECT_TRUE(sheet.tap(*copy, kCanvas));
  EXPECT_EQ(FakeClipboard::written, std::vector<std::string>{"https://example.org/app"});
  EXPECT_FALSE(sheet.visible());
}

TEST_F(ShareSheetTest, WindowSheetClosesWithoutCopyingAndReportsAClipboardFailure) {
  WindowShareSheet sheet(log, FakeClipboard::write);
  sheet.share(ShareRequest{}.setText("x"));
  testing_support::TextRecorder painter;
  sheet.draw(painter, kCanvas);
  // This point lies on neither control, yet tap() returns true: an open sheet takes the tap and
  // stays open.
  EXPECT_TRUE(sheet.tap({1, 1}, kCanvas));
  EXPECT_TRUE(sheet.visible());
  EXPECT_TRUE(sheet.tap(*painter.centreOf("Close"), kCanvas));
  EXPECT_FALSE(sheet.visible());
  EXPECT_TRUE(FakeClipboard::written.empty());

  FakeClipboard::fail = true;
  sheet.share(ShareRequest{}.setText("y"));
  // The sheet is not drawn again for "y", so this relies on Copy lying where the drawing for "x"
  // put it.
  sheet.tap(*painter.centreOf("Copy"), kCanvas);
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
  EXPECT_NE(log.entries().back().message.find("no clipboard here"), std::string::npos);
}

TEST_F(ShareSheetTest, TheBackKeyClosesTheSheetAsItsCloseControlDoes) {
  WindowShareSheet sheet(log, FakeClipboard::write);
  // With nothing showing, back() returns false, so the caller can tell the key was not used.
  EXPECT_FALSE(sheet.back());
  sheet.share(ShareRequest{}.setText("x"));
  ASSERT_TRUE(sheet.visible());
  EXPECT_TRUE(sheet.back());
  EXPECT_FALSE(sheet.visible());
  EXPECT_TRUE(FakeClipboard::written.empty());
  EXPECT_EQ(log.entries().back().message, "share sheet closed");
}

}  // namespace
}  // namespace fc::platform
