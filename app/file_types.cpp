/*
 * Builds the program's single file type "text" once, with Mac type TEXT, and keeps it in a static
 * that text() exposes; text() is null until make() runs.
 */
#include "app/file_types.h"

#include <memory>

namespace morvane::FileTypes {

namespace {
std::unique_ptr<platform::FileType> g_text;
}

void make() {
  if (g_text) return;
  g_text = std::make_unique<platform::FileType>();
  g_text->setName("text");
  g_text->setExtensions("");
  g_text->setMacType("TEXT");
  g_text->setMacCreator("R*ch");
  g_text->toText();  // registers it
}

const platform::FileType* text() { return g_text.get(); }

}  // namespace morvane::FileTypes
