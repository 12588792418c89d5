// Loose files under the game folder. Data names are Shift-JIS with
// backslashes and any letter case; Linux file names are UTF-8 and case
// sensitive. Each component of a name is tried exactly first, then matched
// case-insensitively against a cached listing of its folder, in its UTF-8
// spelling and in its raw bytes. Names never leave the game folder.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

// The folder every relative data name is taken from. Stored as an absolute
// path; setting it forgets the folder listings and decides anew where
// written files go (see written_files.h). Until set: the current folder.
void SetGameFolder(const std::string& folder);
const std::string& GameFolder();

// The absolute disk path of the loose file (regular file) called name, or
// empty. When written files go to the per-user folder, that folder is looked
// at first. A ".." or "." component, an empty name or a name with a zero
// byte gives empty.
std::string ResolveLooseFile(std::string_view name);
// The same for a folder.
std::string ResolveLooseFolder(std::string_view name);
bool LooseFileExists(std::string_view name);

// Resolves name (same rules) under an absolute base folder instead of the
// game folder; wantFolder selects folders instead of regular files.
std::string ResolveUnder(const std::string& baseFolder, std::string_view name, bool wantFolder);

// The cached listings go stale when files are created outside the engine's
// own write helpers (which forget the folders they write to).
void ForgetFolderListings();
void ForgetFolderListing(const std::string& absoluteFolder);

}  // namespace vnrun
