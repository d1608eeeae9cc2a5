/*
 * Derives one news item's names and local files from its list address and builds the content
 * addresses. Every local path starts from dataFolder, and each file helper yields null for an
 * invalid item, since childOf passes a null parent on as null.
 */
#include "window/item_names.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#ifndef MORVANE_CONTENT_HOST
// Used only when the build defines no content host.
#define MORVANE_CONTENT_HOST "127.0.0.1:8642"
#endif

namespace morvane {

using platform::FolderItemPtr;
using platform::isSafeName;

namespace {
// A null parent gives null, so nested calls stay null instead of failing.
FolderItemPtr childOf(const FolderItemPtr& parent, const std::string& name) {
  return parent ? parent->Child(name) : nullptr;
}
}  // namespace

std::string contentBase() { return std::string("http://") + MORVANE_CONTENT_HOST + "/vostrim1/actu/data_morvane/"; }

std::string listAddressPrefix() { return contentBase() + "preload_morvane/"; }

std::string listAddressFromTitle(const std::string& menuTitle) {
  std::string s = platform::Replace(menuTitle, "web", "http");
  s = platform::Replace(s, "data_morvane", "data_morvane/preload_morvane");
  return platform::Replace(s, "/load.html", ".txt");
}

bool namesChosenItem(const std::string& listAddress, const std::string& menuTitle) {
  // While the menu reads "menu" it has chosen nothing new, so www already names the chosen item.
  if (platform::textEquals(menuTitle, "menu")) return true;
  return platform::textEquals(listAddress, listAddressFromTitle(menuTitle));
}

ItemNames itemNames(const std::string& listAddress) {
  ItemNames n;
  const std::string prefix = listAddressPrefix();
  // With the list address prefix plus "news_3.txt": listFileName "news_3.txt", key "news_3",
  // imageBase "news".
  n.listFileName = platform::Replace(listAddress, prefix, "");
  n.key = platform::Replace(n.listFileName, ".txt", "");
  n.imageBase = n.key;
  static const char* const kShared[] = {"_1", "_2", "_3", "_4", "_5", "_6", "_7", "_8", "_9"};
  for (const char* suffix : kShared) {
    if (platform::Right(n.key, 2) == suffix) {
      n.imageBase = platform::Left(n.key, platform::Len(n.key) - 2);
      break;
    }
  }
  // The list file must be a ".txt" file: any other name could be one of the
  // program's own files in the data folder.
  const bool listName = n.listFileName.size() > 4 && n.listFileName.ends_with(".txt");
  // The prefix must sit at position 0; removing it alone would leave a foreign address's full text
  // as the file name.
  n.valid = listAddress.rfind(prefix, 0) == 0 && listName && isSafeName(n.listFileName) && isSafeName(n.key) &&
            isSafeName(n.key + "_ok") && isSafeName(n.imageBase);
  return n;
}

FolderItemPtr dataFolder() {
  FolderItemPtr tmp = platform::TemporaryFolder();
  if (!tmp) throw platform::NilObjectException("TemporaryFolder");
  return tmp->Child("data_morvane");
}

FolderItemPtr listFile(const ItemNames& n) { return n.valid ? childOf(dataFolder(), n.listFileName) : nullptr; }

FolderItemPtr completionMarker(const ItemNames& n) { return n.valid ? childOf(dataFolder(), n.key + "_ok") : nullptr; }

FolderItemPtr documentFolder(const ItemNames& n) {
  return n.valid ? childOf(childOf(dataFolder(), "document_actu"), n.key) : nullptr;
}

// Needs no validity check of its own: documentFolder already yields null for an invalid item.
FolderItemPtr localIndexFile(const ItemNames& n) { return childOf(documentFolder(n), "index.html"); }

FolderItemPtr imageFolder(const ItemNames& n) {
  return n.valid ? childOf(childOf(dataFolder(), "image_actu"), n.imageBase) : nullptr;
}

bool isComplete(const ItemNames& n) {
  FolderItemPtr m = completionMarker(n);
  return m && m->Exists();
}

// For contentBase() + "x/a.jpg", the fields are "http:", "", the host, "vostrim1", "actu",
// "data_morvane", "x", "a.jpg", so index 7 gives "a.jpg".
std::string entryLocalName(const std::string& entry) {
  auto fields = platform::Split(entry, "/");
  if (fields.size() < 8) return {};
  const std::string& name = fields[7];
  return isSafeName(name) ? name : std::string();
}

}  // namespace morvane
