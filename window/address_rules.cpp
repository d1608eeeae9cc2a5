#include "window/address_rules.h"

#include <glib.h>

#include "platform/core/text.h"

namespace morvane {

bool isWebAddress(const std::string& address) { return platform::textEquals(platform::Left(address, 4), "web:"); }

std::string afterWebRule(const std::string& address) {
  return isWebAddress(address) ? "http:" + platform::Mid(address, 5) : address;
}

// The scheme as the engine reads it: letters from the very first character
// (no blank before it), any letter case.
bool isHttpAddress(const std::string& address) {
  return g_strcmp0(g_uri_peek_scheme(afterWebRule(address).c_str()), "http") == 0;
}

// "http://<content host>/" begins the address, so its host is the content
// host whatever follows (a "@" or "\" after it is part of the path).
bool isContentAddress(const std::string& address) {
  const std::string base = contentBase();
  const std::string origin = base.substr(0, base.find('/', std::string("http://").size()) + 1);
  const std::string a = afterWebRule(address);
  return a.size() >= origin.size() && g_ascii_strncasecmp(a.data(), origin.data(), origin.size()) == 0;
}

bool isInDataFolder(const platform::FolderItemPtr& f) {
  if (!f) return false;
  const std::string root = dataFolder()->path() + "/";
  const std::string& p = f->path();
  if (p.size() <= root.size() || p.compare(0, root.size(), root) != 0) return false;
  for (const std::string& part : platform::Split(std::string_view(p).substr(root.size()), "/")) {
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
  }
  return true;
}

bool mayShowItemPage(const ItemNames& item, const std::string& address) {
  return item.valid && isContentAddress(address);
}

}  // namespace morvane
