// When the display goes away (the X server ends, the session logs out), the
// program ends the normal way: the windows' and the application's Close run,
// so the data folder is removed, and no message is shown.
#pragma once

namespace platform {

// Installs the handler for the display's connection being lost. Call once
// the display is open.
void quitWhenDisplayLost();

}  // namespace platform
