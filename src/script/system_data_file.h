// "SystemData.dat": what outlives one game. The system-scope variables, the
// file-view counter and the read-position log, under "SaveData\" in the
// checksummed container.
#pragma once

#include <cstdint>
#include <string_view>

namespace vnrun {

class TLabelLog;
class TValue;

inline constexpr char kSystemDataSignature[] = "RUKSYSDATA12";

// name: the file name under "SaveData\". Written to a temporary file and
// renamed over the old one; false when it cannot be written.
bool WriteSystemDataFile(std::string_view name, const TValue& systemStore, const TLabelLog& fileLog,
                         const TLabelLog& readLog, uint32_t codeKey);
// All three parts are read before any is replaced: on any failure the store
// and both logs stay as they were and false is given. A file that exists but
// cannot be read is first kept beside itself as name + ".bad", so the next
// write never destroys the only copy of the player's data.
bool ReadSystemDataFile(std::string_view name, TValue& systemStore, TLabelLog& fileLog, TLabelLog& readLog,
                        uint32_t codeKey);

}  // namespace vnrun
