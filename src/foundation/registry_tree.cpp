/*
 * Holds the registry content as seven root keys, with sub-keys in a map keyed by folded name and
 * values in a vector searched in order with SameName. Write emits one header per key, then that
 * key's values, then recurses into its sub-keys. Parse reads the text line by line: each header
 * makes its key and parents through CreateBeneath, and each value line goes to the key of the last
 * header. keyCount_ counts keys below the roots; CreateBeneath raises it, DeleteKey lowers it, and
 * Create and Parse keep it within kMaxRegistryKeys.
 */
#include "foundation/registry_tree.h"

#include <array>
#include <charconv>
#include <utility>

#include "foundation/sjis.h"
#include "foundation/string_list.h"

namespace vnrun {

namespace {

// The order matches the enum's low nibble: index i is root 0x80000000 + i, and RegistryRootName
// and Root mask with 0xF to index back here.
constexpr std::array<std::string_view, kRegistryRootCount> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Windows stops a key path at 512 levels; the limit also bounds the
// recursion that writes and frees a tree read from a hostile file.
constexpr size_t kMaxDepth = 512;

std::string Fold(std::string_view name) { return LowerCaseMBCS(name); }

// Fold(a) == Fold(b) without making either.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // True while byte i is the second byte of a two-byte character, so a trail byte in the 'A'..'Z'
  // range is compared as it is, not folded.
  bool trail = false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (!trail) {
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
    }
    if (x != y) return false;
    // Equal so far, so both stand at the same character boundary.
    trail = !trail && IsMBCSLeadByte(a[i]) && i + 1 < a.size();
  }
  return true;
}

bool NeedsEscape(unsigned char c) {
  // Bytes from 0x80 up pass through unescaped. A newline (0x0A) becomes "%0A", so a value can
  // never break the one-entry-per-line form.
  return c < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=' || c == ';';
}

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      // High nibble first: ';' (0x3B) becomes "%3B".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two more bytes, so "ab%4" at the end fails. Either hex case is read, though
    // Write only emits upper case.
    if (text.size() - i < 3) return false;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ParseInt(std::string_view text, int32_t& value) {
  if (text.empty() || text.front() == '+') return false;
  // Overflow or trailing bytes fail: "2147483648" and "12x" are both rejected.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<TRegistryRoot> RootByExactName(std::string_view name) {
  for (size_t i = 0; i < kRootNames.size(); ++i)
    if (SameTextASCII(name, kRootNames[i])) return static_cast<TRegistryRoot>(0x80000000u + i);
  return std::nullopt;
}

void WriteKey(std::string& out, const std::string& header, const TRegistryKey& key, bool root) {
  // A root's header is written only when the root holds values, but a sub-key's header is always
  // written, so an empty key still comes back from Parse, which makes keys from headers alone.
  if (!root || !key.Values.empty()) {
    out += '[';
    out += header;
    out += "]\n";
  }
  for (const TRegistryValue& v : key.Values) {
    AppendEscaped(out, v.Name);
    if (v.IsInt) {
      out += "=i:";
      out += std::to_string(v.Int);
    } else {
      out += "=s:";
      AppendEscaped(out, v.Text);
    }
    out += '\n';
  }
  // The map's folded order fixes the write order. Each name is escaped, so a '\' byte inside a
  // name becomes "%5C" and never reads as a separator.
  for (const auto& [folded, sub] : key.Keys) {
    std::string path = header;
    path += '\\';
    AppendEscaped(path, sub->Name);
    WriteKey(out, path, *sub, false);
  }
}

// made counts the keys made.
TRegistryKey* CreateBeneath(TRegistryKey& root, const std::vector<std::string>& parts, size_t* made = nullptr) {
  // The depth check runs before anything is made, so a rejected path leaves no partial keys.
  if (parts.size() > kMaxDepth) return nullptr;
  TRegistryKey* key = &root;
  for (const std::string& part : parts) {
    // operator[] adds an empty slot for a new name, and it is filled at once. Existing keys leave
    // made unchanged.
    auto& slot = key->Keys[Fold(part)];
    if (!slot) {
      slot = std::make_unique<TRegistryKey>();
      slot->Name = part;
      if (made) ++*made;
    }
    key = slot.get();
  }
  return key;
}

// A header's inside: the root's name and the escaped components, each
// after a backslash.
bool ParseHeader(std::string_view inside, TRegistryRoot& root, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  bool first = true;
  while (true) {
    // Splitting at every raw '\' byte is sound because AppendEscaped escapes every 0x5C byte,
    // trail bytes of two-byte characters included.
    const size_t end = inside.find('\\', start);
    const std::string_view piece = inside.substr(start, end == std::string_view::npos ? inside.npos : end - start);
    if (first) {
      const auto found = RootByExactName(piece);
      if (!found) return false;
      root = *found;
      first = false;
    } else {
      std::string name;
      // An empty piece rejects a doubled or trailing backslash in a header. The depth test comes
      // before the push, so at most kMaxDepth parts are kept.
      if (piece.empty() || !Unescape(piece, name) || parts.size() == kMaxDepth) return false;
      parts.push_back(std::move(name));
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

TRegistryRoot RegistryRootByName(std::string_view name) {
  // "HKEY_USERS" gives Users; "" and "Software" both give LocalMachine.
  return RootByExactName(name).value_or(TRegistryRoot::LocalMachine);
}

std::string_view RegistryRootName(TRegistryRoot root) { return kRootNames[static_cast<uint32_t>(root) & 0xF]; }

std::vector<std::string> SplitRegistryPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < path.size(); ++i) {
    // A lead byte takes its follower with it even when that follower is '\'.
    if (IsMBCSLeadByte(path[i]) && i + 1 < path.size()) {
      part += path[i];
      part += path[++i];
    } else if (path[i] == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += path[i];
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

TRegistryKey* TRegistryKey::Key(std::string_view name) const {
  const auto it = Keys.find(Fold(name));
  return it == Keys.end() ? nullptr : it->second.get();
}

const TRegistryValue* TRegistryKey::Value(std::string_view name) const {
  for (const TRegistryValue& v : Values)
    if (SameName(v.Name, name)) return &v;
  return nullptr;
}

void TRegistryKey::SetValue(std::string_view name, TRegistryValue value) {
  // The const_cast is sound because Value points into this key's own Values. Moving the old Name
  // into the new value keeps the first spelling.
  if (auto* existing = const_cast<TRegistryValue*>(Value(name))) {
    value.Name = std::move(existing->Name);
    *existing = std::move(value);
    return;
  }
  value.Name = std::string(name);
  Values.push_back(std::move(value));
}

bool TRegistryKey::DeleteValue(std::string_view name) {
  const TRegistryValue* v = Value(name);
  if (!v) return false;
  // The pointer difference from data() is the value's index in the vector.
  Values.erase(Values.begin() + (v - Values.data()));
  return true;
}

bool TRegistryKey::operator==(const TRegistryKey& other) const {
  if (Name != other.Name || Values != other.Values || Keys.size() != other.Keys.size()) return false;
  // Both maps are sorted by folded name, so walking them side by side pairs matching sub-keys.
  for (auto a = Keys.begin(), b = other.Keys.begin(); a != Keys.end(); ++a, ++b)
    if (a->first != b->first || !(*a->second == *b->second)) return false;
  return true;
}

TRegistryTree::TRegistryTree() {
  // One empty key per root, in enum order; roots_ is never resized afterwards.
  for (size_t i = 0; i < kRegistryRootCount; ++i) roots_.push_back(std::make_unique<TRegistryKey>());
}

const TRegistryKey* TRegistryTree::Find(TRegistryRoot root, std::string_view path) const {
  const TRegistryKey* key = &Root(root);
  for (const std::string& part : SplitRegistryPath(path))
    if (!(key = key->Key(part))) return nullptr;
  return key;
}

TRegistryKey* TRegistryTree::Find(TRegistryRoot root, std::string_view path) {
  return const_cast<TRegistryKey*>(std::as_const(*this).Find(root, path));
}

TRegistryKey* TRegistryTree::Create(TRegistryRoot root, std::string_view path) {
  const std::vector<std::string> parts = SplitRegistryPath(path);
  // The test counts every part, even ones that already exist. So at keyCount_ 99999 a two-part
  // path that already exists goes to Find, which still returns the key without making any.
  if (keyCount_ + parts.size() > kMaxRegistryKeys) return Find(root, path);
  return CreateBeneath(Root(root), parts, &keyCount_);
}

bool TRegistryTree::DeleteKey(TRegistryRoot root, std::string_view path) {
  std::vector<std::string> parts = SplitRegistryPath(path);
  // An empty path names a root, which cannot be deleted.
  if (parts.empty()) return false;
  const std::string last = std::move(parts.back());
  parts.pop_back();
  TRegistryKey* parent = &Root(root);
  for (const std::string& part : parts)
    if (!(parent = parent->Key(part))) return false;
  const auto it = parent->Keys.find(Fold(last));
  // Only a key without sub-keys is removed, so exactly one key leaves the count.
  if (it == parent->Keys.end() || !it->second->Keys.empty()) return false;
  parent->Keys.erase(it);
  --keyCount_;
  return true;
}

std::string TRegistryTree::Write() const {
  std::string out = "; vnrun registry\n";
  for (size_t i = 0; i < kRegistryRootCount; ++i) WriteKey(out, std::string(kRootNames[i]), *roots_[i], true);
  return out;
}

std::optional<TRegistryTree> TRegistryTree::Parse(std::string_view text) {
  TRegistryTree tree;
  TRegistryKey* key = nullptr;
  std::vector<std::string> parts;
  std::string name, value;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After the last line pos can pass the end, and the loop stops.
    pos = end + 1;
    // CRLF line endings read the same as LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      TRegistryRoot root{};
      if (line.size() < 2 || line.back() != ']' || !ParseHeader(line.substr(1, line.size() - 2), root, parts))
        return std::nullopt;
      key = CreateBeneath(tree.Root(root), parts, &tree.keyCount_);
      // The check comes after the keys are made, since CreateBeneath adds only keys that are new
      // and a repeated header adds none.
      if (tree.keyCount_ > kMaxRegistryKeys) return std::nullopt;
      continue;
    }
    const size_t eq = line.find('=');
    // Names escape '=', so the first '=' always ends the name.
    if (!key || eq == std::string_view::npos || !Unescape(line.substr(0, eq), name)) return std::nullopt;
    const std::string_view typed = line.substr(eq + 1);
    if (typed.size() < 2 || typed[1] != ':') return std::nullopt;
    TRegistryValue v;
    if (typed[0] == 'i') {
      v.IsInt = true;
      if (!ParseInt(typed.substr(2), v.Int)) return std::nullopt;
    } else if (typed[0] == 's') {
      if (!Unescape(typed.substr(2), v.Text)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    // A name repeated later in the same key replaces the earlier value but keeps its first place
    // and spelling.
    key->SetValue(name, std::move(v));
  }
  return tree;
}

bool TRegistryTree::operator==(const TRegistryTree& other) const {
  for (size_t i = 0; i < kRegistryRootCount; ++i)
    if (!(*roots_[i] == *other.roots_[i])) return false;
  return true;
}

}  // namespace vnrun
