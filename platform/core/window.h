// A window as a model object: position, size, cursor, its controls by name in
// creation order, and its events as virtual methods.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/control.h"
#include "platform/core/errors.h"

namespace platform {

class Graphics;

// A mouse cursor: the arrow, or one loaded from the application's resources.
class MouseCursor {
 public:
  explicit MouseCursor(std::string resourceName = {}) : resourceName_(std::move(resourceName)) {}
  bool isArrow() const { return resourceName_.empty(); }
  const std::string& resourceName() const { return resourceName_; }

 private:
  std::string resourceName_;
};
std::shared_ptr<MouseCursor> ArrowCursor();

// What a screen backend implements to mirror a window.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void windowChanged() = 0;
  virtual void controlChanged(Control& c) = 0;
  virtual void controlAdded(Control& c) = 0;
};

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void setLeft(int v);
  void setTop(int v);
  void setWidth(int v);
  void setHeight(int v);
  Color BackColor() const { return backColor_; }
  void setBackColor(Color c);
  const std::shared_ptr<MouseCursor>& Cursor() const { return cursor_; }
  void setMouseCursor(std::shared_ptr<MouseCursor> c);

  // Registers a control under its name; the window owns it.
  template <class T>
  T& add(std::unique_ptr<T> c) {
    T& ref = *c;
    addControl(std::move(c));
    return ref;
  }
  // The control of that name, or null when none is registered.
  Control* controlByName(const std::string& name) const;
  // The control of that name and kind; a missing name (or another kind)
  // raises the nil-object exception.
  template <class T>
  T& control(const std::string& name) const {
    T* c = dynamic_cast<T*>(controlByName(name));
    if (c == nullptr) throw NilObjectException("control " + name);
    return *c;
  }
  const std::vector<Control*>& controls() const { return order_; }

  void setObserver(WindowObserver* o) { observer_ = o; }
  WindowObserver* observer() const { return observer_; }
  void notifyControl(Control& c) {
    if (observer_ != nullptr) observer_->controlChanged(c);
  }

  // Events. The screen backend and the application raise them through
  // the raise* methods, which dispatch on the event loop.
  virtual void Open() {}
  virtual void Close() {}
  virtual void Activate() {}
  virtual void Paint(Graphics* g) { (void)g; }
  virtual bool KeyDown(const std::string& key) {
    (void)key;
    return false;
  }
  virtual void MouseMove(int x, int y) {
    (void)x;
    (void)y;
  }

  void raiseOpen();
  void raiseClose();
  void raiseActivate();
  void raisePaint();
  bool raiseKeyDown(const std::string& key);
  void raiseMouseMove(int x, int y);

  // Every window that exists, in creation order.
  static const std::vector<Window*>& all();

 private:
  void addControl(std::unique_ptr<Control> c);
  void changed();

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Color backColor_ = 0xFFFFFF;
  std::shared_ptr<MouseCursor> cursor_;
  std::vector<std::unique_ptr<Control>> owned_;
  std::vector<Control*> order_;
  std::unordered_map<std::string, Control*> byName_;
  WindowObserver* observer_ = nullptr;
};

}  // namespace platform
