// Which addresses and files the two views may be asked to load. Titles and
// pages come from the network: nothing they name may make a view show a local
// file outside the data folder or run a script address, and the page of an
// item the reader chose comes only from the content server.
#pragma once

#include <string>

#include "platform/files/folder_item.h"
#include "window/item_names.h"

namespace morvane {

// The "web:" rule: an address that begins with "web:" stands for the same
// address with "http:" in its place.
bool isWebAddress(const std::string& address);
// "http:" followed by everything after "web:" for a "web:" address; any
// other address unchanged.
std::string afterWebRule(const std::string& address);

// Whether the address, after the "web:" rule, is an http: address.
bool isHttpAddress(const std::string& address);
// Whether the address, after the "web:" rule, is an http: address on the
// content host.
bool isContentAddress(const std::string& address);
// Whether f is a file or folder inside the data folder (not the folder itself).
bool isInDataFolder(const platform::FolderItemPtr& f);

// Whether an item's info or online page may be shown: the item is valid and
// the page's address is on the content host.
bool mayShowItemPage(const ItemNames& item, const std::string& address);

}  // namespace morvane
