// (to be written)
#include "window/gen.h"

namespace morvane {

void gen::Open() {}
void gen::Close() {}
void gen::Activate() {}
void gen::Paint(platform::Graphics*) {}
void gen::AddMenuHandlers(gen&) {}
void gen::Navigate1(const std::string&) {}
void gen::NavigateFile(const platform::FolderItemPtr&) {}
void gen::Navigate2(const std::string&) {}

}  // namespace morvane
