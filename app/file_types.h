// The application's file type set: one type, "text".
#pragma once

#include "platform/core/file_type.h"

namespace morvane::FileTypes {

// Makes and registers the set; later calls do nothing.
void make();
// The set's one type; null before make().
const platform::FileType* text();

}  // namespace morvane::FileTypes
