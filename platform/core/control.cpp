/*
 * Setters store a value with assignChanged and call changed only when it differs, except
 * setBounds, the Canvas, Listbox and selection setters, which always call it. changed calls
 * watchedStateChanged and then tells the attached window about this control. The raise functions
 * run whatever handler is bound through dispatchEvent, so a throwing handler is reported and never
 * escapes to the backend that raised the event.
 */
#include "platform/core/control.h"

#include "platform/core/event_loop.h"
#include "platform/core/watched_state.h"
#include "platform/core/window.h"

namespace platform {

// With no window attached (window_ null), only watchedStateChanged runs.
void Control::changed() {
  watchedStateChanged();
  if (window_ != nullptr) window_->notifyControl(*this);
}

void RectControl::setLeft(int v) {
  if (assignChanged(left_, v)) changed();
}
void RectControl::setTop(int v) {
  if (assignChanged(top_, v)) changed();
}
void RectControl::setWidth(int v) {
  // onResized runs before changed, so a subclass has adjusted to the new size before any notice
  // goes out.
  if (!assignChanged(width_, v)) return;
  onResized();
  changed();
}
void RectControl::setHeight(int v) {
  if (!assignChanged(height_, v)) return;
  onResized();
  changed();
}
void RectControl::setVisible(bool v) {
  if (assignChanged(visible_, v)) changed();
}
// Assigns without comparing, so onResized and changed each run exactly once, even when the
// rectangle is unchanged.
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
// Stays false when no handler is bound, when the handler throws, or when dispatch skips it after a
// quit request.
bool RectControl::raiseMouseDown(int x, int y) {
  bool result = false;
  if (MouseDown) dispatchEvent([&] { result = MouseDown(*this, x, y); });
  return result;
}

void StaticText::setText(std::string t) {
  if (assignChanged(text_, std::move(t))) changed();
}
void StaticText::setTextColor(Color c) {
  if (assignChanged(textColor_, c)) changed();
}
void StaticText::setTextSize(int s) {
  if (assignChanged(textSize_, s)) changed();
}
void StaticText::setBold(bool b) {
  if (assignChanged(bold_, b)) changed();
}

void Canvas::setBackdrop(std::shared_ptr<Picture> p) {
  backdrop_ = std::move(p);
  changed();
}

void Listbox::AddRow(std::string text) {
  rows_.push_back(std::move(text));
  changed();
}
// Resetting the index keeps the selection from pointing past the now empty row list.
void Listbox::DeleteAllRows() {
  rows_.clear();
  listIndex_ = -1;
  changed();
}
// With 3 rows, setListIndex(3) or setListIndex(-5) both leave -1; changed runs even when the index
// did not move.
void Listbox::setListIndex(int i) {
  // Out of range means no selection.
  listIndex_ = (i >= 0 && i < ListCount()) ? i : -1;
  changed();
}
// An index outside 0..ListCount()-1 yields an empty string rather than a bad access.
std::string Listbox::Text() const {
  if (listIndex_ < 0 || listIndex_ >= ListCount()) return {};
  return rows_[static_cast<std::size_t>(listIndex_)];
}
void Listbox::raiseDoubleClick() {
  if (DoubleClick) dispatchEvent([&] { DoubleClick(*this); });
}

}  // namespace platform
