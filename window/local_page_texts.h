// The program's own HTML pages, written into the data folder at launch: the
// language frame pages, the redirects to the content server, the connection
// check, the offline page and the intro page.
#pragma once

#include <string>
#include <vector>

namespace morvane {

struct LocalPage {
  std::string name;                // file name in the data folder
  std::vector<std::string> lines;  // one WriteLine each
};

// The seven pages in the order they are written; contentBase is the content
// server's base address ("http://host/vostrim1/actu/data_morvane/").
std::vector<LocalPage> localPages(const std::string& contentBase);

}  // namespace morvane
