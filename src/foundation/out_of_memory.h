// The process's answer to running out of memory: "vnrun: out of memory" on
// standard error and exit status 3, whichever thread met it. Without this an
// exception escaping a thread (the sound threads, the work pool's) or a
// function that may not throw ends the process with an abort.
#pragma once

namespace vnrun {

inline constexpr int kOutOfMemoryStatus = 3;

// Writes the line and ends the process at once: no destructor runs, since
// other threads may hold what they would take. Every write of a file the
// player keeps is atomic, so nothing saved is lost.
[[noreturn]] void ExitOutOfMemory();
// Makes std::terminate end with ExitOutOfMemory when the exception that
// caused it is std::bad_alloc (other causes abort as before).
void InstallOutOfMemoryExit();

}  // namespace vnrun
