// The system-information service: text queries about the machine
// ("OS,Name", "CPU,clock", "DRIVE,Total,C", ...), answered by a built-in
// provider, and the report the settings dialog and the start-up menu show.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

struct TSystemData;

// Answers a query; false when it has no answer. Areas and keys are matched
// ignoring ASCII case.
class TSystemInfoProvider {
 public:
  virtual ~TSystemInfoProvider() = default;
  virtual bool Get(std::string_view query, std::string& answer) = 0;
};

struct TLinuxSystemInfoSetup {
  std::string GameFolder;  // its file system is the one drive, "C"
  std::string ExePath;
  std::string Version;  // the answer to the executable's file version
};
// Answers from uname, "/etc/os-release", "/proc/cpuinfo", "/proc/meminfo",
// the CPU cache folders of /sys, SDL's display and audio devices and the
// game folder's file system. Queries without a Linux meaning (DirectX and
// driver file versions) answer "N/A".
std::unique_ptr<TSystemInfoProvider> MakeLinuxSystemInfo(TLinuxSystemInfoSetup setup);

inline constexpr size_t kSystemInfoAnswerSize = 1024;

class TDllSystemInfo {
 public:
  explicit TDllSystemInfo(std::unique_ptr<TSystemInfoProvider> provider) : provider_(std::move(provider)) {}
  // Empty without an answer; at most 1023 bytes, up to a zero byte.
  std::string Get(std::string_view query) const;

 private:
  std::unique_ptr<TSystemInfoProvider> provider_;
};

TDllSystemInfo* GSystemInfoDLL();
// Built in: binds the Linux provider; the path is not read. Always true.
bool LoadSystemInfoDLL(std::string_view path, TLinuxSystemInfoSetup setup);
// Binds another provider (a stand-in; nullptr for one without answers).
void InstallSystemInfoProvider(std::unique_ptr<TSystemInfoProvider> provider);
void FreeSystemInfoDLL();

// The answer, or def when there is no binding or the answer is empty.
std::string QuerySystemInfo(std::string_view query, std::string_view def);

// The answer of the scripts' info query (the misc object): the service's
// answer, with the byte counts of "mem,avail", "mem,total", "drive,avail"
// and "drive,total" turned into MB.
std::string ScriptSystemInfo(std::string_view query);

struct TSystemInfoReportInput {
  std::string Date;  // today, short form
  std::string Title;
  std::string ExePath;
  bool HasGameVersion = false;  // the settings dialog's report only
  std::string GameVersion;
  const TSystemData* Settings = nullptr;
};
void BuildSystemInfoReport(std::vector<std::string>& lines, const TSystemInfoReportInput& input);
// Today as the report shows it, "yyyy/mm/dd".
std::string ReportDateToday();

}  // namespace vnrun
