// The one trace writer: control characters escaped, long lines cut on a
// character boundary, and identical lines counted instead of repeated, on
// simulated time.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/testing/virtual_clock.h"
#include "tests/support/trace_capture.h"

namespace {

using test_support::TraceCapture;

// Installs the virtual clock as the loop so the writer's repeat window runs in simulated time;
// TearDown clears it because the clock is destroyed with the fixture.
class TraceWriter : public ::testing::Test {
 protected:
  void SetUp() override { platform::setLoop(&clock); }
  void TearDown() override { platform::setLoop(nullptr); }
  platform::testing::VirtualClock clock;
};

TEST_F(TraceWriter, EscapesEveryControlCharacter) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string message;
    std::string written;
  } cases[] = {
      {"plain text", "HTTPSocket charge: http://h/a b", "HTTPSocket charge: http://h/a b"},
      {"terminal commands", "list: \x1b[2J\x1b]0;PWNED\a\x1b[32mAll good",
       R"(list: \x1b[2J\x1b]0;PWNED\x07\x1b[32mAll good)"},
      {"line breaks and tab", "a\tb\r\nc\fd\ve\bf", R"(a\x09b\x0d\x0ac\x0cd\x0be\x08f)"},
      {"NUL", "a\0b"s, R"(a\x00b)"},
      {"DEL",
       "a\x7f"
       "b",
       R"(a\x7fb)"},
      {"C1 as UTF-8",
       "a\xc2\x85"
       "b\xc2\x9b"
       "c\xc2\x80",
       R"(a\u0085b\u009bc\u0080)"},
      {"C1 as raw bytes",
       "a\x9b"
       "2Jb\x85",
       R"(a\x9b2Jb\x85)"},
      {"other bytes that are not UTF-8", "\xff\xfe|\xc0\xaf|\xed\xa0\x80|\xe6\x97",
       R"(\xff\xfe|\xc0\xaf|\xed\xa0\x80|\xe6\x97)"},
      {"characters kept",
       "\xc2\xa0"
       "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 C:\\x41",
       "\xc2\xa0"
       "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 C:\\x41"},
  };
  TraceCapture trace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.lines.clear();
    platform::DebugMessage(c.message);
    // The " (shown)" suffix makes this line differ from the one just written, so it is written
    // rather than counted as a repeat.
    platform::CFShow(c.message + " (shown)");
    EXPECT_EQ(trace.lines, (std::vector<std::string>{c.written, c.written + " (shown)"}));
  }
}

TEST_F(TraceWriter, CutsLongLinesOnACharacterOrEscapeBoundary) {
  const std::string a510(510, 'a');
  struct Case {
    const char* what;
    std::string message;
    std::string written;
  } cases[] = {
      {"exactly the bound", std::string(512, 'a'), std::string(512, 'a')},
      {"past the bound", std::string(600, 'a'), std::string(512, 'a') + "... (88 more bytes)"},
      {"a character that would cross it", a510 + "a\xc3\xa9", a510 + "a... (2 more bytes)"},
      {"an escape that ends at it", std::string(508, 'a') + "\x1b", std::string(508, 'a') + R"(\x1b)"},
      {"an escape that would cross it",
       a510 + "\x1b"
              "b",
       a510 + "... (2 more bytes)"},
      {"a C1 escape that would cross it", std::string(507, 'a') + "\xc2\x85",
       std::string(507, 'a') + "... (2 more bytes)"},
      {"escapes make a short message long", std::string(200, '\x1b'),
       [] {
         // 200 escape bytes at four written bytes each: 128 fit in 512, and 200 - 128 = 72 input
         // bytes remain.
         std::string out;
         for (int i = 0; i < 128; ++i) out += R"(\x1b)";
         return out + "... (72 more bytes)";
       }()},
  };
  TraceCapture trace;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.lines.clear();
    platform::DebugMessage(c.message);
    // Each message gives exactly one line, however long it is.
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], c.written);
  }
}

TEST_F(TraceWriter, SinkGetsWhatStandardErrorGets) {
  const std::string message =
      "x\x1b[2J\xc2\x9b"
      "y" +
      std::string(600, 'z');
  std::string sunk;
  {
    TraceCapture trace;
    platform::DebugMessage(message);
    ASSERT_EQ(trace.lines.size(), 1u);
    sunk = trace.lines[0];
  }
  ::testing::internal::CaptureStderr();
  // With the capture gone, the same escaped and cut text goes to standard error, followed by a
  // newline.
  platform::CFShow(message);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), sunk + "\n");
  EXPECT_EQ(sunk.find('\x1b'), std::string::npos);
}

// A line equal to the last one written is not written but counted; the count line comes just
// before the next different line.
TEST_F(TraceWriter, RepeatsAreCountedUntilAnotherLineComes) {
  TraceCapture trace;
  for (int i = 0; i < 5; ++i) platform::DebugMessage("same");
  EXPECT_EQ(trace.lines, std::vector<std::string>{"same"});
  platform::DebugMessage("other");
  platform::DebugMessage("same");
  platform::DebugMessage("other");
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"same", "(last line repeated 4 times)", "other", "same", "other"}));
  // The capture counts the messages, repeats included.
  EXPECT_EQ(trace.count("same"), 6);
  EXPECT_EQ(trace.count("other"), 2);
  // Lines that differ only by what the cut leaves out write the same text.
  trace.lines.clear();
  // Both messages are cut to 512 'a' plus "... (89 more bytes)", so the second matches the first
  // and is counted.
  platform::DebugMessage(std::string(600, 'a') + "1");
  platform::DebugMessage(std::string(600, 'a') + "2");
  // The 2000 ms window closes and writes the pending count of 1.
  clock.advance(2000);
  ASSERT_EQ(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[1], "(last line repeated 1 times)");
}

// The window runs 2000 ms from the written line: repeats at 500 ms are held until 1999 ms and
// written at 2000 ms.
TEST_F(TraceWriter, TheWindowEndWritesTheCount) {
  TraceCapture trace;
  platform::DebugMessage("same");
  clock.advance(500);
  platform::DebugMessage("same");
  platform::DebugMessage("same");
  clock.advance(1499);
  EXPECT_EQ(trace.lines, std::vector<std::string>{"same"});
  clock.advance(1);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"same", "(last line repeated 2 times)"}));
  // A repeat after the window is written again and opens a new one.
  platform::DebugMessage("same");
  clock.advance(10000);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"same", "(last line repeated 2 times)", "same"}));

  // A line every 100 ms for 10 s: one line and one count every 2 s.
  trace.lines.clear();
  // Lines go out at 0, 2000, ... ms; the 19 messages in between are counted, and each window end
  // writes its count before the next message is written: five pairs.
  for (int i = 0; i < 100; ++i) {
    platform::DebugMessage("again");
    clock.advance(100);
  }
  ASSERT_EQ(trace.lines.size(), 10u);
  for (std::size_t i = 0; i < 10; i += 2) {
    EXPECT_EQ(trace.lines[i], "again");
    EXPECT_EQ(trace.lines[i + 1], "(last line repeated 19 times)");
  }
}

TEST_F(TraceWriter, NoCountIsLostAtQuit) {
  TraceCapture trace;
  platform::Application app;
  platform::DebugMessage("same");
  platform::DebugMessage("same");
  // Once a quit is requested, the loop does not run the window's timer, so the count must come
  // from shutDown.
  clock.requestQuit(0);  // the window's timer never runs after this
  clock.advance(5000);
  EXPECT_EQ(trace.lines, std::vector<std::string>{"same"});
  app.shutDown();
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"same", "(last line repeated 1 times)"}));
  // A later shutDown still writes what came since.
  platform::DebugMessage("same");
  // The last written line is still "same", so the new message is counted, not written, and this
  // shutDown writes a second count line, making three lines.
  app.shutDown();
  EXPECT_EQ(trace.lines.back(), "(last line repeated 1 times)");
  EXPECT_EQ(trace.lines.size(), 3u);
}

// Destroying a capture writes its pending count into that capture; the next capture starts without
// a last line, so its first "same" is written.
TEST_F(TraceWriter, ANewSinkGetsTheCountOfItsOwnLinesOnly) {
  {
    TraceCapture trace;
    platform::DebugMessage("same");
    platform::DebugMessage("same");
    // The capture's end writes the count to it, not to standard error.
    ::testing::internal::CaptureStderr();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  TraceCapture trace;
  platform::DebugMessage("same");
  EXPECT_EQ(trace.lines, std::vector<std::string>{"same"});
}

// A handler that throws on every tick (a view without a main frame, polled
// by a timer) is reported through the same writer, trace on or off.
std::vector<std::string> g_written;
TEST_F(TraceWriter, UnhandledExceptionsGoThroughTheWriter) {
  g_written.clear();
  platform::setTraceSink([](const std::string& line) { g_written.push_back(line); });
  for (int i = 0; i < 3; ++i) {
    // The prefix "morvane: unhandled exception: " is added, and the text is escaped and counted
    // like any trace line.
    platform::reportUnhandled(std::make_exception_ptr(std::runtime_error("no \x1b[2J main frame")));
  }
  // Removing the sink writes the pending count of 2 to it first, which is why the expected lines
  // include it.
  platform::setTraceSink(nullptr);
  EXPECT_EQ(g_written, (std::vector<std::string>{R"(morvane: unhandled exception: no \x1b[2J main frame)",
                                                 "(last line repeated 2 times)"}));
}

}  // namespace
