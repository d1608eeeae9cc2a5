#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/core/event_loop.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/window.h"
#include "platform/graphics/picture.h"
#include "platform/gtk/display_loss.h"
#include "platform/gtk/gresource_fork.h"
#include "platform/web/web_host.h"
#include "platform/web/webkit_engine.h"

// Releases for the cairo and pango values drawn with here (see glib_ptr.h).
static void release(cairo_surface_t* p) noexcept { cairo_surface_destroy(p); }
static void release(PangoFontDescription* p) noexcept { pango_font_description_free(p); }

namespace platform {

namespace {

void setSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// The key as the window's KeyDown receives it: the character typed, or the
// control character that stands for a special key.
std::string keyText(const GdkEventKey* e) {
  switch (e->keyval) {
    case GDK_KEY_Escape: return "\x1b";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return "\r";
    case GDK_KEY_Tab: return "\t";
    case GDK_KEY_BackSpace: return "\b";
    case GDK_KEY_Delete: return "\x7f";
    case GDK_KEY_Home: return "\x01";
    case GDK_KEY_End: return "\x04";
    case GDK_KEY_Page_Up: return "\x0b";
    case GDK_KEY_Page_Down: return "\x0c";
    case GDK_KEY_Left: return "\x1c";
    case GDK_KEY_Right: return "\x1d";
    case GDK_KEY_Up: return "\x1e";
    case GDK_KEY_Down: return "\x1f";
    default: break;
  }
  const gunichar u = gdk_keyval_to_unicode(e->keyval);
  if (u == 0) return {};  // a modifier or a key without a character
  char buf[8] = {};
  const int n = g_unichar_to_utf8(u, buf);
  return std::string(buf, static_cast<std::size_t>(n));
}

bool contains(const RectControl& c, int x, int y) {
  return x >= c.Left() && y >= c.Top() && x < c.Left() + c.Width() && y < c.Top() + c.Height();
}

}  // namespace

// Shows one window model: an undecorated toplevel over the whole screen
// holding a stage, and on it the window's content (its own area, of the
// window's size and background colour) at the window's Left and Top. Moving
// the window moves the content on the stage, so it needs nothing of a window
// manager. Each shown control is a child of the content with its own GDK
// window, stacked in creation order. A change of a control re-applies only
// what changed: its place and size, or else its picture (a redraw of its own
// rectangle; a web view draws itself). The pointer's enter and exit come from
// pointer input only (motion, crossing, a button press): a control that shows,
// hides or moves under a resting pointer raises nothing until the pointer acts.
class WindowMirror final : public WindowObserver {
 public:
  explicit WindowMirror(Window& w);
  ~WindowMirror() override;
  WindowMirror(const WindowMirror&) = delete;
  WindowMirror& operator=(const WindowMirror&) = delete;

  void windowChanged() override;
  void controlChanged(Control& c) override;
  void controlAdded(Control& c) override;

  Window* window() const { return window_; }
  GtkWidget* toplevel() const { return top_.get(); }
  GtkWidget* content() const { return content_; }

 private:
  // Where a widget was last put on the content, and whether it is shown.
  struct Placed {
    bool known = false;  // nothing applied yet: everything is applied
    bool shown = false;
    int left = 0, top = 0, width = 0, height = 0;
  };
  struct Item {
    WindowMirror* mirror = nullptr;
    RectControl* control = nullptr;
    glib::GObjectPtr<GtkWidget> area;  // drawing area of a label, canvas or list
    glib::GObjectPtr<GtkWidget> web;   // the hosted web view's widget
    Placed placed;
    bool redrawDue = false;  // its picture or text changed since the last redraw
  };

  bool alive() const {
    const auto& all = Window::all();
    return std::find(all.begin(), all.end(), window_) != all.end();
  }
  void sync(Item& item);
  void syncWeb(Item& item, WebHost& host);
  bool placeWidget(GtkWidget* w, Placed& placed, bool shown, int left, int top, int width, int height);
  void queueRedraw(Item& item);
  void redrawDue();
  void restack();
  void applyCursor();
  void applyWebCursor(GtkWidget* web);
  GdkCursor* cursorFor(const MouseCursor& c);
  void releaseWeb(Item& item);

  // Window coordinates of a pointer position on the screen.
  void toWindow(double xRoot, double yRoot, int& x, int& y) const;
  RectControl* controlAt(int x, int y) const;
  void pointerAt(double xRoot, double yRoot, bool motion);
  void pointerGone();
  void settleHover();

  static gboolean onDrawArea(GtkWidget* w, cairo_t* cr, gpointer data);
  static gboolean onDrawContent(GtkWidget* w, cairo_t* cr, gpointer data);
  static gboolean onDrawStage(GtkWidget* w, cairo_t* cr, gpointer data);
  static gboolean onMotion(GtkWidget* w, GdkEventMotion* e, gpointer data);
  static gboolean onCrossing(GtkWidget* w, GdkEventCrossing* e, gpointer data);
  static gboolean onButtonPress(GtkWidget* w, GdkEventButton* e, gpointer data);
  static gboolean onKeyPress(GtkWidget* w, GdkEventKey* e, gpointer data);
  static gboolean onFocusIn(GtkWidget* w, GdkEvent* e, gpointer data);
  static gboolean onDelete(GtkWidget* w, GdkEvent* e, gpointer data);
  static gboolean onWebMotion(GtkWidget* w, GdkEventMotion* e, gpointer data);
  static gboolean onWebCrossing(GtkWidget* w, GdkEventCrossing* e, gpointer data);
  static gboolean onWebPress(GtkWidget* w, GdkEventButton* e, gpointer data);
  static gboolean onWebRelease(GtkWidget* w, GdkEventButton* e, gpointer data);
  static void onWebRealize(GtkWidget* w, gpointer data);
  static void onWebDestroy(GtkWidget* w, gpointer data);
  static GdkFilterReturn onXEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data);

  Window* window_;
  glib::GObjectPtr<GtkWidget> top_;
  GtkWidget* stage_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::unordered_map<Control*, std::unique_ptr<Item>> items_;
  // The control the pointer was last found over, and where the pointer last
  // was on the screen while over the toplevel: the control under it is
  // looked for again at the next pointer event.
  RectControl* hover_ = nullptr;
  bool pointerInside_ = false;
  double pointerXRoot_ = 0, pointerYRoot_ = 0;
  bool settling_ = false;
  // Where the last motion event was: only a motion event to another place is
  // a movement.
  bool motionKnown_ = false;
  double motionXRoot_ = 0, motionYRoot_ = 0;
  WebHost* pressed_ = nullptr;
  guint paintIdle_ = 0;
  // Changes of pictures and texts are redrawn at most once a redraw period:
  // the first at once, the ones that follow it together at the period's end.
  guint redrawTimer_ = 0;
  gint64 lastRedrawUs_ = 0;
  // What the content last showed: only a change of it is redrawn.
  int shownLeft_ = 0, shownTop_ = 0, shownWidth_ = -1, shownHeight_ = -1;
  Color shownBackColor_ = 0;
  std::map<std::string, glib::GObjectPtr<GdkCursor>> cursors_;
  // The cursor a web view showed before a resource cursor covered it.
  std::map<GtkWidget*, glib::GObjectPtr<GdkCursor>> webCursors_;
};

WindowMirror::WindowMirror(Window& w) : window_(&w) {
  // GTK keeps the toplevel in its list; the mirror holds a reference of its own.
  top_.reset(GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  gtk_window_set_decorated(GTK_WINDOW(top_.get()), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(top_.get()), FALSE);
  gtk_window_set_title(GTK_WINDOW(top_.get()), "");
  // Cover the main screen. Without a window manager only the explicit move
  // and size take effect; with one, full-screen mode does; ask for both.
  GdkDisplay* display = gtk_widget_get_display(top_.get());
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle geo{0, 0, 800, 600};
  if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &geo);
  gtk_window_move(GTK_WINDOW(top_.get()), geo.x, geo.y);
  gtk_window_set_default_size(GTK_WINDOW(top_.get()), geo.width, geo.height);
  gtk_widget_set_size_request(top_.get(), geo.width, geo.height);
  gtk_window_fullscreen(GTK_WINDOW(top_.get()));

  stage_ = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(top_.get()), stage_);
  content_ = gtk_fixed_new();
  gtk_widget_set_has_window(content_, TRUE);
  gtk_layout_put(GTK_LAYOUT(stage_), content_, 0, 0);

  // Pointer events over the content and its drawn controls bubble up to the
  // toplevel, where they are routed; web views report their own.
  const int pointer = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                      GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
  gtk_widget_add_events(content_, pointer);
  gtk_widget_add_events(stage_, pointer);
  gtk_widget_add_events(top_.get(), pointer | GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(stage_, "draw", G_CALLBACK(onDrawStage), this);
  g_signal_connect(content_, "draw", G_CALLBACK(onDrawContent), this);
  g_signal_connect(top_.get(), "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(top_.get(), "enter-notify-event", G_CALLBACK(onCrossing), this);
  g_signal_connect(top_.get(), "leave-notify-event", G_CALLBACK(onCrossing), this);
  g_signal_connect(top_.get(), "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(top_.get(), "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(top_.get(), "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(top_.get(), "delete-event", G_CALLBACK(onDelete), this);
  gdk_window_add_filter(nullptr, onXEvent, this);

  for (Control* c : w.controls()) controlAdded(*c);
  windowChanged();
  gtk_widget_show(stage_);
  gtk_widget_show(content_);
  gtk_widget_show(top_.get());
  restack();
  applyCursor();
  // Takes the keyboard focus, also without a window manager.
  gtk_window_present(GTK_WINDOW(top_.get()));
}

WindowMirror::~WindowMirror() {
  if (paintIdle_ != 0) g_source_remove(paintIdle_);
  if (redrawTimer_ != 0) g_source_remove(redrawTimer_);
  if (alive() && window_->observer() == this) window_->setObserver(nullptr);
  for (auto& [c, item] : items_) {
    releaseWeb(*item);
    if (item->area != nullptr) {
      g_signal_handlers_disconnect_by_data(item->area.get(), item.get());
      item->area.reset();
    }
  }
  gdk_window_remove_filter(nullptr, onXEvent, this);
  g_signal_handlers_disconnect_by_data(top_.get(), this);
  // Destroying the toplevel takes it out of GTK's list; the reference held
  // here goes right after.
  gtk_widget_destroy(top_.get());
  top_.reset();
}

void WindowMirror::windowChanged() {
  const Window& w = *window_;
  if (w.Width() != shownWidth_ || w.Height() != shownHeight_) {
    gtk_widget_set_size_request(content_, std::max(w.Width(), 1), std::max(w.Height(), 1));
  }
  if (w.Left() != shownLeft_ || w.Top() != shownTop_) gtk_layout_move(GTK_LAYOUT(stage_), content_, w.Left(), w.Top());
  if (w.BackColor() != shownBackColor_ || shownWidth_ < 0) gtk_widget_queue_draw(content_);
  shownLeft_ = w.Left();
  shownTop_ = w.Top();
  shownWidth_ = w.Width();
  shownHeight_ = w.Height();
  shownBackColor_ = w.BackColor();
  applyCursor();
}

void WindowMirror::controlAdded(Control& c) {
  auto* rc = dynamic_cast<RectControl*>(&c);
  if (rc == nullptr || items_.count(&c) != 0) return;  // timers and sockets are never drawn
  auto item = std::make_unique<Item>();
  item->mirror = this;
  item->control = rc;
  if (dynamic_cast<WebHost*>(rc) == nullptr) {
    // A drawing area has its own GDK window, so it stacks with the web views.
    item->area.reset(GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new())));
    g_signal_connect(item->area.get(), "draw", G_CALLBACK(onDrawArea), item.get());
    gtk_fixed_put(GTK_FIXED(content_), item->area.get(), rc->Left(), rc->Top());
  }
  Item& ref = *item;
  items_[&c] = std::move(item);
  sync(ref);
  restack();
}

void WindowMirror::controlChanged(Control& c) {
  auto it = items_.find(&c);
  if (it == items_.end()) return;
  sync(*it->second);
}

// Applies what differs from where the widget was last put; true when its
// place, size or visibility changed (GTK then redraws what it uncovers and
// covers). A move or resize re-lays out the whole content, so an unchanged
// place is never applied again.
bool WindowMirror::placeWidget(GtkWidget* w, Placed& placed, bool shown, int left, int top, int width, int height) {
  const bool fresh = !placed.known;
  placed.known = true;
  if (!shown) {
    if (!fresh && !placed.shown) return false;
    placed.shown = false;
    gtk_widget_hide(w);
    return true;
  }
  bool changed = false;
  if (fresh || width != placed.width || height != placed.height) {
    gtk_widget_set_size_request(w, width, height);
    placed.width = width;
    placed.height = height;
    changed = true;
  }
  if (fresh || left != placed.left || top != placed.top) {
    gtk_fixed_move(GTK_FIXED(content_), w, left, top);
    placed.left = left;
    placed.top = top;
    changed = true;
  }
  if (fresh || !placed.shown) {
    gtk_widget_show(w);
    placed.shown = true;
    changed = true;
  }
  return changed;
}

// A control's notice is for one property: its place, or else what it shows.
void WindowMirror::sync(Item& item) {
  if (auto* host = dynamic_cast<WebHost*>(item.control)) {
    syncWeb(item, *host);
    return;
  }
  const RectControl& c = *item.control;
  const bool shown = c.Visible() && c.Width() > 0 && c.Height() > 0;
  if (!placeWidget(item.area.get(), item.placed, shown, c.Left(), c.Top(), c.Width(), c.Height()) && shown) {
    queueRedraw(item);
  }
}

// The toolbar's bars and percentage change with every piece of an entry,
// many times a frame; each frame costs the X server and this thread far more
// than the few pixels drawn, so their redraws are gathered.
void WindowMirror::queueRedraw(Item& item) {
  constexpr gint64 kRedrawPeriodUs = 50 * 1000;
  item.redrawDue = true;
  if (redrawTimer_ != 0) return;
  const gint64 wait = lastRedrawUs_ + kRedrawPeriodUs - g_get_monotonic_time();
  if (wait <= 0) {
    redrawDue();
    return;
  }
  redrawTimer_ = g_timeout_add(
      static_cast<guint>((wait + 999) / 1000),
      [](gpointer d) -> gboolean {
        auto* m = static_cast<WindowMirror*>(d);
        m->redrawTimer_ = 0;
        m->redrawDue();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowMirror::redrawDue() {
  lastRedrawUs_ = g_get_monotonic_time();
  for (auto& [c, item] : items_) {
    if (!item->redrawDue) continue;
    item->redrawDue = false;
    if (item->area != nullptr) gtk_widget_queue_draw(item->area.get());
  }
}

void WindowMirror::syncWeb(Item& item, WebHost& host) {
  auto* view = dynamic_cast<WebKitView*>(host.WebView().get());
  GtkWidget* wanted = view != nullptr ? view->widget() : nullptr;
  if (wanted != item.web.get()) {
    releaseWeb(item);
    if (wanted != nullptr) {
      item.web = glib::retain(wanted);
      item.placed = Placed{};
      // A widget shown by another host first leaves it.
      if (GtkWidget* parent = gtk_widget_get_parent(wanted)) gtk_container_remove(GTK_CONTAINER(parent), wanted);
      gtk_widget_add_events(wanted, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
      gtk_widget_set_can_focus(wanted, TRUE);
      gtk_fixed_put(GTK_FIXED(content_), wanted, host.Left(), host.Top());
      g_signal_connect(wanted, "motion-notify-event", G_CALLBACK(onWebMotion), &item);
      g_signal_connect(wanted, "enter-notify-event", G_CALLBACK(onWebCrossing), &item);
      g_signal_connect(wanted, "button-press-event", G_CALLBACK(onWebPress), &item);
      g_signal_connect(wanted, "button-release-event", G_CALLBACK(onWebRelease), &item);
      g_signal_connect_after(wanted, "realize", G_CALLBACK(onWebRealize), &item);
      g_signal_connect(wanted, "destroy", G_CALLBACK(onWebDestroy), &item);
      restack();
      applyWebCursor(wanted);
    }
  }
  if (item.web == nullptr) return;
  if (host.Visible() && (host.Width() <= 0 || host.Height() <= 0)) {
    // A collapsed view shows nothing, but stays mapped (one pixel outside the
    // content), so that the engine keeps treating its page as visible and
    // does not throttle the page's timers.
    placeWidget(item.web.get(), item.placed, true, -1, -1, 1, 1);
    return;
  }
  placeWidget(item.web.get(), item.placed, host.Visible(), host.Left(), host.Top(), host.Width(), host.Height());
}

void WindowMirror::releaseWeb(Item& item) {
  if (item.web == nullptr) return;
  // The reference goes at the end, once the widget is out of the content.
  const glib::GObjectPtr<GtkWidget> owned = std::move(item.web);
  GtkWidget* w = owned.get();
  g_signal_handlers_disconnect_by_data(w, &item);
  webCursors_.erase(w);
  if (gtk_widget_get_parent(w) == content_) gtk_container_remove(GTK_CONTAINER(content_), w);
  if (pressed_ == item.control) pressed_ = nullptr;
}

void WindowMirror::restack() {
  for (Control* c : window_->controls()) {
    auto it = items_.find(c);
    if (it == items_.end()) continue;
    GtkWidget* w = it->second->area != nullptr ? it->second->area.get() : it->second->web.get();
    if (w == nullptr || !gtk_widget_get_realized(w) || !gtk_widget_get_has_window(w)) continue;
    if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_raise(gw);
  }
}

GdkCursor* WindowMirror::cursorFor(const MouseCursor& c) {
  const std::string key = c.isArrow() ? std::string() : cursorResourcePath(c.resourceName());
  auto it = cursors_.find(key);
  if (it != cursors_.end()) return it->second.get();
  GdkDisplay* display = gtk_widget_get_display(top_.get());
  glib::GObjectPtr<GdkCursor> cursor;
  if (!key.empty()) {
    glib::GErrorHolder error;
    glib::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_resource(key.c_str(), error.out()));
    if (pixbuf) {
      cursor.reset(gdk_cursor_new_from_pixbuf(display, pixbuf.get(), 0, 0));
    } else {
      DebugMessage("cursor " + key + ": " + error.message());
    }
  }
  if (!cursor) cursor.reset(gdk_cursor_new_from_name(display, "default"));
  if (!cursor) cursor.reset(gdk_cursor_new_for_display(display, GDK_LEFT_PTR));
  GdkCursor* shown = cursor.get();
  cursors_[key] = std::move(cursor);
  return shown;
}

void WindowMirror::applyCursor() {
  if (GdkWindow* gw = gtk_widget_get_window(top_.get())) gdk_window_set_cursor(gw, cursorFor(*window_->Cursor()));
  for (auto& [c, item] : items_) {
    if (item->web != nullptr) applyWebCursor(item->web.get());
  }
}

// A web view sets its own cursor on its own GDK window (a hand over links and
// so on), so a resource cursor of the window must go there too. Back to the
// arrow, the view gets its own cursor again.
void WindowMirror::applyWebCursor(GtkWidget* web) {
  GdkWindow* gw = gtk_widget_get_realized(web) ? gtk_widget_get_window(web) : nullptr;
  if (gw == nullptr) return;
  const MouseCursor& wanted = *window_->Cursor();
  auto saved = webCursors_.find(web);
  if (!wanted.isArrow()) {
    if (saved == webCursors_.end()) {
      GdkCursor* own = gdk_window_get_cursor(gw);
      webCursors_[web] = glib::retain(own);
    }
    gdk_window_set_cursor(gw, cursorFor(wanted));
  } else if (saved != webCursors_.end()) {
    gdk_window_set_cursor(gw, saved->second.get());
    webCursors_.erase(saved);
  }
}

// The stage stays where it is; the content stands on it at the window's Left
// and Top as the model has them, also before the screen has caught up.
void WindowMirror::toWindow(double xRoot, double yRoot, int& x, int& y) const {
  int ox = 0, oy = 0;
  if (GdkWindow* gw = gtk_layout_get_bin_window(GTK_LAYOUT(stage_))) gdk_window_get_origin(gw, &ox, &oy);
  x = static_cast<int>(std::floor(xRoot)) - ox - window_->Left();
  y = static_cast<int>(std::floor(yRoot)) - oy - window_->Top();
}

// The topmost shown control under a window position (the latest created).
RectControl* WindowMirror::controlAt(int x, int y) const {
  const auto& controls = window_->controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    auto found = items_.find(*it);
    if (found == items_.end()) continue;
    RectControl* rc = found->second->control;
    if (rc->Visible() && rc->Width() > 0 && rc->Height() > 0 && contains(*rc, x, y)) return rc;
  }
  return nullptr;
}

// The pointer is at this place of the screen. Enter and exit as it crosses
// controls; then, for a motion event to another place, the MouseMove of the
// control under it and of the window. Crossing events are never a movement:
// they also come when the window moves under a pointer at rest, and may carry
// the position in whole pixels where motion events carried fractions.
void WindowMirror::pointerAt(double xRoot, double yRoot, bool motion) {
  if (!alive()) return;
  pointerInside_ = true;
  pointerXRoot_ = xRoot;
  pointerYRoot_ = yRoot;
  settleHover();
  if (!motion || (motionKnown_ && xRoot == motionXRoot_ && yRoot == motionYRoot_)) return;
  motionKnown_ = true;
  motionXRoot_ = xRoot;
  motionYRoot_ = yRoot;
  int x = 0, y = 0;
  toWindow(xRoot, yRoot, x, y);
  if (hover_ != nullptr) hover_->raiseMouseMove(x - hover_->Left(), y - hover_->Top());
  if (!alive()) return;
  window_->raiseMouseMove(x, y);
  settleHover();
}

void WindowMirror::pointerGone() {
  pointerInside_ = false;
  motionKnown_ = false;
  settleHover();
}

// Finds the control under the pointer again and raises MouseExit on the one
// it was over and MouseEnter on the new one. A handler that swaps a picture
// for another at the same place changes what is under the pointer, so this
// repeats until nothing changes (a few rounds at most).
void WindowMirror::settleHover() {
  if (settling_) return;
  settling_ = true;
  for (int round = 0; round < 4 && alive(); ++round) {
    RectControl* now = nullptr;
    if (pointerInside_) {
      int x = 0, y = 0;
      toWindow(pointerXRoot_, pointerYRoot_, x, y);
      now = controlAt(x, y);
    }
    if (now == hover_) break;
    RectControl* old = hover_;
    hover_ = now;
    if (old != nullptr) old->raiseMouseExit();
    if (now != nullptr && alive()) now->raiseMouseEnter();
  }
  settling_ = false;
}

gboolean WindowMirror::onDrawStage(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

gboolean WindowMirror::onDrawContent(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (!self->alive()) return FALSE;
  setSourceColor(cr, self->window_->BackColor());
  cairo_paint(cr);
  // The window's Paint event, once the drawing is done.
  if (self->paintIdle_ == 0) {
    self->paintIdle_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* m = static_cast<WindowMirror*>(d);
          m->paintIdle_ = 0;
          if (m->alive()) m->window_->raisePaint();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
  }
  return FALSE;
}

gboolean WindowMirror::onDrawArea(GtkWidget* w, cairo_t* cr, gpointer data) {
  auto* item = static_cast<Item*>(data);
  if (!item->mirror->alive()) return FALSE;
  RectControl* c = item->control;
  if (auto* canvas = dynamic_cast<Canvas*>(c)) {
    const auto& pic = canvas->Backdrop();
    if (!pic) return FALSE;
    // A picture's pixels are laid out as a cairo RGB24 surface.
    const glib::GPtr<cairo_surface_t> s(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(std::as_const(*pic).pixels())), CAIRO_FORMAT_RGB24,
        pic->Width(), pic->Height(), pic->Width() * 4));
    cairo_set_source_surface(cr, s.get(), 0, 0);
    cairo_paint(cr);
    return FALSE;
  }
  const glib::GObjectPtr<PangoLayout> owned(gtk_widget_create_pango_layout(w, nullptr));
  PangoLayout* layout = owned.get();
  const glib::GPtr<PangoFontDescription> ownedFont(
      pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(w))));
  PangoFontDescription* font = ownedFont.get();
  if (auto* label = dynamic_cast<StaticText*>(c)) {
    pango_font_description_set_absolute_size(font, label->TextSize() * PANGO_SCALE);
    pango_font_description_set_weight(font, label->Bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, label->Text().c_str(), -1);
    setSourceColor(cr, label->TextColor());
    pango_cairo_show_layout(cr, layout);
  } else if (auto* list = dynamic_cast<Listbox*>(c)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    const int rowHeight = 16;
    for (int i = 0; i < list->ListCount() && i * rowHeight < c->Height(); ++i) {
      if (i == list->ListIndex()) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_rectangle(cr, 0, i * rowHeight, c->Width(), rowHeight);
        cairo_fill(cr);
      }
      pango_layout_set_text(layout, list->Row(i).c_str(), -1);
      setSourceColor(cr, i == list->ListIndex() ? 0xFFFFFF : 0x000000);
      cairo_move_to(cr, 2, i * rowHeight);
      pango_cairo_show_layout(cr, layout);
    }
  }
  return FALSE;
}

gboolean WindowMirror::onMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  self->pointerAt(e->x_root, e->y_root, true);
  return FALSE;
}

gboolean WindowMirror::onCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (e->type == GDK_LEAVE_NOTIFY) {
    if (e->detail != GDK_NOTIFY_INFERIOR) self->pointerGone();
    return FALSE;
  }
  self->pointerAt(e->x_root, e->y_root, false);
  return FALSE;
}

gboolean WindowMirror::onButtonPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  // The press tells where the pointer is; what it is over is settled first.
  self->pointerAt(e->x_root, e->y_root, false);
  if (!self->alive()) return FALSE;
  int x = 0, y = 0;
  self->toWindow(e->x_root, e->y_root, x, y);
  RectControl* c = self->controlAt(x, y);
  if (c == nullptr || dynamic_cast<WebHost*>(c) != nullptr) return FALSE;
  if (e->type == GDK_2BUTTON_PRESS) {
    if (auto* list = dynamic_cast<Listbox*>(c)) list->raiseDoubleClick();
    return FALSE;
  }
  if (e->type != GDK_BUTTON_PRESS) return FALSE;
  return c->raiseMouseDown(x - c->Left(), y - c->Top()) ? TRUE : FALSE;
}

gboolean WindowMirror::onKeyPress(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (!self->alive()) return FALSE;
  const std::string key = keyText(e);
  if (key.empty()) return FALSE;
  // True from the handler: the key is consumed and the web view does not get it.
  return self->window_->raiseKeyDown(key) ? TRUE : FALSE;
}

gboolean WindowMirror::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (self->alive()) self->window_->raiseActivate();
  return FALSE;
}

// A window manager's close button: the normal quit path.
gboolean WindowMirror::onDelete(GtkWidget*, GdkEvent*, gpointer) {
  Quit(0);
  return TRUE;
}

gboolean WindowMirror::onWebMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* item = static_cast<Item*>(data);
  item->mirror->pointerAt(e->x_root, e->y_root, true);
  return FALSE;  // the page gets the motion too
}

gboolean WindowMirror::onWebCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* item = static_cast<Item*>(data);
  item->mirror->pointerAt(e->x_root, e->y_root, false);
  return FALSE;
}

gboolean WindowMirror::onWebPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* item = static_cast<Item*>(data);
  if (e->type == GDK_BUTTON_PRESS) item->mirror->pressed_ = static_cast<WebHost*>(item->control);
  return FALSE;
}

// A click: press and release on the same web control.
gboolean WindowMirror::onWebRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* item = static_cast<Item*>(data);
  WindowMirror* self = item->mirror;
  auto* host = static_cast<WebHost*>(item->control);
  const bool click = self->pressed_ == host;
  self->pressed_ = nullptr;
  if (!click || !self->alive()) return FALSE;
  int x = 0, y = 0;
  self->toWindow(e->x_root, e->y_root, x, y);
  if (!contains(*host, x, y)) return FALSE;
  return host->raiseMouseClicked(x - host->Left(), y - host->Top(), static_cast<int>(e->state)) ? TRUE : FALSE;
}

void WindowMirror::onWebRealize(GtkWidget* w, gpointer data) {
  auto* item = static_cast<Item*>(data);
  item->mirror->restack();
  item->mirror->applyWebCursor(w);
}

// GDK holds a pointer motion back until the frame clock flushes events, and
// once the pointer had been over a web view it no longer asked for that
// flush for motion over the rest of the content (measured under Xvfb with
// WebKitGTK 2.50: the window's MouseMove stopped). Every event from the X
// server asks for the flush, so each motion is delivered at the next frame.
GdkFilterReturn WindowMirror::onXEvent(GdkXEvent*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(self->top_.get())) {
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
  }
  return GDK_FILTER_CONTINUE;
}

void WindowMirror::onWebDestroy(GtkWidget*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  item->mirror->releaseWeb(*item);
}

// ---- GtkPlatform ------------------------------------------------------------

GtkPlatform::GtkPlatform(int* argc, char*** argv) {
  if (!gtk_init_check(argc, argv)) throw std::runtime_error("cannot open the display");
  quitWhenDisplayLost();
  loop_ = std::make_unique<GLibEventLoop>();
  desktop_ = std::make_unique<GtkDesktop>();
  engine_ = std::make_unique<WebKitEngine>();
  fork_ = std::make_unique<GResourceFork>();
  setLoop(loop_.get());
  setDesktop(desktop_.get());
  setWebEngine(engine_.get());
  setResourceFork(fork_.get());
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    signalSources_.push_back(g_unix_signal_add(
        sig,
        [](gpointer) -> gboolean {
          Quit(0);
          return G_SOURCE_CONTINUE;
        },
        nullptr));
  }
}

GtkPlatform::~GtkPlatform() {
  mirrors_.clear();
  for (unsigned id : signalSources_) g_source_remove(id);
  if (resourceFork() == fork_.get()) setResourceFork(nullptr);
  setWebEngine(nullptr);
  setDesktop(nullptr);
  if (hasLoop() && &loop() == loop_.get()) setLoop(nullptr);
}

void GtkPlatform::attach(Window& window) {
  for (auto& m : mirrors_) {
    if (m->window() == &window) return;
  }
  auto mirror = std::make_unique<WindowMirror>(window);
  window.setObserver(mirror.get());
  mirrors_.push_back(std::move(mirror));
}

void GtkPlatform::detach(Window& window) {
  mirrors_.erase(std::remove_if(mirrors_.begin(), mirrors_.end(),
                                [&](const std::unique_ptr<WindowMirror>& m) { return m->window() == &window; }),
                 mirrors_.end());
}

void GtkPlatform::present() {
  for (auto& m : mirrors_) gtk_window_present(GTK_WINDOW(m->toplevel()));
}

GtkWidget* GtkPlatform::toplevelOf(const Window& window) const {
  for (const auto& m : mirrors_) {
    if (m->window() == &window) return m->toplevel();
  }
  return nullptr;
}

GtkWidget* GtkPlatform::contentOf(const Window& window) const {
  for (const auto& m : mirrors_) {
    if (m->window() == &window) return m->content();
  }
  return nullptr;
}

}  // namespace platform
