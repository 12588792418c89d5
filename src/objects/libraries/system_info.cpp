/*
 * Routes text queries about the machine to one process-wide provider and shapes the answers for
 * callers. The binding starts empty. LoadSystemInfoDLL or InstallSystemInfoProvider replace it,
 * and FreeSystemInfoDLL drops it, so a query made before a bind or after a free gets no answer.
 * TDllSystemInfo::Get trims raw answers, and QuerySystemInfo adds a default. ScriptSystemInfo
 * turns four byte counts into MB, and BuildSystemInfoReport turns many queries into labelled lines
 * grouped under section marks.
 */
#include "objects/libraries/system_info.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/system_data.h"
#include "objects/libraries/system_info_texts.h"

namespace vnrun {

namespace {

// A function-local static made on the first call; a null pointer means nothing is bound.
std::unique_ptr<TDllSystemInfo>& Binding() {
  static std::unique_ptr<TDllSystemInfo> binding;
  return binding;
}

using system_info_msg::kMark;
using system_info_msg::kOrLater;

// Returns 0 unless the whole text is one decimal integer that fits: "123" gives 123 and "-5" gives
// -5, while "", "N/A", "12MB" and values past the int64 range all give 0.
int64_t ParseInt64(std::string_view text) {
  int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return (r.ec == std::errc() && r.ptr == text.data() + text.size()) ? v : 0;
}

std::string Line(const char* label, std::string_view value) {
  std::string s(label);
  s.append(value);
  return s;
}

std::string Section(const char* name) { return std::string(kMark) + name; }

}  // namespace

std::string TDllSystemInfo::Get(std::string_view query) const {
  if (!provider_) return {};
  std::string answer;
  if (!provider_->Get(query, answer)) return {};
  // Keeps the bytes before the first zero byte; with none, find gives npos and the whole answer
  // stays.
  answer = answer.substr(0, answer.find('\0'));
  if (answer.size() > kSystemInfoAnswerSize - 1) answer.resize(kSystemInfoAnswerSize - 1);
  return answer;
}

TDllSystemInfo* GSystemInfoDLL() { return Binding().get(); }

bool LoadSystemInfoDLL(std::string_view, TLinuxSystemInfoSetup setup) {
  // Replaces any earlier binding, destroying its provider.
  InstallSystemInfoProvider(MakeLinuxSystemInfo(std::move(setup)));
  return true;
}

void InstallSystemInfoProvider(std::unique_ptr<TSystemInfoProvider> provider) {
  // A nullptr provider still makes a binding, whose Get answers empty, so queries fall back to
  // their defaults.
  Binding() = std::make_unique<TDllSystemInfo>(std::move(provider));
}

void FreeSystemInfoDLL() { Binding().reset(); }

std::string QuerySystemInfo(std::string_view query, std::string_view def) {
  std::string answer;
  if (TDllSystemInfo* info = GSystemInfoDLL()) answer = info->Get(query);
  // An empty answer counts as no answer, so def also replaces a provider's empty string.
  return answer.empty() ? std::string(def) : answer;
}

std::string ScriptSystemInfo(std::string_view query) {
  std::string answer;
  if (TDllSystemInfo* info = GSystemInfoDLL()) answer = info->Get(query);
  const std::string key = NormalizeName(query);
  // The four keys are compared in NormalizeName's form. Their answers are divided by 1024 twice
  // with integer division, so 3221225472 bytes gives "3072", and a missing or non-numeric answer
  // gives "0". Other queries without an answer stay empty.
  if (key == "mem,avail" || key == "mem,total" || key == "drive,avail" || key == "drive,total") {
    answer = std::to_string(ParseInt64(answer) / 1024 / 1024);
  }
  return answer;
}

// Appends to lines without clearing them. A query without an answer shows "N/A", except the file
// system, which shows nothing.
void BuildSystemInfoReport(std::vector<std::string>& lines, const TSystemInfoReportInput& in) {
  auto q = [](const std::string& query) { return QuerySystemInfo(query, "N/A"); };
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  auto num = [](int64_t v) { return std::to_string(v); };

  add(Section("APPLICATION"));
  add(Line("Date   :", in.Date));
  add(Line("Name   :", in.Title));
  add(Line("Path   :", in.ExePath));
  add(Line("Version:", q("File,FileVersion," + in.ExePath)));
  if (in.HasGameVersion) add(Line("       :", in.GameVersion));
  add(Line("Type   :", "Relese"));

  add(Section("CONFIG"));
  const TSystemData empty{};
  // Without settings, the CONFIG values come from a default-constructed TSystemData.
  const TSystemData& s = in.Settings ? *in.Settings : empty;
  add(Line("Screen :", num(s.FullScreen)));
  add(Line("Color  :", num(s.ColorMode)));
  add(Line("FPSLim :", num(s.FPSLimit)));
  add(Line("IL     :", num(s.Interlace)));
  add(Line("SndLen :", num(s.StreamLength)));
  add(Line("Movie  :", num(s.MovieDecoder)));
  add(Line("CRC    :", num(s.CRCCheck)));
  add(Line("Cache  :", num(s.CacheSize)));

  add(Section("OS"));
  add(Line("Name   :", q("OS,Name")));
  add("Version:Build " + q("OS,Build") + " (" + q("OS,CSDVersion") + ")");

  add(Section("DirectX"));
  add("Version:" + q("DirectX,Version") + kOrLater);
  add(Line("ddraw  :", q("File,FileVersion,ddraw.dll")));
  add(Line("dsound :", q("File,FileVersion,dsound.dll")));
  add(Line("dinput :", q("File,FileVersion,dinput.dll")));
  add(Line("d3d8   :", q("File,FileVersion,d3d8.dll")));
  add(Line("d3d9   :", q("File,FileVersion,d3d9.dll")));

  add(Section("CPU"));
  add("Name   :" + q("CPU,Name") + " (famiry" + q("CPU,Famiry") + "/model" + q("CPU,Model") + "/stepping" +
      q("CPU,Stepping") + ")");
  add(Line("Vender :", q("CPU,vender")));
  add("Clock  :" + q("CPU,clock") + "MHz");
  add("L1Cache:" + q("CPU,L1Cache") + "KB");
  add("L2Cache:" + q("CPU,L2Cache") + "KB");
  add(Line("MMX    :", q("CPU,MMX")));
  add(Line("SSE    :", q("CPU,SSE")));
  add(Line("SSE2   :", q("CPU,SSE2")));
  add(Line("3DNow  :", q("CPU,3DNow")));
  add(Line("HTT    :", q("CPU,HTT")));
  add(Line("x8664  :", q("CPU,X8664")));

  add(Section("MEMORY"));
  // "N/A" parses to 0, so without answers this line reads "Memory :0/0MB".
  const int64_t availMB = ParseInt64(q("MEM,AvailMemory")) / 1024 / 1024;
  const int64_t totalMB = ParseInt64(q("MEM,TotalMemory")) / 1024 / 1024;
  add("Memory :" + num(availMB) + "/" + num(totalMB) + "MB");
  add("Page   :" + q("MEM,AvailPage") + "/" + q("MEM,TotalPage"));

  add(Section("DISPLAY/VGA"));
  add(Line("Name   :", q("DISPLAY,Name,0")));
  add("State  :" + q("DISPLAY,Width") + "x" + q("DISPLAY,Height") + " " + q("DISPLAY,Color") + "bit " +
      q("DISPLAY,Refresh") + "Hz");

  add(Section("SOUND"));
  add(Line("Name   :", q("SOUND,Name,0")));

  add(Section("DRIVE"));
  // Without an answer there are no drives to list (not one called "N/A").
  const std::string drives = QuerySystemInfo("DRIVE,drives", "");
  // The report then ends with the DRIVE section mark and no lines under it.
  if (drives.empty()) return;
  const TStringList letters = SplitString(",", drives, true, false, 0);
  for (size_t i = 0; i < letters.Count(); ++i) {
    const std::string& d = letters[i];
    // Skips empty entries left by the split.
    if (d.empty()) continue;
    add(d + ":\\    :" + q("DRIVE,Name," + d) + " [" + q("DRIVE,Type," + d) + "]");
    const int64_t avail = ParseInt64(q("DRIVE,Avail," + d)) / 1024 / 1024;
    const int64_t total = ParseInt64(q("DRIVE,Total," + d)) / 1024 / 1024;
    add(" " + std::string("      :") + num(avail) + "/" + num(total) + "MB " +
        QuerySystemInfo("DRIVE,FileSystem," + d, ""));
  }
}

std::string ReportDateToday() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the ten characters fit the
  // buffer.
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

}  // namespace vnrun
