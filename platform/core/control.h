// Controls as plain model objects: each holds its state and raises its events
// to the handler bound to it; a screen backend mirrors the state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Window;
class Picture;

// 0xRRGGBB
using Color = std::uint32_t;

// Stores v in field; true when that changed it (a change to be shown).
template <class T>
bool assignChanged(T& field, T v) {
  if (field == v) return false;
  field = std::move(v);
  return true;
}

class Control {
 public:
  explicit Control(std::string name) : name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Window* window() const { return window_; }
  void attach(Window* w) { window_ = w; }

 protected:
  // Tells the window's observer that something shown has changed.
  void changed();

 private:
  std::string name_;
  Window* window_ = nullptr;
};

// A control with a rectangle in window coordinates and mouse events.
class RectControl : public Control {
 public:
  using Control::Control;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }
  void setLeft(int v);
  void setTop(int v);
  void setWidth(int v);
  void setHeight(int v);
  void setVisible(bool v);
  // Initial rectangle, without raising change notices one by one.
  void setBounds(int left, int top, int width, int height);

  // Events, bound by the window; the control is the sender.
  std::function<void(RectControl& sender, int x, int y)> MouseMove;
  std::function<void(RectControl& sender)> MouseEnter;
  std::function<void(RectControl& sender)> MouseExit;
  std::function<bool(RectControl& sender, int x, int y)> MouseDown;

  // Raised by the screen backend (or a test); each runs through the event loop's dispatch.
  void raiseMouseMove(int x, int y);
  void raiseMouseEnter();
  void raiseMouseExit();
  bool raiseMouseDown(int x, int y);

 protected:
  virtual void onResized() {}

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

// A text label.
class StaticText : public RectControl {
 public:
  using RectControl::RectControl;
  const std::string& Text() const { return text_; }
  void setText(std::string t);
  Color TextColor() const { return textColor_; }
  void setTextColor(Color c);
  int TextSize() const { return textSize_; }
  void setTextSize(int s);
  bool Bold() const { return bold_; }
  void setBold(bool b);

 private:
  std::string text_;
  Color textColor_ = 0x000000;
  int textSize_ = 12;
  bool bold_ = false;
};

// A rectangular control whose backdrop picture is its content.
class Canvas : public RectControl {
 public:
  using RectControl::RectControl;
  const std::shared_ptr<Picture>& Backdrop() const { return backdrop_; }
  void setBackdrop(std::shared_ptr<Picture> p);
  // The control's Open event, raised once its initial properties are in force.
  virtual void Open() {}

 private:
  std::shared_ptr<Picture> backdrop_;
};

// A one-column list.
class Listbox : public RectControl {
 public:
  using RectControl::RectControl;
  void AddRow(std::string text);
  void DeleteAllRows();
  int ListCount() const { return static_cast<int>(rows_.size()); }
  int ListIndex() const { return listIndex_; }
  void setListIndex(int i);
  // The text of the selected row; empty when no row is selected.
  std::string Text() const;
  const std::string& Row(int i) const { return rows_.at(static_cast<std::size_t>(i)); }

  std::function<void(Listbox& sender)> DoubleClick;
  void raiseDoubleClick();

 private:
  std::vector<std::string> rows_;
  int listIndex_ = -1;
};

}  // namespace platform
