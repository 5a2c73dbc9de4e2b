// The about box: acquisition of the dialog suite, the modal loop and its
// dismissal keys, release, and the failure paths.
#include "host/about.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frame/frame.h"
#include "platform/dialogs.h"

namespace vexel {
namespace {

EventRecord key(uint8_t c, uint16_t modifiers = 0) { return {kKeyDown, c, 0, 0, 0, modifiers}; }

// Calls the filter directly, one event at a time, without a modal loop. Item 0 doubles as the
// expectation that the filter declines and leaves the event as it was.
TEST(AboutFilter, DismissalEvents) {
  struct Case {
    EventRecord event;
    int16_t item;  // 0: not handled
  };
  const Case cases[] = {
      {{kMouseUp, 0, 0, 5, 9, 0}, 1},
      {key(13), 1},
      {key(3), 1},
      {{kAutoKey, 13, 0, 0, 0, 0}, 1},
      {key(27), 2},
      {key('.', kCommandKey), 2},
      {key('.'), 0},  // a period without the command key
      {key('a'), 0},
      {{kMouseDown, 0, 0, 0, 0, 0}, 0},
      {{kKeyUp, 13, 0, 0, 0, 0}, 0},
  };
  VexelDialog dialog{};
  for (const Case& c : cases) {
    EventRecord event = c.event;
    int16_t item = 0;
    // An arbitrary marker that is only stored and compared, never dereferenced.
    GrafPtr before = reinterpret_cast<GrafPtr>(0x1234);
    SetPort(before);
    bool handled = AboutDlgFilterProc(&dialog, &event, &item);
    EXPECT_EQ(handled, c.item != 0) << c.event.what << " " << c.event.message;
    EXPECT_EQ(item, c.item);
    // A handled event must be turned into a null event, which marks it as consumed.
    EXPECT_EQ(event.what, handled ? kNullEvent : c.event.what);
    GrafPtr after;
    GetPort(&after);
    EXPECT_EQ(after, before);  // the port is restored either way
  }
}

class AboutBox : public ::testing::Test {
 protected:
  // Clears the host's record and the platform counters, so the counts below start from zero. The
  // event script is not reset; tests that reach the modal loop set their own.
  void SetUp() override {
    host::About() = {};
    Activity() = {};
  }
  int16_t about(void* record) {
    // A value none of the tests expect, so a dispatch that never writes its result is noticed.
    int16_t result = 77;
    MainDispatch(kVexelSelectorAbout, record, nullptr, &result);
    return result;
  }
};

TEST_F(AboutBox, ShowsRunsAndReleases) {
  for (const char* script : {"mouse-up", "period,key:65,return", "command-period", "enter", "escape"}) {
    // The framework runs SetUp once per test, so it is repeated here to make the counts of 1 hold
    // for each script.
    SetUp();
    SetScriptedEvents(ParseEventScript(script));
    EXPECT_EQ(about(host::HostAboutRecord()), 0) << script;
    EXPECT_EQ(host::About().acquisitions, 1);
    EXPECT_EQ(host::About().dialogsMade, 1);
    EXPECT_EQ(host::About().dialogsDisposed, 1);
    EXPECT_EQ(host::About().releases, 1);
    EXPECT_EQ(Activity().shown, 1);
    EXPECT_EQ(Activity().drawn, 1);
  }
  // Read after the loop: all five runs together must leave this at 1.
  EXPECT_EQ(gZSuitesAcquired, 1);
}

TEST_F(AboutBox, ModalLoopRunsUntilDismissed) {
  SetScriptedEvents(ParseEventScript("period key:65 mouse-down mouse-up"));
  EXPECT_EQ(about(host::HostAboutRecord()), 0);
  // Three events that do not dismiss the box and the mouse-up that does make 4 calls; a loop that
  // missed the mouse-up would go on to the Escape that follows a finished script and count 5.
  EXPECT_EQ(Activity().modalCalls, 4);
}

TEST_F(AboutBox, UnavailableViewSuiteShowsNothingAndReleasesNothing) {
  host::About().viewSuiteAvailable = false;
  EXPECT_EQ(about(host::HostAboutRecord()), kVexelDialogSuiteUnavailable);
  // An acquisition that failed must not be paired with a release.
  EXPECT_EQ(host::About().releases, 0);
  EXPECT_EQ(Activity().shown, 0);
}

TEST_F(AboutBox, NoBasicSuite) {
  AboutRecord record{0, nullptr};
  EXPECT_EQ(about(&record), kVexelDialogSuiteUnavailable);
  EXPECT_EQ(Activity().shown, 0);
}

TEST_F(AboutBox, MissingResourceShowsNothing) {
  ASSERT_EQ(InitializePITesseraDialogs(host::HostAboutRecord()->basicSuite), 0);
  // Called directly, between its own set-up and tear-down, so that the test can choose the
  // resource id. The one release expected below shows that the suite is still given back when no
  // dialog was made.
  DoAboutBox(16001);
  DeinitializePITesseraDialogs(host::HostAboutRecord()->basicSuite);
  EXPECT_EQ(Activity().shown, 0);
  EXPECT_EQ(host::About().dialogsMade, 0);
  EXPECT_EQ(host::About().releases, 1);
}

// Runs the command as a separate process, so the events have to travel in the environment;
// SetScriptedEvents would only reach this one. The relative path needs the working directory to
// hold the vexel binary.
TEST(AboutCommand, ScriptedThroughTheBundle) {
  std::string command = "VEXEL_ABOUT_EVENTS=return ./vexel about > about.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  FILE* f = std::fopen("about.out", "r");
  ASSERT_NE(f, nullptr);
  char text[4096] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  EXPECT_NE(std::string(text, n).find("About vexel"), std::string::npos) << text;
}

}  // namespace
}  // namespace vexel
