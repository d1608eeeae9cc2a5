// Menu panel, idle hiding, the ways out and the keep-awake report, in
// simulated time.
#include "platform/core/text.h"
#include "tests/support/trace_capture.h"
#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

// Shared by every test below: SetUp builds and starts a window, and the helpers set the two labels
// that tell the three phases apart. In intro, titre holds the literal "titre" and fin is "0". In
// reading, titre holds any other caption and fin is still "0". In closing, fin is "1".
class IdleHiding : public WindowFixture {
 protected:
  // cursorHidden compares by pointer identity, so it holds only when the window sets this very
  // object, the one placed in resources.cursors before start().
  std::shared_ptr<platform::MouseCursor> invisible = std::make_shared<platform::MouseCursor>("invisible");

  void SetUp() override {
    WindowFixture::SetUp();
    resources.cursors[168] = invisible;
    start();
  }
  // Lets the start-up's own timers run their course first.
  void settle() { clock.advance(3000); }
  // The three phases as the window tells them apart.
  void intro() {
    w().label("titre").setText("titre");
    w().label("fin").setText("0");
  }
  void reading() {
    w().label("titre").setText("Caption of an item");
    w().label("fin").setText("0");
  }
  void closing() {
    w().label("titre").setText("Caption of an item");
    w().label("fin").setText("1");
  }
  bool cursorHidden() { return w().Cursor() == invisible; }
  // Checks for null first, so a window that has not set any cursor does not count as showing the
  // arrow.
  bool cursorArrow() { return w().Cursor() && w().Cursor()->isArrow(); }
};

// --- Menu panel -------------------------------------------------------------

TEST_F(IdleHiding, MenuButtonTogglesThePanel) {
  // The button moves the panel to -120 only when it is exactly at 0. From -120, and from stray
  // offsets such as 37 or -22, it goes back to 0. The click handler returns false in every case.
  const struct { int before, after; } cases[] = {{0, -120}, {-120, 0}, {37, 0}, {-22, 0}};
  for (const auto& c : cases) {
    w().setLeft(c.before);
    EXPECT_FALSE(w().canvas("men2").raiseMouseDown(4, 4));
    EXPECT_EQ(w().Left(), c.after) << "from " << c.before;
  }
}

// The pointer comes back 100 ms before Tpart would end. That cancels the pending move, so even two
// more full periods leave the panel at -120.
TEST_F(IdleHiding, PanelStaysInWhenThePointerComesBackWithinTheDelay) {
  gen& g = w();
  g.setLeft(-120);
  g.webHost("menu").raiseMouseExit();
  clock.advance(period("Tpart") - 100);
  g.webHost("menu").raiseMouseMove(5, 5);
  clock.advance(2 * period("Tpart"));
  EXPECT_EQ(g.Left(), -120);
}

// A second exit restarts the delay. After half a period plus a full period less 1 ms, the panel is
// still at -120. At exactly one full period after the second exit it is at 0, and Tpart is then
// disarmed, so it fires only once per exit.
TEST_F(IdleHiding, PanelSlidesOutOnePeriodOfTpartAfterThePointerLeft) {
  gen& g = w();
  g.setLeft(-120);
  g.webHost("menu").raiseMouseExit();
  clock.advance(period("Tpart") / 2);
  g.webHost("menu").raiseMouseMove(5, 5);
  g.webHost("menu").raiseMouseExit();  // leaves again: a full delay from here
  clock.advance(period("Tpart") - 1);
  EXPECT_EQ(g.Left(), -120);
  clock.advance(1);
  EXPECT_EQ(g.Left(), 0);
  EXPECT_FALSE(armed("Tpart"));
}

// --- Idle hiding ------------------------------------------------------------------

TEST_F(IdleHiding, MovementInTheIntroKeepsTheStripHiddenAndStartsNoCountdown) {
  // In the intro, movement only brings the arrow back. The strip is forced up to -22 even from 0,
  // and trans stays disarmed, so the arrow is still there a period and a second later.
  gen& g = w();
  intro();
  g.setTop(0);
  g.setMouseCursor(invisible);
  g.raiseMouseMove(100, 100);
  EXPECT_TRUE(cursorArrow());
  EXPECT_EQ(g.Top(), -22);
  EXPECT_FALSE(armed("trans"));
  clock.advance(period("trans") + 1000);
  EXPECT_TRUE(cursorArrow());
}

// The 50 ms period set by hand must be replaced by the full idle period on movement. A move at
// idle-2000 restarts the count: 1 ms before a full period after it nothing has changed. At the
// full period the strip goes to -22, the panel to 0 and the cursor to the invisible one, all in
// the same tick.
TEST_F(IdleHiding, MovementWhileReadingShowsTheStripAndRestartsAFullCountdown) {
  gen& g = w();
  settle();
  reading();
  g.setLeft(-120);
  const int idle = period("trans");
  g.timer("trans").setPeriod(50);  // a short period left behind is replaced
  g.raiseMouseMove(100, 100);
  EXPECT_EQ(g.Top(), 0);
  EXPECT_EQ(g.Left(), -120);  // the panel stays where it is
  EXPECT_TRUE(armed("trans"));
  EXPECT_EQ(period("trans"), idle);

  clock.advance(idle - 2000);
  reading();
  g.raiseMouseMove(101, 100);  // restarts the countdown
  clock.advance(idle - 1);
  EXPECT_EQ(g.Top(), 0);
  EXPECT_EQ(g.Left(), -120);
  EXPECT_TRUE(cursorArrow());
  clock.advance(1);
  EXPECT_EQ(g.Top(), -22);
  EXPECT_EQ(g.Left(), 0);
  EXPECT_TRUE(cursorHidden());

  reading();
  g.raiseMouseMove(102, 100);  // the pointer comes back
  EXPECT_TRUE(cursorArrow());
  EXPECT_EQ(g.Top(), 0);
}

// No movement after the first. Each round restores strip, panel and arrow, then checks that trans
// fires again one period later. That shows trans repeats rather than firing once. Top is reset to
// 0 just before the last millisecond so the -22 can only come from the tick.
TEST_F(IdleHiding, CountdownRepeatsEveryPeriodWithoutMovement) {
  gen& g = w();
  settle();
  reading();
  g.raiseMouseMove(100, 100);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    // Something else brings strip, panel and pointer back meanwhile.
    g.setTop(0);
    g.setLeft(-120);
    g.setMouseCursor(platform::ArrowCursor());
    clock.advance(period("trans") - 1);
    EXPECT_EQ(g.Left(), -120);
    EXPECT_TRUE(cursorArrow());
    g.setTop(0);
    clock.advance(1);
    EXPECT_EQ(g.Top(), -22);
    EXPECT_EQ(g.Left(), 0);
    EXPECT_TRUE(cursorHidden());
  }
}

// No pointer movement at all: arming trans through setMode(2) alone still hides strip and cursor
// after one period.
TEST_F(IdleHiding, CountdownStartedByTheChoiceOfAnItemHidesToo) {
  gen& g = w();
  g.setTop(0);
  g.timer("trans").setMode(2);
  clock.advance(period("trans"));
  EXPECT_EQ(g.Top(), -22);
  EXPECT_TRUE(cursorHidden());
}

// Once fin is "1", a move disarms trans and brings back the arrow but keeps the strip at -22. Two
// more periods never set the invisible cursor again.
TEST_F(IdleHiding, MovementWhileClosingStopsTheCountdownAndKeepsTheStripHidden) {
  gen& g = w();
  reading();
  g.raiseMouseMove(100, 100);
  clock.advance(period("trans"));
  ASSERT_TRUE(cursorHidden());
  closing();
  g.setTop(0);
  g.raiseMouseMove(100, 101);
  EXPECT_TRUE(cursorArrow());
  EXPECT_EQ(g.Top(), -22);
  EXPECT_FALSE(armed("trans"));
  clock.advance(2 * period("trans") + 1000);
  EXPECT_TRUE(cursorArrow());  // the invisible cursor is not set again
}

// --- Ways out -----------------------------------------------------------------------

TEST_F(IdleHiding, CloseButtonQuitsFiveSecondsLaterWhateverThePageDoes) {
  // Each case gets its own window and a fresh clock starting at 0, and the fixture's clock is put
  // back at the end. The clock steps 97 ms at a time, with a pointer move on every step in the
  // last case. Then it jumps to 1 ms before Tfin, where no quit must have come, and the quit with
  // code 0 must come at exactly Tfin.
  enum class Page { Nothing, Done, NoFrame, MovementAfterwards };
  for (Page page : {Page::Nothing, Page::Done, Page::NoFrame, Page::MovementAfterwards}) {
    SCOPED_TRACE(static_cast<int>(page));
    implicit::resetGen();
    platform::testing::VirtualClock fresh;
    platform::setLoop(&fresh);
    gen& g = start();
    auto& view = static_cast<platform::testing::ScriptedWebView&>(*g.w1);
    reading();
    g.setTop(0);
    test_support::TraceCapture trace;
    const int unhandledBefore = platform::unhandledCount();
    if (page == Page::NoFrame) view.dropMainFrame();
    const std::size_t loadsBefore = view.frame().loads.size();

    EXPECT_FALSE(g.canvas("fer2").raiseMouseDown(2, 2));

    EXPECT_EQ(g.label("fin").Text(), "1");
    EXPECT_EQ(g.Top(), -22);
    EXPECT_TRUE(g.timer("Tfin").armed());
    if (page == Page::NoFrame) {
      EXPECT_EQ(view.frame().loads.size(), loadsBefore);
    } else {
      ASSERT_EQ(view.frame().loads.size(), loadsBefore + 1);
      EXPECT_EQ(view.frame().lastLoad(), contentBase() + "extra_morvane/fin.htm");
    }
    if (page == Page::Done) view.frame().show("done");
    const int quitAt = period("Tfin");  // the click came at 0
    while (fresh.nowMs() + 97 < quitAt - 1) {
      fresh.advance(97);
      if (page == Page::MovementAfterwards) {
        g.raiseMouseMove(static_cast<int>(fresh.nowMs() % 300), 10);
        EXPECT_EQ(g.Top(), -22);
      }
    }
    fresh.advance(quitAt - 1 - fresh.nowMs());
    EXPECT_FALSE(fresh.quitRequested());
    fresh.advance(1);
    EXPECT_TRUE(fresh.quitRequested());
    EXPECT_EQ(fresh.exitCode(), 0);
    // The message count equals the unhandled count, yet fewer lines are written, so repeated
    // failures are collapsed into fewer trace lines.
    if (page == Page::NoFrame) {
      // Without a main frame nothing is loaded, and what reads the main
      // view fails on every tick; the quit comes all the same. Each failure
      // is reported, the repeats counted rather than written.
      platform::flushTrace();
      const int unhandled = platform::unhandledCount() - unhandledBefore;
      EXPECT_GT(unhandled, 0);
      EXPECT_EQ(trace.messages(),
                std::vector<std::string>(static_cast<std::size_t>(unhandled),
                                         "morvane: unhandled exception: NilObjectException: main frame"))
          << ::testing::PrintToString(trace.lines);
      EXPECT_LT(trace.lines.size(), static_cast<std::size_t>(unhandled));
    } else {
      EXPECT_EQ(trace.lines, std::vector<std::string>{});
    }
    implicit::resetGen();
    platform::setLoop(&clock);
  }
}

// Every phase and key gets its own window and clock. The closing phase is reached through the
// close button. Only character 27 may request a quit, and the key handler returns false for every
// key.
TEST_F(IdleHiding, EscapeQuitsInEveryPhaseOtherKeysDoNothing) {
  const char* phases[] = {"intro", "reading", "closing"};
  for (int phase = 0; phase < 3; ++phase) {
    for (const std::string& key : {platform::Chr(27), std::string("a"), platform::Chr(13), std::string(" ")}) {
      SCOPED_TRACE(std::string(phases[phase]) + " key " + std::to_string(key[0]));
      implicit::resetGen();
      platform::testing::VirtualClock fresh;
      platform::setLoop(&fresh);
      gen& g = start();
      if (phase == 0) intro();
      if (phase == 1) reading();
      if (phase == 2) g.canvas("fer2").raiseMouseDown(2, 2);
      EXPECT_FALSE(g.raiseKeyDown(key));
      EXPECT_EQ(fresh.quitRequested(), key == platform::Chr(27));
      implicit::resetGen();
      platform::setLoop(&clock);
    }
  }
}

// The indic label must be exactly "credit": "credits", "done", "indic" and the empty text must not
// quit.
TEST_F(IdleHiding, ClickInTheMainViewQuitsOnlyOnACreditPage) {
  const struct {
    const char* indic;
    bool quits;
  } cases[] = {{"credit", true}, {"done", false}, {"indic", false}, {"", false}, {"credits", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.indic);
    implicit::resetGen();
    platform::testing::VirtualClock fresh;
    platform::setLoop(&fresh);
    gen& g = start();
    g.label("indic").setText(c.indic);
    EXPECT_FALSE(g.webHost("web").raiseMouseClicked(10, 20, 0));
    EXPECT_EQ(fresh.quitRequested(), c.quits);
    implicit::resetGen();
    platform::setLoop(&clock);
  }
}

// --- Keep-awake and the hidden list ------------------------------------------------

TEST_F(IdleHiding, ReportsUserActivityOnceASecondInEveryPhase) {
  gen& g = w();
  const int beat = period("Tsleep");
  ASSERT_GT(period("Tfin"), 4 * beat);
  clock.advance(beat - 1);
  EXPECT_EQ(desktop.activityReports, 0);
  clock.advance(1);
  EXPECT_EQ(desktop.activityReports, 1);
  reading();
  clock.advance(3 * beat);
  EXPECT_EQ(desktop.activityReports, 4);
  g.canvas("fer2").raiseMouseDown(1, 1);  // closing: the reports go on until the quit
  clock.advance(4 * beat);
  EXPECT_EQ(desktop.activityReports, 8);
}

// Row index 1 is selected, so a double-click must post "second" as the desktop's latest message.
TEST_F(IdleHiding, DoubleClickOnTheHiddenListShowsTheSelectedRow) {
  auto& l1 = w().list("L1");
  l1.AddRow("first");
  l1.AddRow("second");
  l1.setListIndex(1);
  l1.raiseDoubleClick();
  ASSERT_FALSE(desktop.messages.empty());
  EXPECT_EQ(desktop.messages.back(), "second");
}

}  // namespace
}  // namespace morvane::testing
