// The news window: the program's only window, with its 43 controls, the state
// it keeps in hidden labels, and the handlers of every control event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/timer.h"
#include "platform/core/window.h"
#include "platform/files/folder_item.h"
#include "platform/net/http_socket.h"
#include "platform/web/web_host.h"
#include "platform/web/web_view.h"
#include "window/data_room.h"

class CustomProgress;

namespace morvane {

class Policy1;
class Policy2;
class Event1;
class Event2;

// Window positions: Top shows the 22-pixel toolbar strip or puts it above the
// screen; Left keeps the 120-pixel menu panel beyond the right edge or slides it in.
inline constexpr int kStripShown = 0;
inline constexpr int kStripHidden = -22;
inline constexpr int kPanelOut = 0;
inline constexpr int kPanelIn = -120;
// The idle timer trans's period: the control table creates trans with it, and
// the window's MouseMove sets it again when it restarts the countdown.
inline constexpr int kIdlePeriodMs = 7000;

class gen : public platform::Window {
 public:
  // Member functions are declared below in blocks, one per file that defines
  // them; within a block, in the order of that file.

  // ---- gen_controls.cpp: initial settings, the 43 controls and their bindings
  // Applies the initial settings and creates the controls; the Open event is
  // raised by whoever creates the window (the accessor).
  gen();
  ~gen() override;

  // Properties.
  platform::WebViewPtr w1;  // main view, in control web
  platform::WebViewPtr w2;  // menu view, in control menu
  std::shared_ptr<Policy1> wpd1;
  std::shared_ptr<Policy2> wpd2;
  std::shared_ptr<Event1> wui1;
  std::shared_ptr<Event2> wui2;
  std::int32_t tmp = 0;  // entries of the current item's list processed so far

  // ---- gen_open.cpp: the window's own events, navigation of the two views
  void Open() override;
  void Close() override;
  void Activate() override;
  void Paint(platform::Graphics* g) override;
  void AddMenuHandlers(gen& w);
  void Navigate1(const std::string& url);
  void NavigateFile(const platform::FolderItemPtr& f);
  void Navigate2(const std::string& url);

  // ---- local_pages.cpp: the local pages and the intro
  void debut_Action(platform::Timer& sender);

  // ---- title_signals.cpp: the page-title watchers
  void T1_Action(platform::Timer& sender);
  void T2_Action(platform::Timer& sender);
  void T11_Action(platform::Timer& sender);
  void T22_Action(platform::Timer& sender);
  void Ttitre_Action(platform::Timer& sender);
  void Ttime_Action(platform::Timer& sender);

  // ---- download.cpp: the item download (private helpers below)
  void Tcharge_Action(platform::Timer& sender);
  void mySocket_DownloadComplete(platform::HTTPSocket& sender, const std::string& url, int status,
                                 const platform::InternetHeaders& headers, const platform::FolderItemPtr& file);
  void mySocket_Error(platform::HTTPSocket& sender, const std::string& url, const std::string& reason,
                      const platform::FolderItemPtr& file);
  void index_DownloadComplete(platform::HTTPSocket& sender, const std::string& url, int status,
                              const platform::InternetHeaders& headers, const platform::FolderItemPtr& file);
  void index_Error(platform::HTTPSocket& sender, const std::string& url, const std::string& reason,
                   const platform::FolderItemPtr& file);
  void Turl_Action(platform::Timer& sender);
  void charge_ReceiveProgress(platform::HTTPSocket& sender, std::int64_t received, std::int64_t total,
                              const std::string& piece);
  void charge_DownloadComplete(platform::HTTPSocket& sender, const std::string& url, int status,
                               const platform::InternetHeaders& headers, const platform::FolderItemPtr& file);
  void charge_Error(platform::HTTPSocket& sender, const std::string& url, const std::string& reason,
                    const platform::FolderItemPtr& file);
  void Tok_Action(platform::Timer& sender);
  void Tstop_Action(platform::Timer& sender);

  // ---- toolbar_buttons.cpp: rollovers, the skip button and its blink, the two toolbar looks
  void fer1_MouseEnter(platform::RectControl& sender);
  void fer2_MouseExit(platform::RectControl& sender);
  void men1_MouseEnter(platform::RectControl& sender);
  void men2_MouseExit(platform::RectControl& sender);
  void web_MouseMove(platform::RectControl& sender, int x, int y);
  void men1_MouseMove(platform::RectControl& sender, int x, int y);
  void skip1_MouseEnter(platform::RectControl& sender);
  void skip2_MouseExit(platform::RectControl& sender);
  bool skip2_MouseDown(platform::RectControl& sender, int x, int y);
  void tsk_Action(platform::Timer& sender);
  void tst_Action(platform::Timer& sender);
  void Tvisu1_Action(platform::Timer& sender);
  void Tvisu2_Action(platform::Timer& sender);

  // ---- menu_panel.cpp: the menu panel
  bool men2_MouseDown(platform::RectControl& sender, int x, int y);
  void menu_MouseMove(platform::RectControl& sender, int x, int y);
  void menu_MouseExit(platform::RectControl& sender);
  void Tpart_Action(platform::Timer& sender);

  // ---- idle_hiding.cpp: strip, panel and pointer go when the pointer rests
  void MouseMove(int x, int y) override;
  void trans_Action(platform::Timer& sender);

  // ---- closing.cpp: the ways out, keep-awake, the hidden list
  bool fer2_MouseDown(platform::RectControl& sender, int x, int y);
  void Tfin_Action(platform::Timer& sender);
  bool KeyDown(const std::string& key) override;
  bool web_MouseClicked(platform::WebHost& sender, int x, int y, int modifiers);
  void Tsleep_Action(platform::Timer& sender);
  void L1_DoubleClick(platform::Listbox& sender);

  // Controls by name, of their kind; a missing name raises the nil-object
  // exception. bar() is defined in gen_controls.cpp.
  platform::Timer& timer(const std::string& name) const { return control<platform::Timer>(name); }
  platform::StaticText& label(const std::string& name) const { return control<platform::StaticText>(name); }
  platform::Canvas& canvas(const std::string& name) const { return control<platform::Canvas>(name); }
  platform::WebHost& webHost(const std::string& name) const { return control<platform::WebHost>(name); }
  platform::HTTPSocket& socket(const std::string& name) const { return control<platform::HTTPSocket>(name); }
  platform::Listbox& list(const std::string& name) const { return control<platform::Listbox>(name); }
  CustomProgress& bar(const std::string& name) const;

 private:
  // ---- gen_controls.cpp
  void Layout();
  void CreateControls0();

  // ---- download.cpp
  // Item download: counts the current entry as done and arms the next step.
  void advanceEntry();
  // Item download: the end of the list, local index file or entry request,
  // ok when a usable response arrived; a failed response and a request that
  // ended without one take the same way.
  void listArrived(const std::string& url, const platform::FolderItemPtr& file, bool ok);
  void indexArrived(const platform::FolderItemPtr& file, bool ok);
  void entryArrived(const platform::FolderItemPtr& file, bool ok);
  // An entry of the item in the queue could not be stored; reset when a list
  // is loaded into the queue.
  bool entryFailed_ = false;
  // Body bytes of the entries fetched for the item in the queue, against the
  // item's bound; reset when a list is loaded into the queue.
  std::int64_t itemBytes_ = 0;
  // The data folder's running byte count and the room each request holds,
  // against the folder's bound and the free-space floor.
  DataRoom room_;
};

}  // namespace morvane
