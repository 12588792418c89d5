/*
 * Provides file open and save dialogs on the host's generic form, with names passed in and out as
 * Shift-JIS. TFileDialog keeps the current folder as a disk path, lists its entries converted to
 * Shift-JIS, and checks the typed name before closing with the chosen absolute path. The
 * constructor picks the starting folder and builds the controls. Run then moves into any folder
 * part of the starting name, fills the name box, refreshes the list and shows the form modally.
 * The list, name box, type box and buttons call back into Selected, Opened, Confirm and Refresh,
 * which read and update folder_ and entries_; filter parsing and wildcard matching decide which
 * files are listed.
 */
#include "shell/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/string_list.h"
#include "platform/dialog_host.h"
#include "platform/form.h"
#include "screen/small_dialogs.h"
#include "script/split_top_level.h"
#include "shell/dialog_messages.h"

namespace vnrun {

namespace fs = std::filesystem;

namespace {

// How a folder shows in the list.
constexpr const char* kParentEntry = "..\\";
// Appended to every folder's shown name; Opened cuts this last byte off again to get the folder's
// real name.
constexpr char kFolderMark = '\\';
// Rows of the list and the size of the form.
constexpr int kListHeight = 240;
constexpr int kFormWidth = 520;

// Folds only A to Z; all other bytes, including those of double-byte characters, stay as they are.
char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters of a Shift-JIS text: their byte lengths, in order.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < text.size();) {
    // A lead byte takes the next byte with it, except as the final byte, where it stands alone.
    // Keeping whole characters lets '?' match one double-byte character, and keeps a trail byte
    // equal to '\' from being read on its own.
    const size_t n = IsMBCSLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

bool SameCharacter(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Single-byte characters compare without ASCII case; double-byte characters must be
  // byte-identical.
  if (a.size() == 1) return LowerASCII(a[0]) == LowerASCII(b[0]);
  return a == b;
}

bool Match(const std::vector<std::string_view>& name, size_t n, const std::vector<std::string_view>& pattern,
           size_t p) {
  // Iterative with one backtrack point: enough for '*'.
  size_t starP = std::string_view::npos, starN = 0;
  // Seeing a '*' records where it was found. On a mismatch, matching restarts just after it, with
  // the '*' taking one more name character. For "a.b.txt" against "*.txt", the '.' first matches
  // the first dot, then 't' fails on 'b', and the '*' grows until it has taken "a.b".
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == "*") {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == "?" || SameCharacter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

std::string Trimmed(std::string_view s) { return std::string(TrimBlanks(s)); }

// The Shift-JIS spelling of a path on disk, when CP932 can write it.
std::optional<std::string> DiskToSJIS(const fs::path& path) { return TryUTF8ToSJIS(path.string()); }

// A Shift-JIS name as the disk spells it, with '/' for '\'; nothing when
// the bytes are no Shift-JIS.
std::optional<fs::path> SJISToDisk(std::string_view sjis) {
  std::optional<std::string> utf8 = TrySJISToUTF8(sjis);
  if (!utf8) return std::nullopt;
  // Each '\' becomes '/' so that std::filesystem reads it as a separator between path components.
  std::replace(utf8->begin(), utf8->end(), '\\', '/');
  return fs::path(*utf8);
}

struct TEntry {
  std::string Shown;  // Shift-JIS; folders end in '\'
  bool Folder = false;
};

class TFileDialog {
 public:
  TFileDialog(TDialogHost& host, const TFileDialogOptions& options)
      : host_(host), options_(options), types_(ParseFileFilter(options.Filter)) {
    std::error_code ec;
    // The process's current folder is only read here. If reading it fails, folder_ is left empty.
    folder_ = fs::current_path(ec);
    // The given folder replaces the current one only when it converts, resolves to an absolute
    // path and is an existing directory.
    if (const std::optional<fs::path> given = SJISToDisk(options.Folder); given && !given->empty()) {
      const fs::path start = fs::absolute(*given, ec);
      if (!ec && fs::is_directory(start, ec)) folder_ = start;
    }
    // lexically_normal removes "." and resolves ".." in the text, so the label and the parent
    // entry work on a clean path.
    folder_ = folder_.lexically_normal();
    Build();
  }

  std::optional<std::string> Run() {
    std::string name = options_.FileName;
    // A folder part of the starting name moves there.
    if (const size_t cut = LastSeparator(name); cut != std::string::npos) {
      if (const std::optional<fs::path> part = SJISToDisk(name.substr(0, cut + 1))) {
        std::error_code ec;
        const fs::path dir = fs::absolute(folder_ / *part, ec).lexically_normal();
        if (!ec && fs::is_directory(dir, ec)) folder_ = dir;
      }
      name = name.substr(cut + 1);
    }
    form_.Control("FileName").Text = name;
    Refresh();
    // Any result other than Ok counts as a cancel. chosen_ is set only by Confirm, just before it
    // closes the form with Ok.
    if (host_.ShowForm(form_) != TFormResult::Ok) return std::nullopt;
    return chosen_;
  }

 private:
  // Walks the text by character, so a trail byte equal to '\' is not taken for a separator.
  // Returns the position of the last real '\' or '/', or npos.
  static size_t LastSeparator(std::string_view sjis) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < sjis.size(); ++i) {
      if (IsMBCSLeadByte(sjis[i]) && i + 1 < sjis.size()) {
        ++i;
      } else if (sjis[i] == '\\' || sjis[i] == '/') {
        cut = i;
      }
    }
    return cut;
  }

  void Build() {
    const bool save = options_.Save;
    // An empty Title picks the save or open caption according to the mode.
    form_.Caption = !options_.Title.empty() ? options_.Title : save ? dialog_msg::kSaveTitle : dialog_msg::kOpenTitle;
    form_.Width = kFormWidth;
    form_.Add(TFormControlKind::Label, "FolderLabel");
    TFormControl& list = form_.Add(TFormControlKind::ListBox, "FolderList");
    list.Height = kListHeight;
    list.OnChange = [this](TForm& f, TFormControl& c) { Selected(f, c); };
    list.OnDoubleClick = [this](TForm& f, TFormControl& c) { Opened(f, c); };
    form_.Add(TFormControlKind::Label, "FileNameLabel", dialog_msg::kFileNameLabel);
    TFormControl& name = form_.Add(TFormControlKind::Edit, "FileName");
    name.SameLine = true;
    name.OnEnter = [this](TForm& f, TFormControl&) { Confirm(f); };
    form_.Add(TFormControlKind::Label, "FileTypeLabel", dialog_msg::kFileTypeLabel);
    TFormControl& types = form_.Add(TFormControlKind::ComboBox, "FileType");
    types.SameLine = true;
    for (const TFileType& t : types_) types.Items.push_back(t.Label);
    // An empty filter still shows one type, so the combo box has a selection; Listed then shows
    // every file, because types_ is empty.
    if (types.Items.empty()) types.Items.push_back(dialog_msg::kAllFiles);
    types.ItemIndex = 0;
    types.OnChange = [this](TForm&, TFormControl&) { Refresh(); };
    form_.Add(TFormControlKind::Button, "OKButton", save ? dialog_msg::kSaveButton : dialog_msg::kOpenButton).OnClick =
        [this](TForm& f, TFormControl&) { Confirm(f); };
    TFormControl& cancel = form_.Add(TFormControlKind::Button, "CancelButton", dialog_msg::kCancel);
    cancel.SameLine = true;
    cancel.OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Cancel); };
  }

  bool Listed(const std::string& sjisName) {
    const int type = form_.Control("FileType").ItemIndex;
    // Every regular file is listed when there are no types, the selection is out of range, or the
    // chosen type has no patterns.
    if (types_.empty() || type < 0 || type >= static_cast<int>(types_.size())) return true;
    const TFileType& t = types_[static_cast<size_t>(type)];
    if (t.Patterns.empty()) return true;
    return std::any_of(t.Patterns.begin(), t.Patterns.end(),
                       [&](const std::string& p) { return MatchesFilePattern(sjisName, p); });
  }

  // The folder's entries: the parent, the sub-folders, then the files of
  // the chosen type, each group in name order.
  void Refresh() {
    entries_.clear();
    std::vector<TEntry> folders, files;
    std::error_code ec;
    // An error while opening or stepping through the folder ends the listing with whatever was
    // read so far. A folder that may not be read shows as empty.
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      // Names that CP932 cannot write are skipped here, which is what keeps such files out of the
      // dialog.
      const std::optional<std::string> name = DiskToSJIS(it->path().filename());
      if (!name || name->empty()) continue;
      std::error_code statError;
      const fs::file_status status = it->status(statError);
      // An entry whose status cannot be read is skipped; entries that are neither folders nor
      // regular files never show.
      if (statError) continue;
      if (fs::is_directory(status)) {
        folders.push_back({*name + kFolderMark, true});
      } else if (fs::is_regular_file(status) && Listed(*name)) {
        files.push_back({*name, false});
      }
    }
    auto byName = [](const TEntry& a, const TEntry& b) { return CompareTextASCII(a.Shown, b.Shown) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // A path with only a root has no relative part, so the root gets no ".." entry.
    if (folder_.has_relative_path()) entries_.push_back({kParentEntry, true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    TFormControl& list = form_.Control("FolderList");
    list.Items.clear();
    for (const TEntry& e : entries_) list.Items.push_back(e.Shown);
    // No row is selected after a refresh, so no index into the old entries_ carries over.
    list.ItemIndex = -1;
    // The label shows the folder in Shift-JIS, or nothing when CP932 cannot write it.
    form_.Control("FolderLabel").Caption = DiskToSJIS(folder_).value_or(std::string());
  }

  // A file clicked fills the name box.
  void Selected(TForm& f, TFormControl& list) {
    // Bounds check against entries_, since the list may report -1 for no selection.
    if (list.ItemIndex < 0 || list.ItemIndex >= static_cast<int>(entries_.size())) return;
    const TEntry& e = entries_[static_cast<size_t>(list.ItemIndex)];
    if (!e.Folder) f.Control("FileName").Text = e.Shown;
  }

  // A folder double-clicked is entered; a file is chosen.
  void Opened(TForm& f, TFormControl& list) {
    if (list.ItemIndex < 0 || list.ItemIndex >= static_cast<int>(entries_.size())) return;
    const TEntry e = entries_[static_cast<size_t>(list.ItemIndex)];
    if (!e.Folder) {
      f.Control("FileName").Text = e.Shown;
      Confirm(f);
      return;
    }
    if (e.Shown == kParentEntry) {
      folder_ = folder_.parent_path();
    } else if (const std::optional<fs::path> sub = SJISToDisk(e.Shown.substr(0, e.Shown.size() - 1))) {
      folder_ /= *sub;
    }
    folder_ = folder_.lexically_normal();
    Refresh();
  }

  void Tell(const std::string& path, const char* text) {
    // The message shows the path on its first line and the reason on the next, under the form's
    // caption.
    ShowMessageDialog(host_, form_.Caption, path + "\r\n" + text, "OK");
  }

  // OK or Enter: a folder named is entered; a file is checked and chosen.
  void Confirm(TForm& f) {
    // Blanks around the name are ignored, and an empty name does nothing.
    std::string name = Trimmed(f.Control("FileName").Text);
    if (name.empty()) return;
    const std::optional<fs::path> typed = SJISToDisk(name);
    if (!typed) {
      Tell(name, dialog_msg::kNameNotUsable);
      return;
    }
    std::error_code ec;
    // The typed name may be relative to the listed folder or absolute. Either way it is
    // normalized, so "..\x.txt" names a file in the parent folder.
    fs::path target = fs::absolute(folder_ / *typed, ec).lexically_normal();
    if (ec) return;
    // A name that is an existing folder is entered instead of chosen, and the name box is cleared.
    if (fs::is_directory(target, ec)) {
      folder_ = target;
      f.Control("FileName").Text.clear();
      Refresh();
      return;
    }
    // For example, "save1" with DefaultExtension "dat" becomes save1.dat on disk and "save1.dat"
    // in the name shown. A name that already has an extension keeps it.
    if (!target.has_extension() && !options_.DefaultExtension.empty()) {
      std::string ext = options_.DefaultExtension;
      if (ext.front() != '.') ext.insert(ext.begin(), '.');
      if (const std::optional<fs::path> suffix = SJISToDisk(ext)) target += *suffix;
      name += ext;
    }
    const std::optional<std::string> sjis = DiskToSJIS(target);
    if (!sjis) {
      Tell(name, dialog_msg::kNameNotUsable);
      return;
    }
    // In both modes the file's folder must already exist; the dialog never creates folders.
    if (!fs::is_directory(target.parent_path(), ec)) {
      Tell(*sjis, dialog_msg::kFolderNotFound);
      return;
    }
    const bool exists = fs::exists(target, ec);
    // Open accepts only an existing regular file.
    if (!options_.Save && !(exists && fs::is_regular_file(target, ec))) {
      Tell(*sjis, dialog_msg::kFileNotFound);
      return;
    }
    if (options_.Save && exists) {
      if (fs::is_directory(target, ec)) return;
      // Overwriting needs a 1 from the yes/no dialog; any other answer leaves the form open.
      if (ShowYesNoDialog(host_, form_.Caption, *sjis + "\r\n" + dialog_msg::kOverwrite) != 1) return;
    }
    chosen_ = *sjis;
    f.Close(TFormResult::Ok);
  }

  TDialogHost& host_;
  // Only a reference is kept, so the options must outlive the dialog, as they do inside
  // ShowFileDialog.
  const TFileDialogOptions& options_;
  std::vector<TFileType> types_;
  fs::path folder_;
  std::vector<TEntry> entries_;
  TForm form_;
  std::string chosen_;
};

}  // namespace

std::vector<TFileType> ParseFileFilter(std::string_view filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // i runs one step past the end so the last part is cut there. A lead byte skips its trail, so a
  // '|' byte inside a double-byte character does not split.
  for (size_t i = 0; i <= filter.size(); ++i) {
    if (i < filter.size() && IsMBCSLeadByte(filter[i]) && i + 1 < filter.size()) {
      ++i;
      continue;
    }
    if (i == filter.size() || filter[i] == '|') {
      parts.emplace_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  // A filter ending in '|' leaves an empty last part.
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  std::vector<TFileType> types;
  // Parts pair up as label, then patterns. A final label without a pair gets no patterns and so
  // lists every file; for example, "Text|*.txt;*.log|All" gives Text with two patterns and All
  // with none.
  for (size_t i = 0; i < parts.size(); i += 2) {
    TFileType t;
    t.Label = parts[i];
    if (i + 1 < parts.size()) {
      std::string_view patterns = parts[i + 1];
      size_t from = 0;
      for (size_t k = 0; k <= patterns.size(); ++k) {
        // Each pattern is trimmed of blanks, and empty pieces such as "*.txt;;" are dropped.
        if (k == patterns.size() || patterns[k] == ';') {
          std::string p = Trimmed(patterns.substr(from, k - from));
          if (!p.empty()) t.Patterns.push_back(std::move(p));
          from = k + 1;
        }
      }
    }
    types.push_back(std::move(t));
  }
  return types;
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
  // "*.*" is every file, with an extension or without, as the dialogs have it.
  if (pattern == "*.*") return true;
  // Both strings are split into characters first, so '?' and case folding work on whole
  // characters.
  return Match(Characters(name), 0, Characters(pattern), 0);
}

std::optional<std::string> ShowFileDialog(TDialogHost& host, const TFileDialogOptions& options) {
  TFileDialog dialog(host, options);
  return dialog.Run();
}

}  // namespace vnrun
