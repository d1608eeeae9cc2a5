// The page-title watchers: the content server's pages drive the program
// through the titles of the documents the two views show.
#include <optional>
#include <string>

#include "app/accessors.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "progressbar/custom_progress.h"
#include "window/address_rules.h"
#include "window/gen.h"
#include "window/item_names.h"

namespace morvane {

using platform::deref;
using platform::textEquals;

namespace {

// The title of the document a view shows, read afresh. None when the view has
// shown no document yet or the document's title has not been parsed yet.
std::optional<std::string> pageTitle(const platform::WebViewPtr& view, const char* what) {
  platform::WebFrame& frame = deref(deref(view.get(), what).MainFrame(), "main frame");
  std::shared_ptr<platform::WebDataSource> source = frame.DataSource();
  if (!source) return std::nullopt;
  return source->PageTitle();
}

}  // namespace

void gen::T1_Action(platform::Timer& sender) {
  const ItemNames item = itemNames(label("www").Text());
  const platform::FolderItemPtr marker = completionMarker(item);
  const platform::FolderItemPtr index = localIndexFile(item);

  const std::optional<std::string> title = pageTitle(w1, "main view");
  if (!title) return;

  auto& indic = label("indic");
  indic.setText(*title);

  if (textEquals(indic.Text(), "Progression...")) {
    sender.setMode(0);
    label("lang").setText("fr");
    indic.setText("rien");
    implicit::gen().Navigate2(contentBase() + "menu_morvane/");
  } else if (textEquals(indic.Text(), "Progress...")) {
    sender.setMode(0);
    label("lang").setText("eng");
    indic.setText("rien");
    implicit::gen().Navigate2(contentBase() + "menu_morvane/");
  }

  if (textEquals(indic.Text(), "erreur")) platform::Quit(0);

  // Only the copy of the item the menu chose last: right after a new choice,
  // until Tcharge writes it into www, www still names the earlier item.
  if (textEquals(indic.Text(), "done") && namesChosenItem(label("www").Text(), label("url").Text()) && marker &&
      marker->Exists()) {
    sender.setMode(0);
    timer("Tvisu1").setMode(1);
    implicit::gen().NavigateFile(index);
    label("titre").setText("");
  }
}

void gen::T2_Action(platform::Timer&) {
  const std::optional<std::string> title = pageTitle(w2, "menu view");
  if (!title) return;

  auto& url = label("url");
  url.setText(*title);
  if (textEquals(url.Text(), label("verif").Text())) return;
  if (textEquals(url.Text(), "menu")) return;

  const ItemNames item = itemNames(listAddressFromTitle(url.Text()));

  if (textEquals(label("titre").Text(), "titre")) label("titre").setText("");

  const std::string& lang = label("lang").Text();
  const char* info = nullptr;
  if (textEquals(lang, "fr")) {
    info = "info_fr";
  } else if (textEquals(lang, "eng")) {
    info = "info_eng";
  } else {
    return;
  }
  timer("Tcharge").setMode(1);
  timer("Tstop").setMode(1);
  timer("trans").setMode(2);
  timer("T11").setMode(1);
  implicit::gen().setTop(kStripShown);
  implicit::gen().setLeft(kPanelOut);
  // The info page of a valid item, and only from the content server.
  const std::string page = platform::Replace(url.Text(), "load", info);
  if (!isComplete(item) && mayShowItemPage(item, page)) implicit::gen().Navigate1(page);
}

void gen::T11_Action(platform::Timer&) { timer("T1").setMode(2); }

void gen::T22_Action(platform::Timer&) { label("verif").setText(label("url").Text()); }

void gen::Ttitre_Action(platform::Timer&) {
  platform::WebFrame& frame = deref(deref(w1.get(), "main view").MainFrame(), "main frame");
  // Nothing to copy while the main view has shown no document.
  if (!frame.DataSource()) return;

  auto& titre = label("titre");
  for (const char* caption : {"", "info", "Progression...", "Progress...", "done"}) {
    if (textEquals(titre.Text(), caption)) {
      std::optional<std::string> title = pageTitle(w1, "main view");
      if (title) titre.setText(*title);
    }
  }
}

void gen::Ttime_Action(platform::Timer&) {
  timer("T1").setMode(2);
  timer("T2").setMode(2);
  implicit::gen().setTop(kStripHidden);
  bar("P1").setVisible(true);
  bar("P11").setVisible(true);
  label("load").setVisible(true);
  label("titre").setVisible(true);
}

}  // namespace morvane
