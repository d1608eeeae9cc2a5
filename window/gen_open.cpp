// Opening and closing of the news window, and navigation of its two views.
#include <glib.h>

#include "app/accessors.h"
#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/core/numeric.h"
#include "webview/delegates.h"
#include "window/address_rules.h"
#include "window/gen.h"

namespace morvane {

using platform::deref;

void gen::Open() {
  w1 = platform::NewWebView();
  w2 = platform::NewWebView();
  // The main view shows the program's local pages and the items' local
  // copies, which come from the network: no local file outside the data
  // folder, whatever a page asks for.
  w1->setLocalFolder(dataFolder()->path());
  const int r1 = w1->Create();
  w2->Create();
  if (r1 != 0) {
    platform::MsgBox("You need to install Mac OS X 10.2.8 or newer!");
    platform::Quit(0);  // a request: the remaining steps still run
  }
  webHost("web").setWebView(w1);
  webHost("menu").setWebView(w2);

  wpd1 = std::make_shared<Policy1>();
  wpd2 = std::make_shared<Policy2>();
  wpd1->w1 = this;
  wpd2->w2 = this;
  w1->setWebPolicyDelegate(wpd1);
  w2->setWebPolicyDelegate(wpd2);
  wui1 = std::make_shared<Event1>();
  wui2 = std::make_shared<Event2>();
  wui1->w1 = this;
  wui2->w2 = this;
  w1->setWebUIDelegate(wui1);
  w2->setWebUIDelegate(wui2);

  gen& self = implicit::gen();
  const auto screen = platform::Screen(0);
  const int SW = screen.Width;
  const int SH = screen.Height;
  self.setTop(kStripShown);
  self.setLeft(kPanelOut);
  self.setHeight(SH + 22);
  self.setWidth(SW + 120);

  webHost("menu").setLeft(SW + 5);

  canvas("fer1").setBackdrop(resources::on());
  canvas("fer2").setBackdrop(resources::off());
  canvas("fer1").setLeft(SW - 30);
  canvas("fer2").setLeft(SW - 30);
  canvas("fer1").setTop(2);
  canvas("fer2").setTop(-50);

  canvas("men1").setBackdrop(resources::chan1());
  canvas("men2").setBackdrop(resources::chan2());
  canvas("men1").setLeft(SW - canvas("men1").Width() - 38);
  canvas("men2").setLeft(SW - canvas("men2").Width() - 38);
  canvas("men1").setTop(2);
  canvas("men2").setTop(-50);

  canvas("skip1").setBackdrop(resources::sk1());
  canvas("skip2").setBackdrop(resources::sk2());
  canvas("skip3").setBackdrop(resources::sk3());
  for (const char* name : {"skip1", "skip2", "skip3"}) canvas(name).setLeft(SW - canvas("men1").Width() - 84);
  canvas("skip1").setTop(2);
  canvas("skip2").setTop(-50);
  canvas("skip3").setTop(-50);

  label("titre").setTop(2);
  label("titre").setWidth(platform::toInteger(static_cast<double>(SW) / 2.0));
}

void gen::Close() {
  if (wpd1) wpd1->w1 = nullptr;
  if (wui1) wui1->w1 = nullptr;
  if (wpd2) wpd2->w2 = nullptr;
  if (wui2) wui2->w2 = nullptr;
}

void gen::Activate() {
  webHost("web").Activate();
  webHost("menu").Activate();
}

void gen::Paint(platform::Graphics*) {
  webHost("web").setVisible(true);
  webHost("menu").setVisible(true);
}

void gen::AddMenuHandlers(gen&) {}

namespace {
void navigate(const platform::WebViewPtr& view, const platform::URLPtr& url) {
  platform::WebFrame* frame = deref(view.get(), "web view").MainFrame();
  if (frame == nullptr) return;
  frame->LoadRequestURL(url);
}

// One trace line, whatever the refused text holds.
void refuse(const std::string& what) {
  platform::glib::GPtr<gchar> escaped(g_strescape(what.c_str(), nullptr));
  platform::DebugMessage(std::string("Navigation refused: ") + escaped.get());
}

// A view loads only http: addresses ("web:" ones become http: in the view's
// policy delegate): never a local file, a script or any other scheme.
void navigateTo(const platform::WebViewPtr& view, const std::string& url) {
  deref(view.get(), "web view");
  if (!isHttpAddress(url)) return refuse(url);
  navigate(view, platform::NewURLFromString(url));
}
}  // namespace

void gen::Navigate1(const std::string& url) { navigateTo(w1, url); }

// Only the program's own files, all in the data folder.
void gen::NavigateFile(const platform::FolderItemPtr& f) {
  deref(w1.get(), "web view");
  if (!isInDataFolder(f)) return refuse(f ? f->path() : "no file");
  navigate(w1, platform::NewURLFromFile(f));
}

void gen::Navigate2(const std::string& url) { navigateTo(w2, url); }

}  // namespace morvane
