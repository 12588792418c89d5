/*
 * Maps a file name given by a script in Shift-JIS to a real path for writing or reading. For
 * writing, relative names go to WritePathFor; for reading, they are looked up in any letter case
 * under the user data folder and the game folder. Absolute names are split into components and
 * refused if any is "." or "..". They are accepted only inside the game folder, where they are
 * handled again as relative names, or inside one of a fixed list of user folders.
 * WriteScriptOutputFile joins the mapping to an atomic write and reports each refusal on stderr.
 */
#include "objects/script_output.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "foundation/written_files.h"
#include "platform/user_folders.h"

namespace vnrun {

namespace {

// The '/'-separated components of an absolute UTF-8 path; false when one is
// "." or "..", so a name cannot climb out of the folder it starts in.
bool Components(std::string_view path, std::vector<std::string_view>& parts) {
  // Starts after the leading '/'. Empty components from doubled or trailing slashes are dropped,
  // so "/a//b/" gives a and b, and "/" alone gives none and fails.
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// The rest of path below folder ("" when path is not inside it), with '/'.
std::string Below(const std::vector<std::string_view>& path, const std::string& folder) {
  std::vector<std::string_view> base;
  // The path must be strictly longer than the folder, so the folder itself yields "". Components
  // compare exactly, letter case included. Example: folder /home/u/game and path
  // /home/u/game/save/x.dat give save/x.dat.
  if (folder.empty() || folder[0] != '/' || !Components(folder, base) || path.size() <= base.size()) return {};
  for (size_t i = 0; i < base.size(); ++i)
    if (path[i] != base[i]) return {};
  std::string rest;
  for (size_t i = base.size(); i < path.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest.append(path[i]);
  }
  return rest;
}

std::string Joined(const std::string& folder, const std::string& rest) { return folder + "/" + rest; }

// Whether path names folder itself.
bool IsFolder(const std::vector<std::string_view>& path, const std::string& folder) {
  std::vector<std::string_view> base;
  return !folder.empty() && folder[0] == '/' && Components(folder, base) && base == path;
}

// Whether path, with every link followed, is still folder or beneath it.
bool StaysInside(const std::string& path, const std::string& folder) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return false;
  const std::filesystem::path base = std::filesystem::canonical(folder, error);
  if (error) return false;
  // canonical resolves every link, so the comparison is on real components; both paths must exist.
  auto r = real.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return false;
  return true;
}

// The existing entry of that kind named by the Shift-JIS relative name
// below folder, any letter case; empty when missing or when links lead out.
std::string FoundBelow(const std::string& folder, std::string_view relative, TScriptInputKind kind) {
  if (folder.empty()) return {};
  std::string found;
  // A File lookup tries only the false form, a Folder lookup only the true form, and any other
  // kind tries both in that order.
  if (kind != TScriptInputKind::Folder) found = ResolveUnder(folder, relative, false);
  if (found.empty() && kind != TScriptInputKind::File) found = ResolveUnder(folder, relative, true);
  return !found.empty() && StaysInside(found, folder) ? found : std::string();
}

}  // namespace

std::string ScriptOutputPath(std::string_view sjisName, std::string* why) {
  const auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return std::string();
  };
  std::string name = SJISToUTF8(sjisName);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) return refuse("no name");
  // Relative names, judged after backslashes become slashes, go to WritePathFor with the original
  // Shift-JIS text.
  if (name[0] != '/') {
    TWriteRefusal refusal = TWriteRefusal::None;
    std::string path = WritePathFor(sjisName, &refusal);
    if (path.empty())
      return refuse(refusal == TWriteRefusal::Outside ? "a folder of it leads out of the game folder"
                                                      : "it cannot be written there");
    return path;
  }
  std::vector<std::string_view> parts;
  if (!Components(name, parts)) return refuse("it climbs out of its folder");
  // Inside the game folder, the remainder is converted back to Shift-JIS and goes through the
  // relative branch.
  if (std::string rest = Below(parts, GameFolder()); !rest.empty()) return ScriptOutputPath(UTF8ToSJIS(rest), why);
  for (const std::string& folder : {UserDataFolder(), UserFolderPath(TUserFolder::Desktop),
                                    UserFolderPath(TUserFolder::Documents), UserFolderPath(TUserFolder::Pictures),
                                    UserFolderPath(TUserFolder::Music), UserFolderPath(TUserFolder::Videos)}) {
    // The first folder in the list that contains the path wins.
    if (std::string rest = Below(parts, folder); !rest.empty()) return Joined(folder, rest);
  }
  return refuse("a game writes only in its own folders and the user's documents, pictures, music, videos and desktop");
}

std::string ScriptInputPath(std::string_view sjisName, TScriptInputKind kind, bool userFolders, std::string* why) {
  const auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return std::string();
  };
  if (sjisName.empty()) return refuse("no name");
  if (sjisName[0] != '/' && sjisName[0] != '\\') {
    std::string found;
    // When the game folder cannot be written, the user data folder is searched before the game
    // folder.
    if (!GameFolderWritable()) found = FoundBelow(UserDataFolder(), sjisName, kind);
    if (found.empty()) found = FoundBelow(GameFolder(), sjisName, kind);
    return found.empty() ? refuse("not found") : found;
  }
  std::string name = SJISToUTF8(sjisName);
  for (char& c : name)
    if (c == '\\') c = '/';
  std::vector<std::string_view> parts;
  if (!Components(name, parts)) return refuse("it climbs out of its folder");
  // The remainder has no leading slash, so the recursion takes the relative branch.
  if (std::string rest = Below(parts, GameFolder()); !rest.empty())
    return ScriptInputPath(UTF8ToSJIS(rest), kind, false, why);
  // The game's own folders themselves ("gcd" as it answers).
  for (const std::string& folder : {GameFolder(), UserDataFolder()})
    if (kind != TScriptInputKind::File && IsFolder(parts, folder) && std::filesystem::is_directory(folder))
      return folder;
  std::vector<std::string> folders = {UserDataFolder()};
  if (userFolders)
    for (TUserFolder f :
         {TUserFolder::Desktop, TUserFolder::Documents, TUserFolder::Pictures, TUserFolder::Music, TUserFolder::Videos})
      folders.push_back(UserFolderPath(f));
  for (const std::string& folder : folders) {
    // The first folder that contains the path decides; if the entry is missing there, no other
    // folder is tried.
    if (std::string rest = Below(parts, folder); !rest.empty()) {
      std::string found = FoundBelow(folder, UTF8ToSJIS(rest), kind);
      return found.empty() ? refuse("not found") : found;
    }
  }
  return refuse(
      userFolders ? "a game reaches only its own folders and the user's documents, pictures, music, videos and desktop"
                  : "a game reaches only its own folders");
}

bool WriteScriptOutputFile(std::string_view sjisName, std::string_view bytes) {
  std::string why;
  const std::string path = ScriptOutputPath(sjisName, &why);
  if (path.empty()) {
    // The message shows the name in UTF-8 and the reason that ScriptOutputPath set.
    std::fprintf(stderr, "vnrun: %s not written: %s\n", SJISToUTF8(sjisName).c_str(), why.c_str());
    return false;
  }
  if (!AtomicWriteFile(path, bytes)) {
    std::fprintf(stderr, "vnrun: %s could not be written\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace vnrun
