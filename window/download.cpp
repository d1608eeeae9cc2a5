// (to be written)
#include "window/gen.h"

namespace morvane {

void gen::Tcharge_Action(platform::Timer&) {}
void gen::mySocket_DownloadComplete(platform::HTTPSocket&, const std::string&, int, const platform::InternetHeaders&, const platform::FolderItemPtr&) {}
void gen::index_DownloadComplete(platform::HTTPSocket&, const std::string&, int, const platform::InternetHeaders&, const platform::FolderItemPtr&) {}
void gen::Turl_Action(platform::Timer&) {}
void gen::charge_ReceiveProgress(platform::HTTPSocket&, std::int64_t, std::int64_t, const std::string&) {}
void gen::charge_DownloadComplete(platform::HTTPSocket&, const std::string&, int, const platform::InternetHeaders&, const platform::FolderItemPtr&) {}
void gen::Tok_Action(platform::Timer&) {}
void gen::Tstop_Action(platform::Timer&) {}

}  // namespace morvane
