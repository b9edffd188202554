// The one pause of every library: the process waits the whole time, a
// signal does not end the wait early. Tests that run waiting code in their
// own process set a hook, which then gets each pause in place of the wait;
// nullptr puts the real waits back.
#pragma once

#include <chrono>

namespace vlibc {

using PauseHook = void (*)(std::chrono::microseconds pause);

// Microseconds, so that the short gaps of a chip's signal and of a lock's
// retries are waits of this one pause as well.
void Pause(std::chrono::microseconds pause);
// Sets the hook: the one set before is returned.
PauseHook PauseHookSet(PauseHook hook);

} // namespace vlibc
