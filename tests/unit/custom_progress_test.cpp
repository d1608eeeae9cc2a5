/*
 * Unit tests for CustomProgress, a bar that draws its fill, border and background into pictures
 * and shows the result through Backdrop(). Most tests build a bar with given bounds, set its
 * colours, direction and maximum, call Open, then setvalue, and read the backdrop, valuep and
 * borderp pixel by pixel with the helpers below. The static arithmetic (modcolorv, getmaxmod,
 * fitvalue, getmod) is checked against tables, and the five fill styles are called directly
 * through StyleFixture. Picture::failCreations makes chosen picture creations fail, so the tests
 * can follow each failure path; TearDown turns this off after every test.
 */
#include "progressbar/custom_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/picture.h"

using platform::Color;
using platform::Picture;
using platform::RGB;

namespace {

// The bar's pi field is set to this by tests that never call Open; Open itself stores the same
// value.
constexpr double kPi = 3.141592653589793;
// Colour of every pixel in a freshly created picture, as the tests that draw nothing into a
// picture show.
constexpr Color kWhite = 0xFFFFFF;

// Equal red, green and blue, so the gradient and sine tables can be written as single integers.
Color grey(int v) { return RGB(v, v, v); }

// Defaulted equality lets EXPECT_EQ compare rectangles, and the stream operator below prints them
// when a check fails.
struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

// The smallest rectangle holding every pixel of colour c, and whether every
// pixel inside it is c; {0,0,0,0} when there is none.
Rect boundsOf(const Picture& p, Color c, bool* solid = nullptr) {
  // Bounds start inverted (minimums at the size, maximums at -1), so the first matching pixel sets
  // all four, and x1 stays -1 only when nothing matched.
  int x0 = p.Width(), y0 = p.Height(), x1 = -1, y1 = -1;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (p.Pixel(x, y) == c) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  // An all-zero rectangle also has width 0, which ClampingTable reads as no filled part.
  if (x1 < 0) return {0, 0, 0, 0};
  if (solid != nullptr) {
    *solid = true;
    // Scans the whole bounding box, so a matching region that is not a rectangle, or that has
    // another colour inside it, yields false.
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) *solid = *solid && p.Pixel(x, y) == c;
  }
  // The ends are inclusive: matches from x = 2 to x = 67 give a width of 67 - 2 + 1 = 66.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Pixels of column x from top to bottom, for comparison with a list of expected colours.
std::vector<Color> column(const Picture& p, int x) {
  std::vector<Color> out;
  for (int y = 0; y < p.Height(); ++y) out.push_back(p.Pixel(x, y));
  return out;
}
// Pixels of row y from left to right.
std::vector<Color> row(const Picture& p, int y) {
  std::vector<Color> out;
  for (int x = 0; x < p.Width(); ++x) out.push_back(p.Pixel(x, y));
  return out;
}
std::vector<Color> greys(std::initializer_list<int> vs) {
  std::vector<Color> out;
  for (int v : vs) out.push_back(grey(v));
  return out;
}
// True when every line across the thickness of a bar carries one colour.
bool uniformAlong(const Picture& p, bool rows) {
  // With rows true, each pixel is compared with the first pixel of its row, so every row must be
  // one colour; with rows false, each pixel is compared with the top pixel of its column. An empty
  // picture passes.
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (p.Pixel(x, y) != (rows ? p.Pixel(0, y) : p.Pixel(x, 0))) return false;
  return true;
}

struct ProgressTest : ::testing::Test {
  // Turns failure injection off even when a test stops at a failed ASSERT while failures are still
  // armed, so no later test sees them.
  void TearDown() override { Picture::failCreations(0, 0); }

  // The bar is placed at the origin with the given size but is not opened.
  std::unique_ptr<CustomProgress> bar(int w, int h, const std::string& name = "P") {
    auto b = std::make_unique<CustomProgress>(name);
    b->setBounds(0, 0, w, h);
    return b;
  }
  // A bar whose filled part is one flat colour, so that its place is easy to see.
  std::unique_ptr<CustomProgress> flatBar(int w, int h, bool border, int dir) {
    // With maincolor equal to seccolor, the gradient styles draw a single colour, so boundsOf can
    // find the filled part.
    auto b = bar(w, h);
    b->seccolor = b->maincolor = 0x00AA00;
    b->backcolor = 0x0000BB;
    b->bordercolor = grey(128);
    b->hasborder = border;
    b->direction = dir;
    // A maximum of 100 makes setvalue(50) fill exactly half of the inner length.
    b->maximum = 100;
    // Open comes last, so it sees every setting above when it draws the background.
    b->Open();
    return b;
  }
};

// ---------------------------------------------------------------- arithmetic

TEST_F(ProgressTest, ModcolorvTable) {
  // Above 1 the factor moves c toward 255 as 255 - (255 - c) / x, rounded (128 and 1.5: 255 - 127
  // / 1.5 = 170.33 gives 170); below 1 it scales c down and truncates (255 x 0.5 = 127.5 gives
  // 127, 100 x 0.999 gives 99); 1 leaves c unchanged.
  struct Case {
    int c;
    float x;
    int want;
  } cases[] = {
      {77, 1.0f, 77}, {0, 1.0f, 0},       {255, 1.0f, 255}, {128, 1.5f, 170}, {128, 0.5f, 64},
      {0, 1.5f, 85},  {0, 0.5f, 0},       {255, 0.5f, 127}, {255, 7.0f, 255}, {100, 0.999f, 99},
      {3, 0.5f, 1},   {100, 311.0f, 255}, {2, 2.0f, 129},  // 255 - 253 / 2 = 128.5: a half rounds away from zero
  };
  for (const auto& c : cases) EXPECT_EQ(CustomProgress::modcolorv(c.c, c.x), c.want) << c.c << " x " << c.x;
}

// When b is below a the factor is b / a (200 to 100 gives 0.5); when it is above, (255 - a) / (255
// - b) held as Single (100 to 200: 155 / 55 is stored as 2.8181817531585693); equal values give 1.
// The rows with b = 255 pin the finite factors returned where that ratio has no finite value.
TEST_F(ProgressTest, GetmaxmodTable) {
  struct Case {
    int a, b;
    double want;
  } cases[] = {
      {100, 200, 2.8181817531585693},
      {100, 255, 311},
      {200, 100, 0.5},
      {0, 0, 1},
      {0, 255, 511},
      {50, 50, 1},
      {0, 100, static_cast<float>(255.0 / 155.0)},
  };
  for (const auto& c : cases) {
    // The result is widened to double, so the comparison is exact against the Single values
    // written in the table.
    EXPECT_EQ(static_cast<double>(CustomProgress::getmaxmod(c.a, c.b)), c.want) << c.a << "," << c.b;
  }
  // The factor turns a into b through modcolorv.
  for (int a : {0, 10, 100, 200})
    for (int b : {0, 37, 100, 254, 255})
      EXPECT_NEAR(CustomProgress::modcolorv(a, CustomProgress::getmaxmod(a, b)), b, 1) << a << "->" << b;
}

TEST_F(ProgressTest, FitvalueTable) {
  // fitvalue clamps into the closed range and keeps fractions, as 12.5 shows.
  EXPECT_EQ(CustomProgress::fitvalue(300, 0, 255), 255.0f);
  EXPECT_EQ(CustomProgress::fitvalue(-3, 0, 255), 0.0f);
  EXPECT_EQ(CustomProgress::fitvalue(12.5f, 0, 255), 12.5f);
  EXPECT_EQ(CustomProgress::fitvalue(0, 0, 255), 0.0f);
}

// getmod subtracts b from a while a is at least b: 7 and 3 give 7, 4, then 1. An a that starts
// below b, including a negative one, comes back unchanged, and every input for which the loop
// could not end gives 0.
TEST_F(ProgressTest, GetmodTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double a, b, want;
  } cases[] = {
      {"zero a gives b", 0, 2 * kPi, 2 * kPi},
      {"exact multiple", 2 * kPi, 2 * kPi, 0},
      {"7 mod 3", 7, 3, 1},
      {"negative a unchanged", -1, 3, -1},
      {"b zero", 5, 0, 0},
      {"phase 7", 7.0, 2 * kPi, 0.7168146928204138},
      {"below b", 1.5, 2, 1.5},
      // Cases that repeated subtraction would never end.
      {"negative b", 5, -3, 0},
      {"negative a and b", -5, -3, 0},
      {"infinite a", inf, 2 * kPi, 0},
      {"minus infinite a", -inf, 2 * kPi, 0},
      {"nan a", nan, 2 * kPi, 0},
      {"nan b", 5, nan, 0},
      {"a too large to change", 1e300, 2 * kPi, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomProgress::getmod(c.a, c.b), c.want) << c.what;
  // The rounding is that of the repeated subtraction, not of a remainder function.
  double a = 1000.0;
  while (a >= 0.1) a -= 0.1;
  EXPECT_EQ(CustomProgress::getmod(1000.0, 0.1), a);
  EXPECT_NE(CustomProgress::getmod(1000.0, 0.1), std::fmod(1000.0, 0.1));
}

TEST_F(ProgressTest, GetmodGivesUpPastItsStepBound) {
  // With b = 1 every subtraction is exact: N + 0.5 needs N steps, N + 1.5 one more.
  const double n = static_cast<double>(CustomProgress::kGetmodMaxSteps);
  EXPECT_EQ(CustomProgress::getmod(n + 0.5, 1.0), 0.5);
  EXPECT_EQ(CustomProgress::getmod(n + 1.5, 1.0), 0.0);
  // A phase of 1e10 radians would take some 1.6e9 subtractions.
  EXPECT_EQ(CustomProgress::getmod(1e10, 2 * kPi), 0.0);
  // checksettings reduces sininitphase by 2 pi through getmod, so a phase too large to reduce
  // becomes 0 while the settings still pass.
  auto b = bar(70, 10);
  b->pi = kPi;
  b->sininitphase = 1e10;
  EXPECT_TRUE(b->checksettings());
  EXPECT_EQ(b->sininitphase, 0.0);
}

// ---------------------------------------------------------------- settings

TEST_F(ProgressTest, ChecksettingsReducesSettings) {
  // With mode 4 and sinlen not above 0, sinlen becomes twice the length of the bar: 2 x 70 = 140
  // for horizontal directions (any direction but 2 and 3), 2 x 10 = 20 for 2 and 3. Other modes
  // get 1, and a positive sinlen is kept. Each case also reduces the phase 7 to 7 - 2 pi.
  struct Case {
    const char* what;
    int mode, dir, sinlen, w, h, wantSinlen;
  } cases[] = {
      {"mode 4 horizontal", 4, 0, 0, 70, 10, 140},
      {"mode 4 right to left", 4, 1, -3, 70, 10, 140},
      {"mode 4 other dir", 4, 9, 0, 70, 10, 140},
      {"mode 4 vertical", 4, 2, 0, 70, 10, 20},
      {"mode 4 downwards", 4, 3, 0, 70, 10, 20},
      {"mode 0", 0, 0, 0, 70, 10, 1},
      {"mode 3", 3, 0, -8, 70, 10, 1},
      {"kept", 4, 0, 6, 70, 10, 6},
  };
  for (const auto& c : cases) {
    auto b = bar(c.w, c.h);
    b->mode = c.mode;
    b->direction = c.dir;
    b->sinlen = c.sinlen;
    b->pi = kPi;
    b->sininitphase = 7.0;
    EXPECT_TRUE(b->checksettings()) << c.what;
    EXPECT_EQ(b->sinlen, c.wantSinlen) << c.what;
    EXPECT_EQ(b->sininitphase, 0.7168146928204138) << c.what;
    // Once computed, sinlen is positive, so a later call after a resize keeps it.
    b->setBounds(0, 0, 300, 300);
    b->checksettings();
    EXPECT_EQ(b->sinlen, c.wantSinlen) << c.what << ": not recomputed on resize";
  }
}

TEST_F(ProgressTest, ChecksettingsBorderNeedsFourPixels) {
  // A bar with a border needs at least 4 pixels each way for its two rings; without a border even
  // a 0 x 0 bar passes.
  struct Case {
    int w, h;
    bool border, want;
  } cases[] = {
      {3, 10, true, false}, {10, 3, true, false}, {4, 4, true, true}, {3, 3, false, true}, {0, 0, false, true}};
  for (const auto& c : cases) {
    auto b = bar(c.w, c.h);
    b->hasborder = c.border;
    EXPECT_EQ(b->checksettings(), c.want) << c.w << "x" << c.h << " border " << c.border;
  }
}

TEST_F(ProgressTest, OpenSetsPiShowsBackgroundAndRaisesEvent) {
  auto b = bar(70, 10, "P1");
  b->maximum = 100;
  b->backcolor = 0xFFF5F8;
  b->maincolor = b->seccolor = 0;
  b->sininitphase = 7.0;
  int raised = 0;
  // The handler checks that the sender is the bar itself, and the counter checks that Open raises
  // the event exactly once.
  b->OpenEvent = [&](CustomProgress& sender) {
    ++raised;
    EXPECT_EQ(&sender, b.get());
  };
  // pi stays 0 until Open sets it.
  EXPECT_EQ(b->pi, 0.0);
  b->Open();
  EXPECT_EQ(b->pi, 3.141592653589793);
  EXPECT_EQ(raised, 1);
  ASSERT_TRUE(b->Backdrop());
  bool solid = false;
  // Open covers the whole backdrop with the background colour, and no value picture exists yet.
  EXPECT_EQ(boundsOf(*b->Backdrop(), 0xFFF5F8, &solid), (Rect{0, 0, 70, 10}));
  EXPECT_TRUE(solid);
  EXPECT_EQ(b->valuep, nullptr);
  EXPECT_EQ(b->sininitphase, 0.7168146928204138);
}

TEST_F(ProgressTest, BeforeOpenThePhaseBecomesZero) {
  // setvalue before Open reduces the phase with pi still 0, so the period 2 x 0 is 0, and getmod
  // with b zero returns 0.
  auto b = bar(70, 10);
  b->maximum = 100;
  b->sininitphase = 7.0;
  b->setvalue(50);
  EXPECT_EQ(b->sininitphase, 0.0);
  ASSERT_TRUE(b->Backdrop());
}

// ---------------------------------------------------------------- value and placement

TEST_F(ProgressTest, FractionIsHeldAsSingleBeforeScaling) {
  // The fraction 7 / 10 is held as Single (0.699999988), so 70 times it lands just below 49 and
  // truncates to 48.
  auto b = bar(70, 10);
  b->maximum = 10;
  b->Open();
  b->setvalue(7);
  EXPECT_EQ(static_cast<double>(static_cast<float>(7.0 / 10.0)), 0.699999988079071);
  ASSERT_TRUE(b->valuep);
  EXPECT_EQ(b->valuep->Width(), 48) << "70 x 0.699999988079071 = 48.99999916553497 truncates";
  EXPECT_EQ(b->valuep->Height(), 10);
}

TEST_F(ProgressTest, ClampingTable) {
  // The stored value is clamped to 0..maximum, NaN becoming 0 and infinity the maximum; the filled
  // width is 70 times the fraction, truncated (69.5 / 70 of 70 pixels gives 69).
  struct Case {
    const char* what;
    int maximum;
    float v;
    float wantValue;
    int wantFilledWidth;  // 0: no filled part
  } cases[] = {
      {"above maximum", 100, 150, 100, 70},
      {"below zero", 100, -5, 0, 0},
      {"inside", 100, 50, 50, 35},
      {"not a number", 100, std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {"infinite", 100, std::numeric_limits<float>::infinity(), 100, 70},
      {"one pixel short", 70, 69.5f, 69.5f, 69},
  };
  for (const auto& c : cases) {
    auto b = flatBar(70, 10, false, 0);
    b->maximum = c.maximum;
    // Starting from 33 shows that setvalue overwrites the value in every case.
    b->value = 33;
    b->setvalue(c.v);
    EXPECT_EQ(b->value, c.wantValue) << c.what;
    ASSERT_TRUE(b->Backdrop()) << c.what;
    EXPECT_EQ(boundsOf(*b->Backdrop(), 0x00AA00).w, c.wantFilledWidth) << c.what;
    // The value picture exists exactly when the filled part is at least one pixel wide.
    EXPECT_EQ(b->valuep == nullptr, c.wantFilledWidth == 0) << c.what;
  }
}

TEST_F(ProgressTest, BelowZeroWithBorderShowsRingsAndBackground) {
  // The two rings take 2 pixels on each side, leaving a 66 x 6 inner area, which a value clamped
  // to 0 leaves all background.
  auto b = flatBar(70, 10, true, 0);
  b->setvalue(-5);
  ASSERT_TRUE(b->Backdrop());
  bool solid = false;
  EXPECT_EQ(boundsOf(*b->Backdrop(), 0x0000BB, &solid), (Rect{2, 2, 66, 6}));
  EXPECT_TRUE(solid);
  EXPECT_EQ(b->Backdrop()->Pixel(1, 1), grey(128));
}

TEST_F(ProgressTest, PlacementPerDirection) {
  // Inside the 66 x 6 area a half fill is 33 wide or 3 high. Direction 0 fills from the left, 1
  // from the right (x = 2 + 66 - 33 = 35), 2 from the bottom (y = 2 + 6 - 3 = 5) and 3 from the
  // top; 7 and -1 behave as 0.
  struct Case {
    int dir;
    bool border;
    Rect filled;
  } cases[] = {
      {0, true, {2, 2, 33, 6}},  {1, true, {35, 2, 33, 6}},   {2, true, {2, 5, 66, 3}},    {3, true, {2, 2, 66, 3}},
      {7, true, {2, 2, 33, 6}},  {0, false, {0, 0, 35, 10}},  {1, false, {35, 0, 35, 10}}, {2, false, {0, 5, 70, 5}},
      {3, false, {0, 0, 70, 5}}, {-1, false, {0, 0, 35, 10}},
  };
  for (const auto& c : cases) {
    auto b = flatBar(70, 10, c.border, c.dir);
    b->setvalue(50);
    ASSERT_TRUE(b->Backdrop());
    const Picture& p = *b->Backdrop();
    EXPECT_EQ(p.Width(), 70);
    EXPECT_EQ(p.Height(), 10);
    bool solid = false;
    EXPECT_EQ(boundsOf(p, 0x00AA00, &solid), c.filled) << "direction " << c.dir << " border " << c.border;
    EXPECT_TRUE(solid);
    // The rest of the inner area is the background.
    const int m = c.border ? 2 : 0;
    int back = 0;
    for (int y = m; y < 10 - m; ++y)
      for (int x = m; x < 70 - m; ++x) back += p.Pixel(x, y) == 0x0000BB;
    EXPECT_EQ(back, (70 - 2 * m) * (10 - 2 * m) - c.filled.w * c.filled.h) << "direction " << c.dir;
  }
}

// ---------------------------------------------------------------- border

TEST_F(ProgressTest, BorderRingsAndCorners) {
  // The outer ring is light on the top and left, dark on the bottom and right. Each channel
  // matches modcolorv with factor 1.5 for light and 0.5 for dark (128 gives 170 and 64; 255 gives
  // 127 dark). The inner ring at inset 1 keeps the border colour itself.
  struct Case {
    Color border, light, dark;
  } cases[] = {{grey(128), grey(170), grey(64)},
               {0x000000, grey(85), 0x000000},
               {RGB(255, 0, 100), RGB(255, 85, 152), RGB(127, 0, 50)}};
  for (const auto& c : cases) {
    auto b = bar(70, 10);
    b->bordercolor = c.border;
    b->backcolor = 0x0000BB;
    b->hasborder = true;
    b->maximum = 100;
    b->Open();
    b->setvalue(0);
    ASSERT_TRUE(b->Backdrop());
    const Picture& p = *b->Backdrop();
    EXPECT_EQ(p.Pixel(0, 0), c.light);
    // The two mixed corners show which side wins: the top-right corner is dark, the bottom-left
    // light.
    EXPECT_EQ(p.Pixel(69, 0), c.dark) << "top-right corner";
    EXPECT_EQ(p.Pixel(0, 9), c.light) << "bottom-left corner";
    EXPECT_EQ(p.Pixel(69, 9), c.dark);
    EXPECT_EQ(p.Pixel(30, 0), c.light);
    EXPECT_EQ(p.Pixel(30, 9), c.dark);
    EXPECT_EQ(p.Pixel(0, 5), c.light);
    EXPECT_EQ(p.Pixel(69, 5), c.dark);
    for (auto [x, y] : {std::pair{1, 1}, {68, 1}, {1, 8}, {68, 8}, {30, 1}, {30, 8}, {1, 5}, {68, 5}})
      EXPECT_EQ(p.Pixel(x, y), c.border) << x << "," << y;
    EXPECT_EQ(p.Pixel(2, 2), 0x0000BBu);
    ASSERT_TRUE(b->borderp);
    // Only the composed backdrop has the inside filled; the border picture itself stays white
    // there.
    EXPECT_EQ(b->borderp->Pixel(35, 5), kWhite) << "the border picture's inside stays as created";
  }
}

TEST_F(ProgressTest, SmallBarsWithBorder) {
  // A 4 x 4 bar with a border is all rings, so even at 100 no value picture is made.
  auto b = flatBar(4, 4, true, 0);
  b->setvalue(100);
  ASSERT_TRUE(b->Backdrop());
  EXPECT_EQ(b->valuep, nullptr);
  const Picture& p = *b->Backdrop();
  const Color L = grey(170), D = grey(64), B = grey(128);
  // Rows from top to bottom: light outer ring on top and left, dark on bottom and right, border
  // colour on the inner ring.
  const std::vector<Color> want = {L, L, L, D, L, B, B, D, L, B, B, D, L, D, D, D};
  std::vector<Color> got;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) got.push_back(p.Pixel(x, y));
  EXPECT_EQ(got, want) << "only the two rings";

  for (auto [w, h] : {std::pair{3, 10}, {70, 3}}) {
    auto s = flatBar(w, h, true, 0);
    // A 1 x 1 backdrop is set first so that its clearing can be seen when checksettings rejects
    // these sizes.
    s->setBackdrop(Picture::create(1, 1));
    s->setvalue(50);
    EXPECT_EQ(s->Backdrop(), nullptr) << w << "x" << h;
  }
}

// ---------------------------------------------------------------- fill styles

struct StyleFixture : ProgressTest {
  // This bar never gets bounds and is never opened; pi is set by hand so the sine styles see real
  // angles.
  CustomProgress c{"styles"};
  StyleFixture() { c.pi = kPi; }
  CustomProgress::PicturePtr draw(int mode, int w, int h, int dir, double phase = 0) {
    // Each call draws into a fresh white picture; any mode above 3 goes to style 4.
    auto p = Picture::create(w, h);
    switch (mode) {
      case 0: return c.drawmode0(p, dir);
      case 1: return c.drawmode1(p, dir);
      case 2: return c.drawmode2(p, dir);
      case 3: return c.drawmode3(p, dir, phase);
      default: return c.drawmode4(p, dir, phase);
    }
  }
};

TEST_F(StyleFixture, SymmetricGradients) {
  // Style 0 runs linearly per channel from seccolor at both edges to maincolor in the middle, with
  // two middle lines when the thickness is even (4 lines: 0, 50, 50, 0). Style 1 bends the same
  // path through modcolorv.
  struct Case {
    const char* what;
    int mode;
    Color sec, main;
    int thickness;
    std::vector<Color> lines;
  } cases[] = {
      {"style 0, 4 lines", 0, 0, grey(100), 4, greys({0, 50, 50, 0})},
      {"style 0, 5 lines", 0, 0, grey(100), 5, greys({0, 50, 100, 50, 0})},
      {"style 0, 1 line", 0, 0, grey(100), 1, greys({100})},
      {"style 0, 2 lines", 0, 0, grey(100), 2, greys({0, 0})},
      {"P11", 0, RGB(222, 1, 22), 0xFFFFFF, 3, {RGB(222, 1, 22), 0xFFFFFF, RGB(222, 1, 22)}},
      {"P1",
       0,
       RGB(173, 164, 164),
       RGB(170, 165, 157),
       10,
       {RGB(173, 164, 164), RGB(172, 164, 162), RGB(171, 164, 161), RGB(171, 164, 159), RGB(170, 164, 158),
        RGB(170, 164, 158), RGB(171, 164, 159), RGB(171, 164, 161), RGB(172, 164, 162), RGB(173, 164, 164)}},
      {"style 1, 3 lines", 1, 0, grey(100), 3, greys({62, 100, 62})},
      {"style 1, 2 lines", 1, 0, grey(100), 2, greys({62, 62})},
      {"style 1, 4 lines", 1, 0, grey(100), 4, greys({45, 77, 77, 45})},
      {"style 1, 1 line", 1, 0, grey(100), 1, greys({100})},
      // Half = 5. Red: t = 3/5 held as Single is 0.6000000238, and 25 - 15.00000095
      // truncates to 9 (exactly 15 with t as a Double). Green: 1/5, 2/5, 3/5, 4/5
      // times -5, held as Single, are exactly -1, -2, -3, -4 (as Doubles they
      // overshoot, and 5 - 1.0000000149 truncates to 3).
      {"style 0, step and its product held as Single",
       0,
       RGB(25, 5, 0),
       RGB(0, 0, 100),
       10,
       {RGB(25, 5, 0), RGB(20, 4, 20), RGB(15, 3, 40), RGB(9, 2, 60), RGB(5, 1, 80), RGB(5, 1, 80), RGB(9, 2, 60),
        RGB(15, 3, 40), RGB(20, 4, 20), RGB(25, 5, 0)}},
      // The factor is 1 + (1/2) x (249/83 - 1) = 2, and 255 - 249 / 2 = 130.5.
      {"style 1, a half rounds away from zero", 1, grey(6), grey(172), 2, greys({131, 131})},
  };
  for (const auto& k : cases) {
    c.seccolor = k.sec;
    c.maincolor = k.main;
    // Direction 5 is drawn like the horizontal directions.
    for (int dir : {0, 1, 2, 3, 5}) {
      const bool vertical = dir == 2 || dir == 3;
      // The thickness is the height of horizontal bars and the width of vertical ones; the length
      // is always 6.
      auto p = vertical ? draw(k.mode, k.thickness, 6, dir) : draw(k.mode, 6, k.thickness, dir);
      ASSERT_TRUE(p) << k.what;
      EXPECT_EQ(vertical ? row(*p, 3) : column(*p, 3), k.lines) << k.what << " direction " << dir;
      EXPECT_TRUE(uniformAlong(*p, !vertical)) << k.what << " direction " << dir;
    }
  }
}

TEST_F(StyleFixture, TilePositions) {
  // Tile pixel (x, y) is RGB(x, y, 7); a picture pixel maps to a tile row
  // (vertical tiling) or column (horizontal tiling), or -1 when left cleared.
  struct Case {
    const char* what;
    int dir, pw, ph, tw, th;
    std::vector<int> tileIndex;  // per picture row (dir 2, 3) or column (others)
  } cases[] = {
      {"upwards", 2, 5, 10, 5, 4, {2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"downwards", 3, 5, 10, 5, 4, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {"leftwards", 1, 10, 5, 4, 5, {2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"rightwards", 0, 10, 5, 4, 5, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {"other direction", 8, 10, 5, 4, 5, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {"upwards exact", 2, 5, 8, 5, 4, {0, 1, 2, 3, 0, 1, 2, 3}},
      {"upwards tile too high", 2, 5, 3, 5, 4, {1, 2, 3}},
      {"downwards tile too high", 3, 5, 3, 5, 4, {0, 1, 2}},
      {"leftwards tile too wide", 1, 3, 5, 4, 5, {1, 2, 3}},
  };
  for (const auto& k : cases) {
    c.fillpic = Picture::create(k.tw, k.th);
    // Each tile pixel encodes its own coordinates, so a picture pixel tells which tile pixel
    // landed there.
    for (int y = 0; y < k.th; ++y)
      for (int x = 0; x < k.tw; ++x) c.fillpic->setPixel(x, y, RGB(x, y, 7));
    auto p = draw(2, k.pw, k.ph, k.dir);
    ASSERT_TRUE(p) << k.what;
    const bool vertical = k.dir == 2 || k.dir == 3;
    for (int y = 0; y < k.ph; ++y)
      for (int x = 0; x < k.pw; ++x) {
        const Color want = vertical ? RGB(x, k.tileIndex[y], 7) : RGB(k.tileIndex[x], y, 7);
        EXPECT_EQ(p->Pixel(x, y), want) << k.what << " at " << x << "," << y;
      }
  }
}

TEST_F(StyleFixture, TilesLeaveTheRestOfTheThicknessCleared) {
  // A black 2 x 2 tile repeats only along the length; across the thickness it covers its own 2
  // pixels and leaves the rest white.
  c.fillpic = Picture::create(2, 2);
  c.fillpic->graphics()->FillRect(0, 0, 2, 2);  // black
  for (int dir : {2, 3}) {
    auto p = draw(2, 5, 4, dir);
    EXPECT_EQ(boundsOf(*p, 0), (Rect{0, 0, 2, 4})) << dir;
    EXPECT_EQ(boundsOf(*p, kWhite), (Rect{2, 0, 3, 4})) << dir;
  }
  for (int dir : {0, 1}) {
    auto p = draw(2, 4, 5, dir);
    EXPECT_EQ(boundsOf(*p, 0), (Rect{0, 0, 4, 2})) << dir;
    EXPECT_EQ(boundsOf(*p, kWhite), (Rect{0, 2, 4, 3})) << dir;
  }
  // Without a tile, style 2 returns the picture untouched.
  c.fillpic = nullptr;
  auto p = draw(2, 4, 5, 0);
  ASSERT_TRUE(p) << "no tile: the cleared picture";
  bool solid = false;
  EXPECT_EQ(boundsOf(*p, kWhite, &solid), (Rect{0, 0, 4, 5}));
  EXPECT_TRUE(solid);
}

TEST_F(StyleFixture, SineStripes) {
  // With sinlen 4, line i has the angle 2 pi i / 4 plus the phase, and its colour is maincolor
  // plus amplitude times the sine: 128 + 100 = 228, 128 - 100 = 28.
  c.maincolor = grey(128);
  c.sinamplitude = 100;
  c.sinlen = 4;
  const auto cycle = greys({128, 228, 128, 28, 128, 228, 128, 28, 128});
  // A phase of 2 pi gives the same stripes as 0.
  for (double phase : {0.0, 2 * kPi}) {
    auto p = draw(3, 9, 2, 0, phase);
    EXPECT_EQ(row(*p, 1), cycle) << "phase " << phase;
    EXPECT_TRUE(uniformAlong(*p, false));
    p = draw(3, 9, 2, 1, phase);
    EXPECT_EQ(row(*p, 0), std::vector<Color>(cycle.rbegin(), cycle.rend())) << "from the right edge";
    p = draw(3, 2, 9, 3, phase);
    EXPECT_EQ(column(*p, 1), cycle) << "from the top edge";
    p = draw(3, 2, 9, 2, phase);
    EXPECT_EQ(column(*p, 0), std::vector<Color>(cycle.rbegin(), cycle.rend())) << "from the bottom edge";
    // Style 4 runs across the thickness from the top or left edge, whatever the direction.
    for (int dir : {0, 1}) {
      p = draw(4, 3, 9, dir, phase);
      EXPECT_EQ(column(*p, 2), cycle) << "style 4 direction " << dir;
      EXPECT_TRUE(uniformAlong(*p, true));
    }
    for (int dir : {2, 3}) {
      p = draw(4, 9, 3, dir, phase);
      EXPECT_EQ(row(*p, 0), cycle) << "style 4 direction " << dir;
    }
  }
  c.sinamplitude = 200;
  // Each channel is clamped to 0..255: 128 + 200 gives 255 and 128 - 200 gives 0.
  EXPECT_EQ(row(*draw(3, 4, 1, 0), 0), greys({128, 255, 128, 0})) << "clamped";
  c.maincolor = RGB(10, 128, 250);
  c.sinamplitude = 20;
  // Channels are clamped separately, so only the blue channel reaches 255 here.
  EXPECT_EQ(row(*draw(3, 4, 1, 0), 0),
            (std::vector<Color>{RGB(10, 128, 250), RGB(30, 148, 255), RGB(10, 128, 250), RGB(0, 108, 230)}));
}

TEST_F(ProgressTest, SineStepsHeldAsSingleAndRoundedAwayFromZero) {
  // Line i of each sine drawing, with phase 0: the stripes of style 3 and the
  // lines of style 4 (both with a Double angle) and the indeterminate pattern
  // (a Single angle), each shown through setvalue.
  struct Case {
    const char* what;
    int sinlen, amplitude, line, want;  // maincolor is the grey 100
  } cases[] = {
      // sin = 0.72499993866 held as Single 0.72499996424; x 100 = 72.499996424
      // held as Single 72.5, which rounds to 73. With a Double sine the offset
      // is 72.49999237, with a Double offset 72.499996: both give 72.
      {"sine and offset held as Single", 337, 100, 125, 173},
      // 138 x 0.50362318754 = 69.49999988 held as Single 69.5 rounds to 70.
      {"offset held as Single", 125, 138, 52, 170},
      // 183 x Single(0.46174861323) = 84.4999938 held as Single 84.49999237
      // rounds to 84; with the Double sine it would be held as 84.5.
      {"sine held as Single", 144, 183, 11, 184},
      // sin(pi / 6) = 0.49999999999999994 held as Single 0.5: 100.5 gives 101.
      {"half rounds away from zero", 12, 1, 1, 101},
  };
  for (const auto& c : cases) {
    // The picture is made line + 1 long, so the line under test is the last one; style 4 lines run
    // down a 1-wide picture.
    const int n = c.line + 1;
    struct Drawing {
      const char* name;
      int mode, w, h, maximum, x, y;
    } drawings[] = {
        {"style 3", 3, n, 1, 1, c.line, 0},
        {"style 4", 4, 1, n, 1, 0, c.line},
        {"pattern", 0, n, 1, 0, c.line, 0},
    };
    for (const auto& d : drawings) {
      auto b = bar(d.w, d.h);
      b->mode = d.mode;
      b->maincolor = grey(100);
      b->sinamplitude = c.amplitude;
      b->sinlen = c.sinlen;
      b->maximum = d.maximum;
      b->Open();
      // With maximum 1, setvalue(1) fills the whole bar, so the backdrop shows the style
      // unchanged.
      b->setvalue(1);
      ASSERT_TRUE(b->Backdrop()) << c.what << ", " << d.name;
      EXPECT_EQ(b->Backdrop()->Pixel(d.x, d.y), grey(c.want)) << c.what << ", " << d.name;
    }
  }
}

TEST_F(StyleFixture, SineFlatCases) {
  c.maincolor = RGB(40, 100, 200);
  c.sinlen = 7;
  // With amplitude 0 every line is maincolor, whatever the phase.
  c.sinamplitude = 0;
  for (int mode : {3, 4}) {
    bool solid = false;
    EXPECT_EQ(boundsOf(*draw(mode, 9, 5, 0, 1.0), RGB(40, 100, 200), &solid), (Rect{0, 0, 9, 5})) << mode;
    EXPECT_TRUE(solid);
  }
  // Before opening every angle is 0: one colour, maincolor moved by amplitude x sin(phase).
  c.pi = 0;
  c.sinamplitude = 100;
  // 40 + 100 x 0.479 = 87.9 gives 88, and likewise 148 and 248 for the other channels.
  const Color want = RGB(88, 148, 248);  // sin(0.5) = 0.479...
  for (int mode : {3, 4}) {
    bool solid = false;
    EXPECT_EQ(boundsOf(*draw(mode, 9, 5, 0, 0.5), want, &solid), (Rect{0, 0, 9, 5})) << mode;
    EXPECT_TRUE(solid);
  }
  // A single line is coloured as line 0 (angle 2 pi): sin(2 pi + 1) = sin(1).
  c.pi = kPi;
  // sin(1) is 0.841..., so 40 + 84.1 gives 124, 100 + 84.1 gives 184, and 200 + 84.1 is clamped to
  // 255.
  EXPECT_EQ(draw(3, 1, 5, 0, 1.0)->Pixel(0, 0), RGB(124, 184, 255));
  EXPECT_EQ(draw(4, 9, 1, 0, 1.0)->Pixel(8, 0), RGB(124, 184, 255));
}

TEST_F(StyleFixture, StylesFailWithoutPictureOrSurface) {
  // Every style needs a picture with a drawing surface; without either it returns null.
  c.seccolor = 0;
  c.maincolor = grey(100);
  c.sinlen = 4;
  c.fillpic = Picture::create(2, 2);
  for (int mode = 0; mode <= 4; ++mode) {
    CustomProgress::PicturePtr none;
    auto r = mode == 0   ? c.drawmode0(none, 0)
             : mode == 1 ? c.drawmode1(none, 0)
             : mode == 2 ? c.drawmode2(none, 0)
             : mode == 3 ? c.drawmode3(none, 0, 0)
                         : c.drawmode4(none, 0, 0);
    EXPECT_EQ(r, nullptr) << "nil picture, style " << mode;
    auto p = Picture::create(4, 4);
    p->detachGraphicsForTesting();
    r = mode == 0   ? c.drawmode0(p, 0)
        : mode == 1 ? c.drawmode1(p, 0)
        : mode == 2 ? c.drawmode2(p, 0)
        : mode == 3 ? c.drawmode3(p, 0, 0)
                    : c.drawmode4(p, 0, 0);
    EXPECT_EQ(r, nullptr) << "no surface, style " << mode;
  }
}

TEST_F(ProgressTest, EveryModeThroughSetvalue) {
  // mode selects the style; values outside 1..4 draw style 0.
  for (int mode : {-1, 0, 1, 2, 3, 4, 5}) {
    auto b = bar(20, 5);
    b->seccolor = 0;
    b->maincolor = grey(100);
    b->sinamplitude = 50;
    b->mode = mode;
    b->maximum = 10;
    b->Open();
    b->setvalue(10);
    ASSERT_TRUE(b->valuep) << mode;
    ASSERT_TRUE(b->Backdrop()) << mode;
    const Picture& p = *b->Backdrop();
    switch (mode) {
      case 1: EXPECT_EQ(column(p, 0), greys({45, 77, 100, 77, 45})); break;
      case 2: EXPECT_EQ(boundsOf(p, kWhite), (Rect{0, 0, 20, 5})) << "no tile"; break;
      case 3:
        EXPECT_EQ(b->sinlen, 1);
        EXPECT_EQ(boundsOf(p, grey(100)), (Rect{0, 0, 20, 5}));
        break;
      case 4:
        EXPECT_EQ(b->sinlen, 40);
        EXPECT_TRUE(uniformAlong(p, true));
        EXPECT_EQ(p.Pixel(0, 0), grey(100));
        // Across the thickness the last row is brighter than the first in its low byte.
        EXPECT_GT(p.Pixel(0, 4) & 0xFF, 100u);
        break;
      default: EXPECT_EQ(column(p, 0), greys({0, 50, 100, 50, 0})) << mode; break;
    }
  }
}

// ---------------------------------------------------------------- indeterminate pattern

TEST_F(ProgressTest, IndeterminatePattern) {
  auto b = bar(9, 3);
  b->maincolor = grey(128);
  b->backcolor = 0x0000BB;
  b->sinamplitude = 100;
  b->sinlen = 4;
  b->maximum = 100;
  b->Open();
  b->setvalue(40);
  // A maximum of 0 keeps the stored value 40 but draws the sine pattern along the length.
  b->maximum = 0;
  b->setvalue(70);
  EXPECT_EQ(b->value, 40.0f) << "value kept";
  ASSERT_TRUE(b->Backdrop());
  EXPECT_EQ(row(*b->Backdrop(), 2), greys({128, 228, 128, 28, 128, 228, 128, 28, 128}));
  EXPECT_TRUE(uniformAlong(*b->Backdrop(), false));

  b->sinamplitude = 0;
  // A negative maximum also draws the pattern; with amplitude 0 it is maincolor throughout.
  b->maximum = -3;
  b->setvalue(1);
  bool solid = false;
  EXPECT_EQ(boundsOf(*b->Backdrop(), grey(128), &solid), (Rect{0, 0, 9, 3}));
  EXPECT_TRUE(solid);

  // With the border, inside the rings.
  auto w = bar(10, 6);
  w->maincolor = 0x336699;
  w->hasborder = true;
  w->Open();
  w->setvalue(0);
  // The 10 x 6 bar minus two rings on each side leaves a 6 x 2 inner area for the pattern.
  EXPECT_EQ(boundsOf(*w->Backdrop(), 0x336699, &solid), (Rect{2, 2, 6, 2}));
  EXPECT_TRUE(solid);

  // Other directions show the bare picture over the whole inner area.
  for (int dir : {1, 2, 3}) {
    auto d = bar(9, 3);
    d->maincolor = grey(128);
    d->backcolor = 0x0000BB;
    d->direction = dir;
    d->Open();
    d->setvalue(0);
    EXPECT_EQ(boundsOf(*d->Backdrop(), kWhite, &solid), (Rect{0, 0, 9, 3})) << dir;
    EXPECT_TRUE(solid);
  }
}

TEST_F(ProgressTest, PatternHoldsTheAngleAsSingleUnlikeTheStripes) {
  // At 11/12 of the period the sine is -0.5: the pattern's Single angle gives
  // -0.50000004 (99.49999994 rounds to 99), the stripes' Double angle exactly
  // -0.5 (99.5 rounds away from zero to 100).
  auto b = bar(12, 1);
  b->maincolor = grey(100);
  b->sinamplitude = 1;
  b->sinlen = 12;
  b->pi = kPi;
  // drawwaiting builds the pattern into valuep directly, without Open; pi is set by hand.
  b->drawwaiting();
  ASSERT_TRUE(b->valuep);
  EXPECT_EQ(b->valuep->Pixel(11, 0), grey(99));
  auto p = b->drawmode3(Picture::create(12, 1), 0, 0.0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Pixel(11, 0), grey(100));
}

// ---------------------------------------------------------------- failures

TEST_F(ProgressTest, FailurePaths) {
  struct Case {
    const char* what;
    bool border;
    int maximum;
    // failCreations(1, skip) lets skip picture creations succeed and makes the next one fail; in
    // setvalue they come in this order.
    int skip;  // creations that succeed before one fails: value, composed, border
    bool wantBackdrop;
    Rect filled;  // the filled part, {0,0,0,0} when left out
    bool wantBorder;
  } cases[] = {
      {"filled part", false, 100, 0, true, {0, 0, 0, 0}, false},
      {"composed picture", false, 100, 1, false, {}, false},
      {"border", true, 100, 2, true, {0, 0, 33, 6}, false},
      {"filled part with border", true, 100, 0, true, {0, 0, 0, 0}, true},
      {"composed picture with border", true, 100, 1, false, {}, false},
      {"pattern", false, 0, 0, false, {}, false},
      {"nothing fails", true, 100, 5, true, {2, 2, 33, 6}, true},
  };
  for (const auto& c : cases) {
    auto b = flatBar(70, 10, c.border, 0);
    b->maximum = c.maximum;
    Picture::failCreations(1, c.skip);
    b->setvalue(50);
    // The one-argument form turns failures off before the pixels are inspected.
    Picture::failCreations(0);
    if (!c.wantBackdrop) {
      EXPECT_EQ(b->Backdrop(), nullptr) << c.what;
      continue;
    }
    ASSERT_TRUE(b->Backdrop()) << c.what;
    const Picture& p = *b->Backdrop();
    EXPECT_EQ(boundsOf(p, 0x00AA00), c.filled) << c.what;
    // A light outer pixel (128 through factor 1.5 gives 170) shows the rings were drawn.
    EXPECT_EQ(p.Pixel(0, 0) == grey(170), c.wantBorder) << c.what;
    if (c.border && !c.wantBorder) {
      EXPECT_EQ(b->borderp, nullptr) << c.what;
      // Without the border picture, the corner at inset 0 shows the background.
      EXPECT_EQ(p.Pixel(69, 9), 0x0000BBu) << c.what << ": background at inset 0";
    }
  }
}

TEST_F(ProgressTest, ANewValueWithoutPictureClearsTheOldFill) {
  // A bar at 50 % whose next value picture is not made shows no fill at all.
  struct Case {
    const char* what;
    bool failPicture;
    float next;
  } cases[] = {
      {"value picture cannot be made", true, 60}, {"filled part under one pixel", false, 1},  // 70 x 0.01 = 0.7
  };
  for (const auto& c : cases) {
    for (bool border : {false, true}) {
      auto b = flatBar(70, 10, border, 0);
      b->setvalue(50);
      ASSERT_TRUE(b->valuep) << c.what;
      if (c.failPicture) Picture::failCreations(1);
      b->setvalue(c.next);
      Picture::failCreations(0);
      // The old value picture is dropped, and the backdrop shows background over the whole inner
      // area.
      EXPECT_EQ(b->valuep, nullptr) << c.what;
      ASSERT_TRUE(b->Backdrop()) << c.what;
      const int m = border ? 2 : 0;
      bool solid = false;
      EXPECT_EQ(boundsOf(*b->Backdrop(), 0x0000BB, &solid), (Rect{m, m, 70 - 2 * m, 10 - 2 * m}))
          << c.what << " border " << border;
      EXPECT_TRUE(solid) << c.what << " border " << border;
    }
  }
}

TEST_F(ProgressTest, EmptyCanvasForSizesThePlatformRefuses) {
  // Zero, negative and oversized sides are refused for picture creation, and setvalue then clears
  // any backdrop already set, both for a value and for the pattern.
  for (auto [w, h] : {std::pair{0, 10}, {70, 0}, {-4, 10}, {Picture::kMaxSide + 1, 2}}) {
    auto b = flatBar(w, h, false, 0);
    b->setBackdrop(Picture::create(1, 1));
    b->setvalue(50);
    EXPECT_EQ(b->Backdrop(), nullptr) << w << "x" << h;
    b->maximum = 0;
    b->setvalue(50);
    EXPECT_EQ(b->Backdrop(), nullptr) << w << "x" << h << " indeterminate";
  }
}

TEST_F(ProgressTest, RecoversAfterAFailure) {
  auto b = flatBar(70, 10, false, 0);
  // The composed picture fails once; the next setvalue runs with creation working again.
  Picture::failCreations(1, 1);
  b->setvalue(50);
  EXPECT_EQ(b->Backdrop(), nullptr);
  b->setvalue(20);
  ASSERT_TRUE(b->Backdrop());
  // 20 percent of 70 is 14 pixels.
  EXPECT_EQ(boundsOf(*b->Backdrop(), 0x00AA00), (Rect{0, 0, 14, 10}));
}

}  // namespace
