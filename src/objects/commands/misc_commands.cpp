// misc: the file-name functions are pure text functions over Shift-JIS
// ("\" and "/" both separate, never the second byte of a character); the
// disk-path commands (gfe, exct, ptof) take paths as gcd and gsf hand them
// out, and reach only the folders a game may reach (objects/script_output.h).
#include "objects/commands/misc_commands.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_io_lib.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/text_convert.h"
#include "objects/commands/arguments.h"
#include "objects/commands/misc_messages.h"
#include "objects/engine.h"
#include "objects/libraries/system_info.h"
#include "objects/script_output.h"
#include "platform/clock.h"
#include "platform/desktop_opener.h"
#include "platform/user_folders.h"

namespace vnrun {

namespace {

using TCall = TMiscCall;

// The seed of \code's scrambling, both ways: a constant of ours, so texts a
// game encoded read back in every later run.
constexpr uint32_t kCodeSeed = 0x6B;

// ---- text ----

bool Crc(const TCall& call) {
  args::AnswerStr(call, CRC16Hex(args::Text(call, 1)));
  return true;
}

// \code, text, direction: non-zero scrambles and writes hexadecimal digits;
// 0 reads the digits and unscrambles.
bool Code(const TCall& call) {
  const std::string text = args::Text(call, 1);
  const bool encode = args::Flag(call, 2);
  args::AnswerStr(
      call, encode ? HexEncode(ScrambleString(text, 0, kCodeSeed)) : ScrambleString(HexDecode(text), 1, kCodeSeed));
  return true;
}

bool NewId(const TCall& call) {
  args::AnswerStr(call, NewUniqueIdString());
  return true;
}

// Milliseconds of the monotonic clock, wrapping at 32 bits as a tick count.
bool TickCount(const TCall& call) {
  args::AnswerInt(call, static_cast<int32_t>(SystemClock().Milliseconds()));
  return true;
}

// ---- file names ----

// Where the name part of a path begins: after its last separator.
size_t NameStart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsMBCSLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '\\' || path[i] == '/') {
      start = i + 1;
    }
  }
  return start;
}

// The extension's dot in the name part, or the path's end when it has none.
size_t ExtensionStart(std::string_view path) {
  size_t dot = path.size();
  for (size_t i = NameStart(path); i < path.size(); ++i) {
    if (IsMBCSLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
    } else if (path[i] == '.') {
      dot = i;
    }
  }
  return dot;
}

bool FileNamePart(const TCall& call) {
  const std::string path = args::Text(call, 1);
  args::AnswerStr(call, path.substr(NameStart(path)));
  return true;
}

bool ExtensionPart(const TCall& call) {
  const std::string path = args::Text(call, 1);
  args::AnswerStr(call, path.substr(ExtensionStart(path)));
  return true;
}

bool FolderPart(const TCall& call) {
  const std::string path = args::Text(call, 1);
  args::AnswerStr(call, path.substr(0, NameStart(path)));
  return true;
}

bool ChangeExtension(const TCall& call) {
  const std::string path = args::Text(call, 1);
  const std::string extension = args::Text(call, 2);
  args::AnswerStr(call, path.substr(0, ExtensionStart(path)) + extension);
  return true;
}

// ---- folders and files on disk ----

// A folder as scripts see it: Shift-JIS with "\" after it; empty for none.
std::string ScriptFolder(const std::string& utf8) { return utf8.empty() ? utf8 : UTF8ToSJIS(utf8) + "\\"; }

bool GameFolderPath(const TCall& call) {
  args::AnswerStr(call, ScriptFolder(GameFolder()));
  return true;
}

// The shell's special folders by their CSIDL numbers, as the desktop names
// them; a number with no such folder answers an empty text.
std::string SpecialFolder(int32_t csidl) {
  switch (csidl) {
    case 0x00:
    case 0x10:
      return UserFolderPath(TUserFolder::Desktop);
    case 0x05:
      return UserFolderPath(TUserFolder::Documents);
    case 0x0D:
      return UserFolderPath(TUserFolder::Music);
    case 0x0E:
      return UserFolderPath(TUserFolder::Videos);
    case 0x27:
      return UserFolderPath(TUserFolder::Pictures);
    case 0x1A:
    case 0x1C:
      return UserFolderPath(TUserFolder::DataHome);
    case 0x28:
      return UserFolderPath(TUserFolder::Home);
    default:
      return {};
  }
}

bool SpecialFolderPath(const TCall& call) {
  args::AnswerStr(call, ScriptFolder(SpecialFolder(args::Int(call, 1))));
  return true;
}

bool FileExists(const TCall& call) {
  const std::string name = args::Text(call, 1);
  args::AnswerInt(call, ScriptInputPath(name, TScriptInputKind::File, true).empty() ? 0 : 1);
  return true;
}

// \ptof, name, path: the data file (found as the game's files are) copied
// out to a file on disk.
bool CopyOut(const TCall& call) {
  std::string given;
  const std::string found = args::FoundFile(call, 1, given);
  const std::string path = args::Text(call, 2);
  std::unique_ptr<TMemoryStream> data = found.empty() ? nullptr : OpenGameFile(found);
  if (!data) {
    args::Fail(misc_msg::kDataFileNotFound);
    return true;
  }
  const std::vector<uint8_t>& bytes = data->Data();
  WriteScriptOutputFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

// ---- the desktop's opener ----

bool StartsWithLower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool ContainsLower(std::string_view text, std::string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (StartsWithLower(text.substr(i), part)) return true;
  return false;
}

// Files the desktop would run rather than show: launchers, and the program
// kinds a desktop may hand to a compatibility layer.
bool RunsAsProgram(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view program : {".desktop", ".exe", ".com", ".bat", ".cmd", ".msi", ".pif", ".scr", ".lnk", ".jar"})
    if (extension == program) return true;
  return false;
}

// What \exct may hand to the desktop: a web or mail address, or a folder or
// a document inside the game's own folders. Empty when refused, with why.
std::string DesktopTarget(std::string_view sjis, std::string& why) {
  const std::string text = SJISToUTF8(sjis);
  if (StartsWithLower(text, "http://") || StartsWithLower(text, "https://") || StartsWithLower(text, "mailto:")) {
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        why = "an address with control characters";
        return {};
      }
    }
    // A mail program may take "attach=" and send a file of the player's.
    if (StartsWithLower(text, "mailto:") && ContainsLower(text, "attach")) {
      why = "a mail address that attaches files";
      return {};
    }
    return text;
  }
  const std::string found = ScriptInputPath(sjis, TScriptInputKind::FileOrFolder, false, &why);
  if (found.empty()) return {};
  // The opener gets the file itself, not a link to it.
  namespace fs = std::filesystem;
  std::error_code error;
  const std::string path = fs::canonical(found, error).string();
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    why = "not found";
    return {};
  }
  if (fs::is_directory(status)) return path;
  constexpr fs::perms kExecutable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (!fs::is_regular_file(status) || (status.permissions() & kExecutable) != fs::perms::none || RunsAsProgram(path)) {
    why = "a game opens only documents and folders, never programs";
    return {};
  }
  return path;
}

// \exct, file, parameters: the desktop's opener takes one target, so the
// parameters are dropped.
bool Open(const TCall& call) {
  const std::string sjis = args::Text(call, 1);
  args::Text(call, 2);  // evaluated all the same: an expression may assign
  std::string why;
  const std::string target = DesktopTarget(sjis, why);
  if (target.empty()) {
    std::fprintf(stderr, "vnrun: \\exct: %s not opened: %s\n", SJISToUTF8(sjis).c_str(), why.c_str());
    return true;
  }
  TDesktopOpener* opener = call.Engine.Opener;
  if (!opener || !opener->Open(target))
    std::fprintf(stderr, "vnrun: \\exct: %s not opened: %s\n", target.c_str(),
                 opener ? opener->LastError().c_str() : "no desktop to open it");
  return true;
}

// ---- the machine and the packs ----

bool SystemInfo(const TCall& call) {
  args::AnswerStr(call, ScriptSystemInfo(args::Text(call, 1)));
  return true;
}

bool PackLoaded(const TCall& call) {
  args::AnswerInt(call, PackSlotUsed(args::Int(call, 1)) ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"crc", Crc},
    {"code", Code},
    {"id", NewId},
    {"tgt", TickCount},
    {"gcd", GameFolderPath},
    {"gsf", SpecialFolderPath},
    {"efn", FileNamePart},
    {"efe", ExtensionPart},
    {"exp", FolderPart},
    {"cfe", ChangeExtension},
    {"gfe", FileExists},
    {"exct", Open},
    {"ptof", CopyOut},
    {"info", SystemInfo},
    {"glpk", PackLoaded},
});

}  // namespace

constinit const TVocabulary<TMiscCall> kMiscVocabulary{"misc", kRows};

}  // namespace vnrun
