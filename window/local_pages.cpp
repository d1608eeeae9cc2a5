// (to be written)
#include "window/gen.h"

namespace morvane {

void gen::debut_Action(platform::Timer&) {}

}  // namespace morvane
