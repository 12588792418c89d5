#include "foundation/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vnrun {

void NameThisThread(const char* name) {
  // A longer name is refused outright, so it is cut rather than lost.
  const std::string cut(name, std::min<size_t>(std::strlen(name), 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace vnrun
