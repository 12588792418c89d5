// Names the calling thread, so that a profiler, a debugger and /proc tell
// the engine's threads apart. Linux keeps at most 15 bytes of it.
#pragma once

namespace vnrun {

void NameThisThread(const char* name);

}  // namespace vnrun
