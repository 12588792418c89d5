// How often the threads of this process with a given name went to sleep and
// were woken again (their voluntary context switches, from /proc), for tests
// that a thread sleeps while it has nothing to do.
#pragma once

#include <cstdint>
#include <string>

namespace vnrun::test {

// The sum over every thread of this process named name; -1 when none is.
int64_t ThreadWakes(const std::string& name);

}  // namespace vnrun::test
