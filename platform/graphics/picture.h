// Off-screen 24-bit pictures and their drawing surface.
//
// A picture holds one 32-bit word per pixel, 0x00RRGGBB, row by row with no
// padding (the layout of a cairo RGB24 image surface). A new picture is
// cleared: every pixel white. Every drawing operation clips to the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// 0xRRGGBB (the same type as in platform/core/control.h)
using Color = std::uint32_t;

// The colour (r << 16) | (g << 8) | b; each component is taken modulo 256.
constexpr Color RGB(int r, int g, int b) {
  return (static_cast<Color>(r & 0xFF) << 16) | (static_cast<Color>(g & 0xFF) << 8) | static_cast<Color>(b & 0xFF);
}

class Picture;

// The drawing surface of one picture.
class Graphics {
 public:
  // A width or height of this value in DrawPicture means the picture's own size.
  static constexpr int kNaturalSize = -10000;

  explicit Graphics(Picture& target) : target_(target) {}
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  int Width() const;
  int Height() const;

  Color ForeColor() const { return foreColor_; }
  void setForeColor(Color c) { foreColor_ = c & 0xFFFFFF; }

  // A line one pixel wide from (x1, y1) to (x2, y2), both end points included.
  void DrawLine(int x1, int y1, int x2, int y2);
  // The w x h pixels whose top-left pixel is (x, y), in the foreground colour.
  void FillRect(int x, int y, int w, int h);
  // Returns the rectangle to the cleared state (white).
  void ClearRect(int x, int y, int w, int h);
  // The whole of p, unscaled, with its top-left corner at (x, y).
  void DrawPicture(const Picture& p, int x, int y);
  // The source rectangle (sx, sy, sw, sh) of p into the destination rectangle
  // (x, y, w, h), copied opaque. kNaturalSize for a width or height stands for
  // p's width or height. The two rectangles must be of the same size; when they
  // are not, nothing is drawn (there is no scaling). A rectangle of width or
  // height 0 copies nothing.
  void DrawPicture(const Picture& p, int x, int y, int w, int h, int sx, int sy, int sw, int sh);

 private:
  void fill(int x, int y, int w, int h, Color c);

  Picture& target_;
  Color foreColor_ = 0x000000;
};

class Picture {
 public:
  static constexpr Color kCleared = 0xFFFFFF;
  // Largest width or height, and largest number of pixels, of one picture.
  static constexpr int kMaxSide = 16384;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

  // A new cleared picture, or null when it cannot be made: a width or height
  // below 1 or above the limits, a depth other than 24, or a failure asked for
  // by failCreations.
  static std::shared_ptr<Picture> create(int width, int height, int depth = 24);

  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Depth() const { return 24; }

  // The picture's one drawing surface (the same object on every call), or
  // null for a picture whose surface was taken away by detachGraphicsForTesting.
  Graphics* graphics() { return hasGraphics_ ? &graphics_ : nullptr; }

  // Pixel access; a position outside the picture throws std::out_of_range.
  Color Pixel(int x, int y) const;
  void setPixel(int x, int y, Color c);

  // Row-major pixels, Width() * Height() words of 0x00RRGGBB.
  const std::uint32_t* pixels() const { return pixels_.data(); }
  std::uint32_t* pixels() { return pixels_.data(); }

  // Test hooks. failCreations: after `skip` further successful creations, the
  // next `count` creations fail (return null); failCreations(0, 0) ends it.
  // The setting is per thread.
  static void failCreations(int count, int skip = 0);
  // Takes the drawing surface away, so that graphics() returns null.
  void detachGraphicsForTesting() { hasGraphics_ = false; }

 private:
  friend class Graphics;
  struct Token {};

 public:
  // Use create(); public only for std::make_shared.
  Picture(Token, int width, int height);

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  Graphics graphics_;
  bool hasGraphics_ = true;
};

}  // namespace platform
