// Helpers shared by the script tests: the error lines of the run without
// their "[ERROR]:" prefix.
#pragma once

#include <string>
#include <vector>

#include "foundation/error_log.h"

namespace vnrun::test {

inline std::vector<std::string> ErrorTexts() {
  std::vector<std::string> out;
  TStringList lines = ScriptErrorList();
  for (size_t i = 0; i < lines.Count(); ++i) {
    const std::string& l = lines[i];
    const std::string prefix = "[ERROR]:";
    out.push_back(l.rfind(prefix, 0) == 0 ? l.substr(prefix.size()) : l);
  }
  return out;
}

}  // namespace vnrun::test
