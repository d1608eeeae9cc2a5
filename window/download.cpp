// The item download pipeline: the list, the local index file, the entry loop,
// completion and cancelling. The pipeline keeps its state in its timers, its
// sockets, the queue L1 and the labels www and stop; every handler derives the
// item's names again from www when it runs.
//
// A response counts only when its status is 2xx and its body arrived whole;
// anything else is removed, so an error page or a cut-off body never stands as
// content and never counts as present later. A request that ends without a
// response (a socket's Error) is handled as a failed response of its step.
// Every transfer is bounded (download_limits.h), and by the room left in the
// data folder and on its file system (data_room.h).
#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/numeric.h"
#include "platform/core/text.h"
#include "progressbar/custom_progress.h"
#include "window/download_limits.h"
#include "window/gen.h"
#include "window/item_names.h"

namespace morvane {

using platform::FolderItemPtr;
using platform::HTTPSocket;
using platform::InternetHeaders;
using platform::textEquals;
using platform::Timer;

namespace {

bool succeeded(const HTTPSocket& sender, int status) { return status >= 200 && status <= 299 && sender.BodyWhole(); }

void removeFile(const FolderItemPtr& f) {
  if (f && f->Exists()) f->Delete();
}

bool sameFile(const FolderItemPtr& a, const FolderItemPtr& b) { return a && b && a->path() == b->path(); }

// Appends every non-empty line of the list file to the queue. A line past
// the bound makes the whole list unusable: false, with the queue left empty.
bool readList(const FolderItemPtr& list, platform::Listbox& queue) {
  if (!list) return true;
  auto in = list->OpenAsTextFile();
  if (!in) return true;
  const auto maxLine = static_cast<std::size_t>(std::max<std::int64_t>(downloadLimits().lineBytes, 0));
  bool fits = true;
  while (fits && !in->EOF_()) {
    std::string line = in->ReadLine();
    if (line.size() > maxLine) {
      fits = false;
    } else if (!line.empty()) {
      queue.AddRow(std::move(line));
    }
  }
  in->Close();
  if (!fits) {
    platform::DebugMessage("list " + list->path() + ": a line passes " + std::to_string(maxLine) + " bytes");
    queue.DeleteAllRows();
  }
  return fits;
}

void arm(Timer& t) { t.setMode(1); }

}  // namespace

DownloadLimits& downloadLimits() {
  static DownloadLimits limits;
  return limits;
}

void gen::Tcharge_Action(Timer&) {
  label("www").setText(listAddressFromTitle(label("url").Text()));
  const ItemNames n = itemNames(label("www").Text());
  // An address outside the content server's list folder names no item.
  if (!n.valid) {
    arm(timer("Tvisu1"));
    return;
  }
  if (isComplete(n)) {
    NavigateFile(localIndexFile(n));
    arm(timer("Tvisu1"));
    return;
  }
  arm(timer("Tvisu2"));
  label("titre").setText(textEquals(label("lang").Text(), "fr") ? "Chargement..." : "Loading...");
  FolderItemPtr doc = documentFolder(n);
  if (!doc->Exists()) {
    doc->CreateAsFolder();
    FolderItemPtr images = imageFolder(n);
    if (!images->Exists()) images->CreateAsFolder();
  }
  room_.start(socket("mySocket"), label("www").Text(), listFile(n), downloadLimits().listBytes);
}

void gen::mySocket_DownloadComplete(HTTPSocket& sender, const std::string& url, int status, const InternetHeaders&,
                                    const FolderItemPtr& file) {
  listArrived(url, file, succeeded(sender, status));
}

void gen::mySocket_Error(HTTPSocket&, const std::string& url, const std::string&, const FolderItemPtr& file) {
  listArrived(url, file, false);
}

void gen::listArrived(const std::string& url, const FolderItemPtr& file, bool ok) {
  const ItemNames n = itemNames(url);
  if (!ok) removeFile(file);
  room_.settled(socket("mySocket"), file);
  // Only the list of the item chosen last drives the queue.
  if (!n.valid || !textEquals(url, label("www").Text())) return;
  auto& queue = list("L1");
  queue.DeleteAllRows();
  if (ok && !readList(listFile(n), queue)) {
    room_.removing(listFile(n));
    removeFile(listFile(n));
  }
  if (queue.ListCount() == 0) {
    // No list, a list without entries or one that breaks the bounds: nothing to fetch.
    arm(timer("Tvisu1"));
    return;
  }
  queue.setListIndex(0);
  room_.start(socket("index"), queue.Text(), localIndexFile(n), downloadLimits().entryBytes);
}

void gen::index_DownloadComplete(HTTPSocket& sender, const std::string&, int status, const InternetHeaders&,
                                 const FolderItemPtr& file) {
  indexArrived(file, succeeded(sender, status));
}

void gen::index_Error(HTTPSocket&, const std::string&, const std::string&, const FolderItemPtr& file) {
  indexArrived(file, false);
}

void gen::indexArrived(const FolderItemPtr& file, bool ok) {
  if (!ok) removeFile(file);
  room_.settled(socket("index"), file);
  const ItemNames n = itemNames(label("www").Text());
  // A late answer for another item, or for a list that is being fetched
  // again, starts nothing: the list in the data folder is not this one's.
  if (!n.valid || !sameFile(file, localIndexFile(n)) || socket("mySocket").busy()) return;
  auto& queue = list("L1");
  queue.DeleteAllRows();
  if (!ok) {
    arm(timer("Tvisu1"));
    return;
  }
  label("stop").setText("0");
  entryFailed_ = false;
  itemBytes_ = 0;
  readList(listFile(n), queue);
  if (queue.ListCount() == 0) {
    arm(timer("Tvisu1"));
    return;
  }
  bar("P1").maximum = queue.ListCount();
  queue.setListIndex(0);
  arm(timer("Turl"));
  tmp = 0;
}

// Counts the current entry as done: the last one arms Tok, any other the next step.
void gen::advanceEntry() {
  auto& queue = list("L1");
  const bool last = tmp == queue.ListCount() - 1;
  ++tmp;
  bar("P1").setvalue(static_cast<float>(tmp));
  queue.setListIndex(queue.ListIndex() + 1);
  arm(timer(last ? "Tok" : "Turl"));
}

void gen::Turl_Action(Timer&) {
  auto& queue = list("L1");
  // A cancel may have emptied the queue since this step was armed.
  if (queue.ListCount() == 0 || queue.ListIndex() < 0) return;
  const ItemNames n = itemNames(label("www").Text());
  if (!n.valid) return;

  const std::int32_t c = queue.ListCount() - 1;
  std::int32_t q = 0;
  if (c > 0) q = platform::toInteger(static_cast<double>(bar("P1").value) / static_cast<double>(c) * 100.0);
  auto& load = label("load");
  load.setText(platform::Str(q) + "%");
  if (textEquals(load.Text(), "100%")) load.setText("99%");

  const std::string name = entryLocalName(queue.Text());
  FolderItemPtr images = imageFolder(n);
  FolderItemPtr entry = name.empty() ? nullptr : images->Child(name);
  if (entry && !entry->Exists()) {
    // The entry may bring what is left of the item's bound, at most an entry's.
    const DownloadLimits& limits = downloadLimits();
    room_.start(socket("charge"), queue.Text(), entry,
                std::max<std::int64_t>(0, std::min(limits.itemBytes - itemBytes_, limits.entryBytes)));
    return;
  }
  // Present already, or no usable local name: done without a request.
  advanceEntry();
}

void gen::charge_ReceiveProgress(HTTPSocket&, std::int64_t received, std::int64_t total, const std::string&) {
  auto& p11 = bar("P11");
  double v = 0;
  if (total > 0) {
    v = static_cast<double>(p11.maximum) * static_cast<double>(received) / static_cast<double>(total);
  } else if (received > 0) {
    v = static_cast<double>(p11.maximum);  // no length announced: full
  }
  p11.setvalue(platform::toSingle(v));
}

void gen::charge_DownloadComplete(HTTPSocket& sender, const std::string&, int status, const InternetHeaders&,
                                  const FolderItemPtr& file) {
  const bool ok = succeeded(sender, status);
  if (ok) itemBytes_ += sender.BytesReceived();
  entryArrived(file, ok);
}

void gen::charge_Error(HTTPSocket&, const std::string&, const std::string&, const FolderItemPtr& file) {
  entryArrived(file, false);
}

void gen::entryArrived(const FolderItemPtr& file, bool ok) {
  if (!ok) removeFile(file);
  room_.settled(socket("charge"), file);
  // After a cancel nothing advances and nothing completes.
  if (textEquals(label("stop").Text(), "1")) return;
  if (!ok) entryFailed_ = true;
  auto& queue = list("L1");
  ++tmp;
  bar("P1").setvalue(static_cast<float>(tmp));
  queue.setListIndex(queue.ListIndex() + 1);
  if (tmp == queue.ListCount()) {
    arm(timer("Tok"));
    label("load").setVisible(false);
    bar("P1").setVisible(false);
    bar("P11").setVisible(false);
    label("titre").setLeft(5);
  } else {
    arm(timer("Turl"));
  }
}

void gen::Tok_Action(Timer&) {
  // A cancelled item is never completed; the cancel has reset the bars.
  if (textEquals(label("stop").Text(), "1")) return;
  const ItemNames n = itemNames(label("www").Text());
  bar("P1").setvalue(0);
  bar("P11").setvalue(0);
  list("L1").DeleteAllRows();
  if (!n.valid || entryFailed_) {
    // Something is missing: stay on the info page; choosing the item again
    // fetches only what is missing.
    arm(timer("Tvisu1"));
    return;
  }
  // The copy is shown only while www still names the item the menu chose last.
  if (textEquals(label("indic").Text(), "done") && namesChosenItem(label("www").Text(), label("url").Text())) {
    NavigateFile(localIndexFile(n));
    arm(timer("Tvisu1"));
  } else {
    label("titre").setText(textEquals(label("lang").Text(), "eng") ? "Loading successfull !" : "Chargement réussit !");
  }
  if (auto out = completionMarker(n)->CreateTextFile()) {
    out->WriteLine("");
    out->Close();
  }
}

void gen::Tstop_Action(Timer&) {
  auto& queue = list("L1");
  if (queue.ListCount() == 0) return;
  label("stop").setText("1");
  // Disconnecting removes the partial file of the request that was running,
  // whichever item it belongs to; complete entry files are left alone.
  socket("charge").Disconnect();
  room_.released(socket("charge"));
  queue.DeleteAllRows();
  bar("P1").setvalue(0);
  bar("P11").setvalue(0);
  label("load").setText("");
}

}  // namespace morvane
