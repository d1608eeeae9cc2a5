// Addresses and local names of one news item, derived in one place for the
// title watchers, the download pipeline and the toolbar.
#pragma once

#include <string>

#include "platform/files/folder_item.h"

namespace morvane {

// "http://" + content host + "/vostrim1/actu/data_morvane/"
std::string contentBase();
// The content base followed by "preload_morvane/".
std::string listAddressPrefix();

// The list address of a menu title: its first "web" becomes "http", its first
// "data_morvane" becomes "data_morvane/preload_morvane", its first
// "/load.html" becomes ".txt".
std::string listAddressFromTitle(const std::string& menuTitle);

// Whether a list address (the text of www) names the item the menu chose
// last, given the menu's last title (the text of url): the list address of
// that title, or, while the menu is idle ("menu"), the item it already names.
// Between a new choice and the start of its download, www still names the
// earlier item and this is false.
bool namesChosenItem(const std::string& listAddress, const std::string& menuTitle);

// The names of the item a list address stands for. An item is invalid when
// the list address does not begin with the list-address prefix, when its list
// file name does not end in ".txt", or when a name is not one safe path
// component: names from the server never reach outside the data folder and
// never name the program's own files in it.
struct ItemNames {
  bool valid = false;
  std::string listFileName;  // "<key>.txt"
  std::string key;
  std::string imageBase;  // key less a final "_1".."_9"
};
ItemNames itemNames(const std::string& listAddress);

// The data folder "data_morvane" in the user's temporary folder; raises the
// nil-object exception when the temporary folder cannot be had.
platform::FolderItemPtr dataFolder();

// Files of an item inside the data folder; null for an invalid item.
platform::FolderItemPtr listFile(const ItemNames& n);
platform::FolderItemPtr completionMarker(const ItemNames& n);  // "<key>_ok"
platform::FolderItemPtr documentFolder(const ItemNames& n);    // document_actu/<key>
platform::FolderItemPtr localIndexFile(const ItemNames& n);    // document_actu/<key>/index.html
platform::FolderItemPtr imageFolder(const ItemNames& n);       // image_actu/<base>

// Whether the item's completion marker exists (never for an invalid item).
bool isComplete(const ItemNames& n);

// The local name of an entry: the field at index 7 of the entry cut at "/";
// empty when there is no usable one (fewer than eight fields, "", ".", "..").
std::string entryLocalName(const std::string& entry);

}  // namespace morvane
