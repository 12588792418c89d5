// Saved games and the system-data file of an interpreter.
#include "script/ruk_script.h"

namespace vnrun {

bool TRukScript::SaveGame(const std::string& /*name*/, bool /*compress*/) { return false; }
bool TRukScript::LoadGame(const std::string& /*name*/) { return false; }
bool TRukScript::SaveSystemData(const std::string& /*name*/) { return false; }
bool TRukScript::LoadSystemData(const std::string& /*name*/) { return false; }

}  // namespace vnrun
