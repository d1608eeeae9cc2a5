// CustomProgress: a progress bar canvas. Every setvalue draws the bar into a
// new off-screen picture and shows it as the canvas backdrop: a background, an
// optional two-pixel bevel border, and the filled part in one of five fill
// styles growing in one of four directions, or a standing sine pattern while
// the maximum is 0 or less. Drawing failures never reach the caller: a failed
// filled part or border is left out, any other failure leaves the canvas empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/control.h"
#include "platform/graphics/picture.h"

class CustomProgress : public platform::Canvas {
 public:
  using Color = platform::Color;
  using PicturePtr = std::shared_ptr<platform::Picture>;

  explicit CustomProgress(std::string name) : Canvas(std::move(name)) {}

  // Properties. Every one starts as 0, false or null.
  Color seccolor = 0;             // secondary colour of the fill styles
  Color maincolor = 0;            // main colour; base of the sine shadings
  Color bordercolor = 0;          // base colour of the bevel border
  std::int32_t maximum = 0;       // top of the range; 0 or less: indeterminate pattern
  PicturePtr borderp;             // the border made by the last drawborder
  PicturePtr valuep;              // the filled part or pattern made by the last drawing
  std::int32_t mode = 0;          // fill style 0..4 (any other value: 0)
  float value = 0;                // last clamped value shown while maximum > 0
  PicturePtr fillpic;             // the tile of fill style 2
  std::int32_t direction = 0;     // 0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom
  std::int32_t sinamplitude = 0;  // amplitude of the sine shading in colour steps
  std::int32_t sinlen = 0;        // period of the sine shading in pixels
  double pi = 0;                  // 3.141592653589793 once opened
  double sininitphase = 0;        // phase of the sine shading in radians
  bool hasborder = false;         // bevel border, content inset by 2 pixels
  Color backcolor = 0;            // colour of the part not covered by the filled part

  // The control's own Open event, raised (when set) at the end of Open.
  std::function<void(CustomProgress& sender)> OpenEvent;

  // Control.Open: sets pi, shows the first state, raises OpenEvent.
  void Open() override;

  // Shows the bar for v (a value that is not a number counts as 0). Never throws.
  void setvalue(float v) noexcept;

  // Settings check and reduction done before every drawing; throws on failure.
  bool checksettings();
  // Builds valuep for the fraction f (0..1) in the current fill style.
  void drawvalue(float f) noexcept;
  // Builds valuep as the indeterminate pattern; throws on failure.
  void drawwaiting();
  // Builds borderp; null when that fails.
  void drawborder() noexcept;

  // Colour arithmetic.
  static std::int32_t modcolorv(std::int32_t c, float x);
  static float getmaxmod(std::int32_t a, std::int32_t b);
  static float fitvalue(float v, float lo, float hi);

  // Fill styles: each clears p, paints its style into it and returns it, or
  // returns null for a null picture or when drawing fails.
  PicturePtr drawmode0(PicturePtr p, std::int32_t dir) noexcept;
  PicturePtr drawmode1(PicturePtr p, std::int32_t dir) noexcept;
  PicturePtr drawmode2(PicturePtr p, std::int32_t dir) noexcept;
  PicturePtr drawmode3(PicturePtr p, std::int32_t dir, double phase) noexcept;
  PicturePtr drawmode4(PicturePtr p, std::int32_t dir, double phase) noexcept;

  // Subtractive modulo: 0 when b = 0, b when a = 0, otherwise a with b
  // subtracted as long as a is not below b. The cases that would never end
  // (b < 0, a not finite, a subtraction that no longer changes a) and those
  // that need more than kGetmodMaxSteps subtractions give 0.
  static double getmod(double a, double b);
  static constexpr std::int64_t kGetmodMaxSteps = std::int64_t{1} << 20;

 private:
  // The colour of sine line i around maincolor, for the fill styles 3 and 4
  // (singlePhase false) and the indeterminate pattern, which holds the reduced
  // angle as a Single (singlePhase true).
  Color sineColor(std::int32_t i, double phase, bool singlePhase) const;
  // The symmetric gradients of styles 0 and 1; lineColor(i, half) gives the
  // colour of lines i and T - 1 - i.
  template <class LineColor>
  PicturePtr drawSymmetric(PicturePtr p, std::int32_t dir, LineColor lineColor) noexcept;
};
