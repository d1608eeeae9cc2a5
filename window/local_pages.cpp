// The timer debut: writes the intro movie and the local pages into the data
// folder, lays the views out over the screen and shows the intro page.
#include <memory>
#include <vector>

#include "app/accessors.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/web/web_view.h"
#include "window/gen.h"
#include "window/item_names.h"
#include "window/local_page_texts.h"

namespace morvane {

using platform::deref;
using platform::FolderItemPtr;

void gen::debut_Action(platform::Timer&) {
  const std::string s = resources::TextFile1();

  FolderItemPtr d = dataFolder();
  if (!deref(d.get(), "data folder").Exists()) d->CreateAsFolder();

  const std::vector<LocalPage> pages = localPages(contentBase());
  FolderItemPtr movie = d->Child("00.swf");
  std::vector<FolderItemPtr> items;
  for (const LocalPage& p : pages) items.push_back(d->Child(p.name));
  FolderItemPtr intro = d->Child("intro.htm");

  // Every page file is created before anything is written; a page that
  // cannot be created stops the handler when its first line is due.
  std::vector<std::unique_ptr<platform::TextOutputStream>> streams;
  for (const FolderItemPtr& f : items) streams.push_back(f ? f->CreateTextFile() : nullptr);

  std::unique_ptr<platform::BinaryStream> b = deref(movie.get(), "00.swf").CreateBinaryFile("");
  deref(b.get(), "00.swf stream").Write(s);
  b->Close();

  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const std::string& line : pages[i].lines) deref(streams[i].get(), "page stream").WriteLine(line);
    streams[i]->Close();
  }

  auto& web = webHost("web");
  web.setTop(22);
  web.setLeft(0);
  web.setWidth(platform::Screen(0).Width);
  web.setHeight(platform::Screen(0).Height);
  auto& menu = webHost("menu");
  menu.setTop(0);
  menu.setHeight(platform::Screen(0).Height);
  implicit::gen().setTop(kStripHidden);

  timer("Ttime").setMode(1);

  // The server's language page, shown inside a frame of i_eng.htm or
  // i_fr.htm, replaces the whole frameset; today's engine needs to be told
  // which pages may do that.
  if (w1) {
    platform::URLPtr frameUrl = platform::NewURLFromFile(d->Child("i_eng.htm"));
    if (frameUrl) {
      const std::string& u = frameUrl->Str();
      const std::string tail = "eng.htm";
      if (u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0)
        w1->setFrameTakeover(u.substr(0, u.size() - tail.size()), contentBase());
    }
  }

  implicit::gen().NavigateFile(intro);
}

}  // namespace morvane
