// The built-in system-information provider.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/split_string.h"
#include "objects/libraries/system_info.h"
#include "platform/system_facts.h"

namespace vnrun {

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, which the callers take as the fact being unknown.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string_view s) {
  // Only blanks, tabs, CR and LF are trimmed.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// "key<sep>value" lines of the first block (up to the first blank line when
// firstBlock is set).
std::optional<std::string> FieldOf(const std::string& text, std::string_view key, char sep, bool firstBlock) {
  std::istringstream in(text);
  std::string line;
  // The first line whose trimmed key matches wins, and its value is everything after the first
  // separator, so "a=b=c" gives "b=c".
  while (std::getline(in, line)) {
    if (firstBlock && Trim(line).empty()) break;
    const size_t at = line.find(sep);
    if (at == std::string::npos) continue;
    if (Trim(std::string_view(line).substr(0, at)) == key) return Trim(std::string_view(line).substr(at + 1));
  }
  return std::nullopt;
}

std::string Unquote(std::string s) {
  // Strips one pair of matching quotes: "'x'" becomes "x", while a lone or mismatched quote stays.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return s;
}

// "/proc/meminfo" values are in kB.
std::optional<uint64_t> MemInfoBytes(const std::string& text, std::string_view key) {
  auto v = FieldOf(text, key, ':', false);
  if (!v) return std::nullopt;
  // strtoull reads the leading digits of "16384 kB" and ignores the unit, giving 16384 * 1024 =
  // 16777216 bytes.
  return std::strtoull(v->c_str(), nullptr, 10) * 1024;
}

std::string YesNo(bool v) { return v ? "Yes" : "No"; }

// Decodes the octal escapes of "/proc/self/mounts" ("\040" for a blank).
std::string UnescapeMount(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string digits(s.substr(i + 1, 3));
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        // An escape of three octal digits becomes one byte, e.g. "\040" is 32, a blank, so
        // "/media/my\040disk" becomes "/media/my disk".
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

class TLinuxSystemInfo : public TSystemInfoProvider {
 public:
  explicit TLinuxSystemInfo(TLinuxSystemInfoSetup setup) : setup_(std::move(setup)) {}

  bool Get(std::string_view query, std::string& answer) override {
    // Keys are compared with lower-case spellings, so the query is normalized before it is cut at
    // commas into area, key and argument.
    const TStringList words = SplitString(",", NormalizeName(query), false, false, 3);
    const std::string& area = words[0];
    const std::string& key = words[1];
    const std::string& arg = words[2];
    // Always answered: the set version only when the argument, in its original case, equals the
    // executable path, and "N/A" for any other file or when no version is set.
    if (area == "file" && key == "fileversion") {
      answer =
          (!setup_.Version.empty() && !arg.empty() && OriginalArg(query) == setup_.ExePath) ? setup_.Version : "N/A";
      return true;
    }
    // DirectX areas always answer "N/A".
    if (area == "directx") return Put(answer, "N/A");
    if (area == "os") return Os(key, answer);
    if (area == "cpu") return Cpu(key, answer);
    if (area == "mem") return Memory(key, answer);
    if (area == "display") return Display(key, answer);
    if (area == "sound" && key == "name") return Put(answer, UTF8ToSJIS(QueryAudioDeviceName(0)));
    if (area == "drive") return Drive(key, arg, answer);
    return false;
  }

 private:
  static bool Put(std::string& answer, std::string value) {
    // An empty value answers false and leaves answer untouched, so an unknown fact reads as
    // unanswered, not as an empty string.
    if (value.empty()) return false;
    answer = std::move(value);
    return true;
  }

  // The file name of a "File,FileVersion," query as written (case kept).
  static std::string OriginalArg(std::string_view query) {
    // Example: "File,FileVersion,Game.exe" gives "Game.exe"; a query with fewer than two commas
    // gives an empty string.
    const size_t a = query.find(',');
    const size_t b = a == std::string_view::npos ? a : query.find(',', a + 1);
    return b == std::string_view::npos ? std::string() : std::string(query.substr(b + 1));
  }

  bool Os(const std::string& key, std::string& answer) {
    TKernelFacts kernel;
    const bool haveKernel = QueryKernelFacts(kernel);
    // The name prefers PRETTY_NAME, then NAME from os-release, and falls back to the kernel's
    // system name.
    if (key == "name") {
      const std::string release = ReadWholeFile("/etc/os-release");
      if (auto pretty = FieldOf(release, "PRETTY_NAME", '=', false)) return Put(answer, Unquote(*pretty));
      if (auto name = FieldOf(release, "NAME", '=', false)) return Put(answer, Unquote(*name));
      return haveKernel && Put(answer, kernel.SystemName);
    }
    if (!haveKernel) return false;
    // Build answers with the kernel release and csdversion with the machine type.
    if (key == "build") return Put(answer, kernel.Release);
    if (key == "csdversion") return Put(answer, kernel.Machine);
    return false;
  }

  const std::string& CpuInfo() {
    // Read once for the provider's lifetime; an empty read is kept too and is not retried.
    if (!cpuInfo_) cpuInfo_ = ReadWholeFile("/proc/cpuinfo");
    return *cpuInfo_;
  }

  bool HasFlag(std::string_view flag) {
    // Only the first block, the first processor, is searched for its flags.
    auto flags = FieldOf(CpuInfo(), "flags", ':', true);
    if (!flags) return false;
    std::istringstream in(*flags);
    std::string word;
    while (in >> word)
      if (word == flag) return true;
    return false;
  }

  // Size in KB of the level's data (or unified) cache of the first processor.
  static std::string CacheKB(int level) {
    // Walks at most 16 cache indexes and stops at the first one with no level file.
    for (int index = 0; index < 16; ++index) {
      const std::string base = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
      const std::string lv = Trim(ReadWholeFile(base + "level"));
      if (lv.empty()) break;
      const std::string type = Trim(ReadWholeFile(base + "type"));
      if (lv != std::to_string(level) || type == "Instruction") continue;
      std::string size = Trim(ReadWholeFile(base + "size"));
      // A sysfs size such as "32K" becomes "32".
      if (!size.empty() && (size.back() == 'K' || size.back() == 'k')) size.pop_back();
      return size;
    }
    return {};
  }

  bool Cpu(const std::string& key, std::string& answer) {
    auto field = [&](std::string_view name) { return FieldOf(CpuInfo(), name, ':', true).value_or(""); };
    if (key == "name") return Put(answer, field("model name"));
    if (key == "famiry") return Put(answer, field("cpu family"));
    if (key == "model") return Put(answer, field("model"));
    if (key == "stepping") return Put(answer, field("stepping"));
    if (key == "vender") return Put(answer, field("vendor_id"));
    if (key == "clock") {
      std::string mhz = field("cpu MHz");
      // The fraction is cut off: "2400.000" gives "2400".
      return Put(answer, mhz.substr(0, mhz.find('.')));
    }
    if (key == "l1cache") return Put(answer, CacheKB(1));
    if (key == "l2cache") return Put(answer, CacheKB(2));
    // The flag keys need /proc/cpuinfo; without it they are unanswered rather than all "No".
    if (CpuInfo().empty()) return false;
    if (key == "mmx") return Put(answer, YesNo(HasFlag("mmx")));
    if (key == "sse") return Put(answer, YesNo(HasFlag("sse")));
    if (key == "sse2") return Put(answer, YesNo(HasFlag("sse2")));
    if (key == "3dnow") return Put(answer, YesNo(HasFlag("3dnow")));
    if (key == "htt") return Put(answer, YesNo(HasFlag("ht")));
    if (key == "x8664") return Put(answer, YesNo(HasFlag("lm")));
    return false;
  }

  static bool Memory(const std::string& key, std::string& answer) {
    const std::string info = ReadWholeFile("/proc/meminfo");
    const auto total = MemInfoBytes(info, "MemTotal");
    const auto avail = MemInfoBytes(info, "MemAvailable");
    // Missing swap lines count as 0, while a missing MemTotal or MemAvailable leaves every key
    // unanswered.
    const auto swapTotal = MemInfoBytes(info, "SwapTotal").value_or(0);
    const auto swapFree = MemInfoBytes(info, "SwapFree").value_or(0);
    if (!total || !avail) return false;
    if (key == "availmemory" || key == "avail") return Put(answer, std::to_string(*avail));
    if (key == "totalmemory" || key == "total") return Put(answer, std::to_string(*total));
    // Example: MemAvailable 4000000 kB plus SwapFree 1000000 kB gives 5000000 * 1024 = 5120000000
    // bytes.
    if (key == "availpage") return Put(answer, std::to_string(*avail + swapFree));
    if (key == "totalpage") return Put(answer, std::to_string(*total + swapTotal));
    return false;
  }

  bool Display(const std::string& key, std::string& answer) {
    if (!display_) {
      // The display is queried once; a failure is cached as well, so later keys stay unanswered.
      display_.emplace();
      displayKnown_ = QueryDisplayFacts(0, *display_);
    }
    if (!displayKnown_) return false;
    if (key == "name") return Put(answer, UTF8ToSJIS(display_->Name));
    if (key == "width") return Put(answer, std::to_string(display_->Width));
    if (key == "height") return Put(answer, std::to_string(display_->Height));
    if (key == "color") return Put(answer, std::to_string(display_->BitsPerPixel));
    if (key == "refresh") return Put(answer, std::to_string(display_->RefreshHz));
    return false;
  }

  // The mount that holds the game folder: its mount point and type.
  void FindMount(std::string& point, std::string& type) const {
    std::error_code ec;
    // On error the folder is empty, and only the root mount then covers it.
    const std::string folder = std::filesystem::weakly_canonical(setup_.GameFolder, ec).string();
    std::istringstream in(ReadWholeFile("/proc/self/mounts"));
    std::string line;
    size_t best = 0;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string device, mount, fs;
      if (!(fields >> device >> mount >> fs)) continue;
      mount = UnescapeMount(mount);
      // A mount covers the folder when it is the root, the folder itself, or a prefix followed by
      // '/', so "/home" covers "/home/x/game" but not "/homework".
      const bool covers =
          mount == "/" || folder == mount ||
          (folder.size() > mount.size() && folder.compare(0, mount.size(), mount) == 0 && folder[mount.size()] == '/');
      // With ">=", a later mount line of the same length replaces an earlier one.
      if (covers && mount.size() >= best) {
        best = mount.size();
        point = mount;
        type = fs;
      }
    }
  }

  static std::string DriveType(const std::string& fs) {
    // These network file-system types read as "Network", tmpfs and ramfs as "RAM Disk", and
    // anything else as "Fixed".
    if (fs == "nfs" || fs == "nfs4" || fs == "cifs" || fs == "smb3" || fs == "fuse.sshfs") return "Network";
    if (fs == "tmpfs" || fs == "ramfs") return "RAM Disk";
    return "Fixed";
  }

  bool Drive(const std::string& key, const std::string& letter, std::string& answer) {
    // Only one drive, "C", is ever listed.
    if (key == "drives") return Put(answer, "C");
    // The script queries name no drive: they mean the game's.
    const bool scriptQuery = letter.empty() && (key == "avail" || key == "total");
    // Only drive "c" is answered, or no drive at all for the avail and total keys; other letters
    // are unanswered.
    if (!scriptQuery && letter != "c") return false;
    if (key == "avail" || key == "total") {
      TFileSystemFacts space;
      // Space is measured on the file system holding the game folder, in bytes.
      if (!QueryFileSystemSpace(setup_.GameFolder, space)) return false;
      return Put(answer, std::to_string(key == "avail" ? space.AvailableBytes : space.TotalBytes));
    }
    std::string point, fs;
    FindMount(point, fs);
    if (key == "name") return Put(answer, UTF8ToSJIS(point));
    if (key == "type") return Put(answer, DriveType(fs));
    if (key == "filesystem") return Put(answer, fs);
    return false;
  }

  TLinuxSystemInfoSetup setup_;
  std::optional<std::string> cpuInfo_;
  std::optional<TDisplayFacts> display_;
  bool displayKnown_ = false;
};

}  // namespace

std::unique_ptr<TSystemInfoProvider> MakeLinuxSystemInfo(TLinuxSystemInfoSetup setup) {
  return std::make_unique<TLinuxSystemInfo>(std::move(setup));
}

}  // namespace vnrun
