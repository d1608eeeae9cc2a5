// A count of changes of the state that polling handlers read: the controls'
// and windows' properties, the timers' modes, each view's shown document and
// title, loads asked for, requests, files the program makes or removes, and
// debug lines. A repeating timer that only reads this state may sleep while
// the count stays as it was after one of its ticks that changed nothing
// (Timer::setSleepsWhileUnchanged).
#pragma once

#include <cstdint>

namespace platform {

// The number of changes so far.
std::uint64_t watchedStateVersion();
// Counts one change; call it only when a value really changed.
void watchedStateChanged();

// On by default; off, every timer polls (for comparisons).
void setWatchersMaySleep(bool on);
bool watchersMaySleep();

}  // namespace platform
