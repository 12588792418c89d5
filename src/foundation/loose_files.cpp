/*
 * Maps Shift-JIS data names onto UTF-8, case-sensitive disk names under the game folder or another
 * base. ResolveUnder first tries the whole name converted to UTF-8 with one stat, then walks it
 * part by part through FindInFolder, which tries exact spellings before lowered keys in a
 * per-folder listing. Listings are built lazily, cached by folder path in one mutex-guarded state
 * shared with the game folder, and dropped by SetGameFolder or the Forget functions.
 */
#include "foundation/loose_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/written_files.h"

namespace fs = std::filesystem;

namespace vnrun {

// Defined in written_files.cpp: forgets where written files go.
void ForgetWriteLocation();

namespace {

enum class TKind { None, File, Folder };

// Lower-case keys of one folder's entries, to their names and kinds on disk.
struct TListed {
  std::string name;
  TKind kind;
};
using TListing = std::unordered_map<std::string, TListed>;

struct TLooseState {
  std::mutex mutex;
  std::string gameFolder;
  // Keyed by the folder path exactly as passed to Listing; a listing is immutable once stored and
  // shared, so readers use it without the lock.
  std::unordered_map<std::string, std::shared_ptr<const TListing>> listings;
};

TLooseState& State() {
  static TLooseState state;
  return state;
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4, anything
    // else invalid; continuation bytes must be 10xxxxxx.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || len > s.size() - i) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string LowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Names on disk are UTF-8 (lowered byte-wise, which leaves multi-byte
// sequences alone) or, when copied from an old archive, raw Shift-JIS
// (lowered without touching trail bytes, which may look like letters).
std::string DiskKey(std::string_view diskName) {
  return ValidUTF8(diskName) ? LowerASCII(diskName) : LowerCaseMBCS(diskName);
}

std::shared_ptr<const TListing> Listing(const std::string& folder) {
  TLooseState& st = State();
  {
    // The lock is released while the directory is read, so two threads may both list one folder.
    std::lock_guard lock(st.mutex);
    auto it = st.listings.find(folder);
    if (it != st.listings.end()) return it->second;
  }
  auto listing = std::make_shared<TListing>();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    TKind kind = it->is_directory(kindError)      ? TKind::Folder
                 : it->is_regular_file(kindError) ? TKind::File
                                                  : TKind::None;
    std::string name = it->path().filename().string();
    std::string key = DiskKey(name);
    // Two names with the same key (e.g. Title.ogg and TITLE.OGG) keep whichever was listed first,
    // since emplace ignores a present key.
    listing->emplace(std::move(key), TListed{std::move(name), kind});
  }
  std::lock_guard lock(st.mutex);
  // When another thread stored this folder meanwhile, emplace returns its listing and this one is
  // dropped.
  return st.listings.emplace(folder, std::move(listing)).first->second;
}

TKind KindOf(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return TKind::None;
  if (S_ISDIR(sb.st_mode)) return TKind::Folder;
  if (S_ISREG(sb.st_mode)) return TKind::File;
  return TKind::None;
}

// Splits at '\' and '/' outside two-byte characters (a trail byte may be
// 0x5C). nullopt for names that must not be looked up: "." or ".." parts
// (the name would step outside, or is not a plain name), zero bytes, or no
// parts at all.
std::optional<std::vector<std::string>> SplitName(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\0') return std::nullopt;
    // A lead byte takes the next byte along even if it is a separator; a lead byte that ends the
    // name stays a plain byte.
    if (IsMBCSLeadByte(c) && i + 1 < name.size()) {
      cur += c;
      cur += name[++i];
      if (name[i] == '\0') return std::nullopt;
      continue;
    }
    if (c == '\\' || c == '/') {
      // Repeated, leading and trailing separators add no empty parts, so "/bgm//a.ogg" gives bgm
      // and a.ogg.
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  if (parts.empty()) return std::nullopt;
  for (const auto& p : parts)
    if (p == "." || p == "..") return std::nullopt;
  return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of folder that the data-name component part names, of the
// wanted kind; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& part, TKind want) {
  // Tries, in order: the UTF-8 spelling exactly, the raw bytes exactly when they differ or do not
  // convert, then the listing under the lowered UTF-8 key and the lowered raw-byte key.
  std::optional<std::string> utf8 = TrySJISToUTF8(part);
  if (utf8) {
    std::string path = Join(folder, *utf8);
    if (KindOf(path) == want) return path;
  }
  if (!utf8 || *utf8 != part) {
    std::string path = Join(folder, part);
    if (KindOf(path) == want) return path;
  }
  auto listing = Listing(folder);
  auto tryKey = [&](const std::string& key) -> std::string {
    auto it = listing->find(key);
    if (it == listing->end() || it->second.kind != want) return {};
    return Join(folder, it->second.name);
  };
  if (utf8) {
    std::string found = tryKey(LowerASCII(*utf8));
    if (!found.empty()) return found;
  }
  return tryKey(LowerCaseMBCS(part));
}

}  // namespace

void SetGameFolder(const std::string& folder) {
  std::error_code ec;
  std::string abs = fs::absolute(folder, ec).lexically_normal().string();
  if (ec) abs = folder;
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  TLooseState& st = State();
  {
    std::lock_guard lock(st.mutex);
    st.gameFolder = abs;
    st.listings.clear();
  }
  // Called outside the lock; it decides anew where written files go, which depends on the new
  // folder.
  ForgetWriteLocation();
}

const std::string& GameFolder() {
  TLooseState& st = State();
  std::lock_guard lock(st.mutex);
  // The first call without SetGameFolder fixes the current folder, or "." if that cannot be read.
  if (st.gameFolder.empty()) {
    std::error_code ec;
    st.gameFolder = fs::current_path(ec).string();
    if (st.gameFolder.empty()) st.gameFolder = ".";
  }
  return st.gameFolder;
}

std::string ResolveUnder(const std::string& baseFolder, std::string_view name, bool wantFolder) {
  auto parts = SplitName(name);
  if (!parts) return {};
  TKind want = wantFolder ? TKind::Folder : TKind::File;

  // Most names are spelled as on disk: one stat settles them.
  std::string whole;
  for (const auto& p : *parts) whole += "/" + SJISToUTF8(p);
  std::string direct = baseFolder + whole;
  if (KindOf(direct) == want) return direct;

  std::string folder = baseFolder;
  for (size_t i = 0; i < parts->size(); ++i) {
    bool last = i + 1 == parts->size();
    // Every part but the last must be a folder; the walk stops at the first part with no match.
    folder = FindInFolder(folder, (*parts)[i], last ? want : TKind::Folder);
    if (folder.empty()) return {};
  }
  return folder;
}

std::string ResolveLooseFile(std::string_view name) {
  // When the game folder is not writable, per-user copies under UserDataFolder shadow the game's
  // own files.
  if (!GameFolderWritable()) {
    std::string user = ResolveUnder(UserDataFolder(), name, false);
    if (!user.empty()) return user;
  }
  return ResolveUnder(GameFolder(), name, false);
}

std::string ResolveLooseFolder(std::string_view name) {
  if (!GameFolderWritable()) {
    std::string user = ResolveUnder(UserDataFolder(), name, true);
    if (!user.empty()) return user;
  }
  return ResolveUnder(GameFolder(), name, true);
}

bool LooseFileExists(std::string_view name) { return !ResolveLooseFile(name).empty(); }

void ForgetFolderListings() {
  TLooseState& st = State();
  std::lock_guard lock(st.mutex);
  st.listings.clear();
}

// Strips trailing slashes (leaving a lone "/") so the key matches folder paths stored without one.
void ForgetFolderListing(const std::string& absoluteFolder) {
  TLooseState& st = State();
  std::string key = absoluteFolder;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::lock_guard lock(st.mutex);
  st.listings.erase(key);
}

}  // namespace vnrun
