// Accessors of the program's one application object, its one window, and its
// resources (each loaded once and kept).
#pragma once

#include <memory>
#include <string>

#include "platform/core/window.h"
#include "platform/graphics/picture.h"

namespace morvane {

class gen;
class App;

namespace implicit {
// The window; created and opened at the first call.
gen& gen();
// Whether the window exists (without creating it).
bool hasGen();
// Destroys the window (tests).
void resetGen();
// The application object; raises the nil-object exception when there is none.
App& App();
}  // namespace implicit

namespace resources {
std::string TextFile1();                       // text 168: the intro movie's bytes
std::shared_ptr<platform::Picture> sk1();      // picture 168
std::shared_ptr<platform::Picture> sk2();      // 169
std::shared_ptr<platform::Picture> sk3();      // 170
std::shared_ptr<platform::Picture> chan1();    // 171
std::shared_ptr<platform::Picture> chan2();    // 172
std::shared_ptr<platform::Picture> on();       // 173
std::shared_ptr<platform::Picture> off();      // 174
std::shared_ptr<platform::MouseCursor> inv();  // cursor 168: hides the pointer
// Forgets every loaded resource (tests).
void reset();
}  // namespace resources

}  // namespace morvane
