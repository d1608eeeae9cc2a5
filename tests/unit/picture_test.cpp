/*
 * Tests the Picture pixel buffer and the Graphics surface it hands out: which sizes and depths
 * creation accepts, a switch that forces creations to fail, and line, rectangle and picture
 * drawing with clipping, plus direct pixel access. The PictureTest fixture clears any forced
 * failures after each test so that one test's setting cannot reach the next. The rows() helper
 * turns a picture into strings, so each expected drawing can be written as a small grid.
 */
#include "platform/graphics/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Color;
using platform::Graphics;
using platform::Picture;
using platform::RGB;

namespace {

// Ends any pending creation failure, also when a test fails half-way.
struct PictureTest : ::testing::Test {
  // TearDown runs even after a failed assertion, so a failCreations left active by a test is
  // always ended here.
  void TearDown() override { Picture::failCreations(0, 0); }
};

// The picture as rows of characters: '.' white, '#' the given colour, '?' anything else.
std::vector<std::string> rows(const Picture& p, Color ink) {
  std::vector<std::string> out;
  for (int y = 0; y < p.Height(); ++y) {
    std::string r;
    for (int x = 0; x < p.Width(); ++x) {
      const Color c = p.Pixel(x, y);
      r += c == 0xFFFFFF ? '.' : c == ink ? '#' : '?';
    }
    out.push_back(r);
  }
  return out;
}

TEST_F(PictureTest, RgbPacksComponents) {
  // Red goes in the high byte, green in the middle and blue in the low byte: RGB(1, 2, 3) is
  // 0x010203.
  EXPECT_EQ(RGB(0xAD, 0xA4, 0xA4), 0xADA4A4u);
  EXPECT_EQ(RGB(0, 0, 0), 0u);
  EXPECT_EQ(RGB(255, 255, 255), 0xFFFFFFu);
  EXPECT_EQ(RGB(1, 2, 3), 0x010203u);
}

TEST_F(PictureTest, NewPictureIsClearedAtItsSize) {
  // With only two arguments the depth is 24, as Depth() shows below.
  auto p = Picture::create(3, 2);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 3);
  EXPECT_EQ(p->Height(), 2);
  EXPECT_EQ(p->Depth(), 24);
  EXPECT_EQ(rows(*p, 0), (std::vector<std::string>{"...", "..."}));
  // graphics() hands back the same surface on every call, so settings such as the foreground
  // colour carry over between fetches.
  EXPECT_EQ(p->graphics(), p->graphics()) << "every fetch returns the same surface";
}

// Refused are sides of zero or less, a side above kMaxSide, a kMaxSide by kMaxSide square even
// though each side alone is allowed, and depth 32; a 1x1 picture at depth 24 is still accepted.
TEST_F(PictureTest, RefusedSizesAndDepths) {
  struct Case {
    int w, h, depth;
  } cases[] = {{0, 1, 24},
               {1, 0, 24},
               {-1, 5, 24},
               {5, -1, 24},
               {Picture::kMaxSide + 1, 1, 24},
               {1, Picture::kMaxSide + 1, 24},
               {Picture::kMaxSide, Picture::kMaxSide, 24},
               {4, 4, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(Picture::create(c.w, c.h, c.depth), nullptr) << c.w << "x" << c.h << "@" << c.depth;
  }
  EXPECT_NE(Picture::create(1, 1, 24), nullptr);
}

TEST_F(PictureTest, FailCreationsSkipsThenFails) {
  // Traced here, failCreations(2, 1) lets one creation through, fails the next two, then stops
  // failing; a later call with a count of 0 cancels a pending setting such as failCreations(5).
  Picture::failCreations(2, 1);
  EXPECT_NE(Picture::create(1, 1), nullptr);  // skipped
  EXPECT_EQ(Picture::create(1, 1), nullptr);
  EXPECT_EQ(Picture::create(1, 1), nullptr);
  EXPECT_NE(Picture::create(1, 1), nullptr);  // over
  Picture::failCreations(5);
  Picture::failCreations(0);
  EXPECT_NE(Picture::create(1, 1), nullptr) << "a count of 0 ends it";
}

// Both end points are drawn and points off the picture are dropped. The clipped diagonal from
// (-1,3) to (3,-1) keeps only (0,2), (1,1) and (2,0).
TEST_F(PictureTest, LinesIncludeBothEndsAndClip) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<std::string> want;
  } cases[] = {
      {"row", 1, 1, 3, 1, {".....", ".###.", "....."}},
      {"row reversed", 3, 1, 1, 1, {".....", ".###.", "....."}},
      {"column", 2, 0, 2, 2, {"..#..", "..#..", "..#.."}},
      {"single pixel", 4, 2, 4, 2, {".....", ".....", "....#"}},
      {"row past both ends", -10, 0, 10, 0, {"#####", ".....", "....."}},
      {"column below", 0, 1, 0, 99, {".....", "#....", "#...."}},
      {"outside", 0, 5, 4, 5, {".....", ".....", "....."}},
      {"diagonal", 0, 0, 2, 2, {"#....", ".#...", "..#.."}},
      {"diagonal clipped", -1, 3, 3, -1, {"..#..", ".#...", "#...."}},
  };
  for (const auto& c : cases) {
    auto p = Picture::create(5, 3);
    Graphics& g = *p->graphics();
    g.setForeColor(0x123456);
    g.DrawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(rows(*p, 0x123456), c.want) << c.what;
  }
}

// Rectangles are clipped to the picture, and a zero or negative width or height draws nothing. For
// "clipped top-left", x runs from -2 to 0 and y from -2 to 1, which leaves column 0 of rows 0 and
// 1.
TEST_F(PictureTest, FillAndClearRectangles) {
  struct Case {
    const char* what;
    int x, y, w, h;
    std::vector<std::string> want;
  } cases[] = {
      {"inside", 1, 1, 2, 1, {"....", ".##.", "...."}},
      {"clipped top-left", -2, -2, 3, 4, {"#...", "#...", "...."}},
      {"clipped bottom-right", 3, 2, 50, 50, {"....", "....", "...#"}},
      {"zero width", 0, 0, 0, 3, {"....", "....", "...."}},
      {"negative height", 0, 0, 4, -1, {"....", "....", "...."}},
      {"whole", 0, 0, 4, 3, {"####", "####", "####"}},
  };
  for (const auto& c : cases) {
    auto p = Picture::create(4, 3);
    Graphics& g = *p->graphics();
    g.setForeColor(0xABCDEF);
    g.FillRect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(rows(*p, 0xABCDEF), c.want) << c.what;
  }
  auto p = Picture::create(4, 3);
  Graphics& g = *p->graphics();
  g.setForeColor(0);
  g.FillRect(0, 0, 4, 3);
  // ClearRect paints white over the area whatever the foreground colour is.
  g.ClearRect(1, 0, 2, 2);
  EXPECT_EQ(rows(*p, 0), (std::vector<std::string>{"#..#", "#..#", "####"}));
  EXPECT_EQ(g.ForeColor(), 0u) << "clearing keeps the foreground colour";
}

TEST_F(PictureTest, DrawPictureCopiesOpaqueAndClips) {
  // A 2 x 2 source with four distinct pixels, one of them white.
  auto src = Picture::create(2, 2);
  src->setPixel(0, 0, 0x000001);
  src->setPixel(1, 0, 0x000002);
  src->setPixel(0, 1, 0x000003);
  src->setPixel(1, 1, 0xFFFFFF);
  // Passing kNaturalSize as a size draws the source at its own size, as the "natural" cases show.
  const int N = Graphics::kNaturalSize;
  struct Case {
    const char* what;
    int x, y, w, h, sx, sy, sw, sh;
    std::vector<Color> want;  // the 3 x 3 target, row by row; 9 = the black fill
  } cases[] = {
      {"natural at 1,1", 1, 1, N, N, 0, 0, N, N, {9, 9, 9, 9, 1, 2, 9, 3, 0xFFFFFF}},
      {"natural at -1,-1", -1, -1, N, N, 0, 0, N, N, {0xFFFFFF, 9, 9, 9, 9, 9, 9, 9, 9}},
      {"natural at 2,2", 2, 2, N, N, 0, 0, N, N, {9, 9, 9, 9, 9, 9, 9, 9, 1}},
      {"part", 0, 0, 1, 2, 1, 0, 1, 2, {2, 9, 9, 0xFFFFFF, 9, 9, 9, 9, 9}},
      {"part beyond source", 0, 0, 2, 2, 1, 1, 2, 2, {0xFFFFFF, 9, 9, 9, 9, 9, 9, 9, 9}},
      {"width 0", 0, 0, 0, 2, 0, 0, 0, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {"sizes differ", 0, 0, 2, 2, 0, 0, 1, 1, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
  };
  // White source pixels are copied like any other, so no colour is treated as transparent. At
  // (-1,-1) only source pixel (1,1), the white one, lands on the target, at (0,0). A 1x1 source
  // part drawn into a 2x2 area draws nothing, so parts are never scaled.
  for (const auto& c : cases) {
    auto dst = Picture::create(3, 3);
    Graphics& g = *dst->graphics();
    g.setForeColor(9);
    g.FillRect(0, 0, 3, 3);
    g.DrawPicture(*src, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh);
    std::vector<Color> got;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) got.push_back(dst->Pixel(x, y));
    EXPECT_EQ(got, c.want) << c.what;
  }
  auto dst = Picture::create(3, 3);
  // With only a position, the whole source is drawn at its natural size: source (0,0) lands at
  // (1,0) and source (1,1) at (2,1).
  dst->graphics()->DrawPicture(*src, 1, 0);
  EXPECT_EQ(dst->Pixel(1, 0), 1u);
  EXPECT_EQ(dst->Pixel(2, 1), 0xFFFFFFu);
}

TEST_F(PictureTest, DrawPictureOntoItselfOverlapping) {
  auto p = Picture::create(1, 4);
  for (int y = 0; y < 4; ++y) p->setPixel(0, y, static_cast<Color>(y));
  // Rows 0 to 2 are copied onto rows 1 to 3 of the same picture. The result 0, 0, 1, 2 shows the
  // source is read as it was before any writing; otherwise row 0's value would be repeated down
  // the column.
  p->graphics()->DrawPicture(*p, 0, 1, 1, 3, 0, 0, 1, 3);
  EXPECT_EQ(p->Pixel(0, 0), 0u);
  EXPECT_EQ(p->Pixel(0, 1), 0u);
  EXPECT_EQ(p->Pixel(0, 2), 1u);
  EXPECT_EQ(p->Pixel(0, 3), 2u);
}

TEST_F(PictureTest, PixelAccessOutsideThrows) {
  auto p = Picture::create(2, 2);
  EXPECT_THROW(p->Pixel(2, 0), std::out_of_range);
  EXPECT_THROW(p->Pixel(0, -1), std::out_of_range);
  EXPECT_THROW(p->setPixel(-1, 0, 0), std::out_of_range);
  // Only the low 24 bits are stored, so 0xFF123456 reads back as 0x123456.
  p->setPixel(1, 1, 0xFF123456);
  EXPECT_EQ(p->Pixel(1, 1), 0x123456u) << "only 24 bits are kept";
}

TEST_F(PictureTest, DetachedGraphics) {
  auto p = Picture::create(2, 2);
  // After detaching, graphics() returns null instead of a surface.
  p->detachGraphicsForTesting();
  EXPECT_EQ(p->graphics(), nullptr);
}

}  // namespace
