// (to be written)
#include "window/gen.h"

namespace morvane {

void gen::T1_Action(platform::Timer&) {}
void gen::T2_Action(platform::Timer&) {}
void gen::T11_Action(platform::Timer&) {}
void gen::T22_Action(platform::Timer&) {}
void gen::Ttitre_Action(platform::Timer&) {}
void gen::Ttime_Action(platform::Timer&) {}

}  // namespace morvane
