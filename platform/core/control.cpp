#include "platform/core/control.h"

#include "platform/core/event_loop.h"
#include "platform/core/window.h"

namespace platform {

void Control::changed() {
  if (window_ != nullptr) window_->notifyControl(*this);
}

#define MORVANE_SET(field, v) \
  if (field == v) return;     \
  field = v;                  \
  changed()

void RectControl::setLeft(int v) { MORVANE_SET(left_, v); }
void RectControl::setTop(int v) { MORVANE_SET(top_, v); }
void RectControl::setWidth(int v) {
  if (width_ == v) return;
  width_ = v;
  onResized();
  changed();
}
void RectControl::setHeight(int v) {
  if (height_ == v) return;
  height_ = v;
  onResized();
  changed();
}
void RectControl::setVisible(bool v) { MORVANE_SET(visible_, v); }
void RectControl::setBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  onResized();
  changed();
}

void RectControl::raiseMouseMove(int x, int y) {
  if (MouseMove) dispatchEvent([&] { MouseMove(*this, x, y); });
}
void RectControl::raiseMouseEnter() {
  if (MouseEnter) dispatchEvent([&] { MouseEnter(*this); });
}
void RectControl::raiseMouseExit() {
  if (MouseExit) dispatchEvent([&] { MouseExit(*this); });
}
bool RectControl::raiseMouseDown(int x, int y) {
  bool result = false;
  if (MouseDown) dispatchEvent([&] { result = MouseDown(*this, x, y); });
  return result;
}

void StaticText::setText(std::string t) {
  if (text_ == t) return;
  text_ = std::move(t);
  changed();
}
void StaticText::setTextColor(Color c) { MORVANE_SET(textColor_, c); }
void StaticText::setTextSize(int s) { MORVANE_SET(textSize_, s); }
void StaticText::setBold(bool b) { MORVANE_SET(bold_, b); }

void Canvas::setBackdrop(std::shared_ptr<Picture> p) {
  backdrop_ = std::move(p);
  changed();
}

void Listbox::AddRow(std::string text) {
  rows_.push_back(std::move(text));
  changed();
}
void Listbox::DeleteAllRows() {
  rows_.clear();
  listIndex_ = -1;
  changed();
}
void Listbox::setListIndex(int i) {
  // Out of range means no selection.
  listIndex_ = (i >= 0 && i < ListCount()) ? i : -1;
  changed();
}
std::string Listbox::Text() const {
  if (listIndex_ < 0 || listIndex_ >= ListCount()) return {};
  return rows_[static_cast<std::size_t>(listIndex_)];
}
void Listbox::raiseDoubleClick() {
  if (DoubleClick) dispatchEvent([&] { DoubleClick(*this); });
}

#undef MORVANE_SET

}  // namespace platform
