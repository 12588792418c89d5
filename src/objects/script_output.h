// Files a script names for writing (a list's lines, a data file copied out):
// the game chooses the name, so where it may land is decided here, once.
//   - A relative name goes where the engine's written files go
//     (WritePathFor: folders beneath the game folder or its per-user
//     stand-in, created when missing, links leading out refused).
//   - An absolute name (Shift-JIS, "\" or "/" between components, as `gcd`
//     and `gsf` hand them to scripts) inside the game folder is that
//     relative name. Inside the per-user folder of this game, or the user's
//     desktop, documents, pictures, music or videos folder, it is taken as
//     it stands; its folder must exist.
//   - Anything else, and any "." or ".." component, is refused.
// Every write replaces the file atomically, so a failed or killed write
// leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

// The path to write for the name; empty when it is refused, with why set to
// a short reason.
std::string ScriptOutputPath(std::string_view sjisName, std::string* why = nullptr);

// What a script may name for reading or opening: the same names, reached
// the same way, but only what exists.
enum class TScriptInputKind { File, Folder, FileOrFolder };

// The existing file or folder a script names (`gfe`, `exct`). A relative
// name, or an absolute one inside the game folder, is found as a loose file
// is (the per-user copy first, any letter case); an absolute name inside
// the per-user folder is found below it, and with userFolders also one
// inside the user's desktop, documents, pictures, music or videos folder.
// What is found must stay inside the folder it was found in once links are
// followed. Empty when refused or missing, with why set to a short reason.
std::string ScriptInputPath(std::string_view sjisName, TScriptInputKind kind, bool userFolders,
                            std::string* why = nullptr);

// Writes the bytes to the name's path. False when the name is refused or the
// write fails; either is one line on standard error naming the file.
bool WriteScriptOutputFile(std::string_view sjisName, std::string_view bytes);

}  // namespace vnrun
