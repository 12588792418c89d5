/*
 * Builds and checks the system information report and its query helpers against installed answer
 * providers. TStandInInfo answers from a fixed map and can record each query it receives.
 * InstallSystemInfoProvider puts it, or nullptr for no answers, behind QuerySystemInfo,
 * ScriptSystemInfo, GSystemInfoDLL and BuildSystemInfoReport. ReportUTF8 converts the Shift-JIS
 * report lines so that expectations can be written as UTF-8 literals. The fixture's TearDown frees
 * whatever provider a test installed, so tests do not share one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "objects/libraries/system_info.h"
#include "script_runner.h"

namespace vnrun {
namespace {

// Answers from a table; records every query.
class TStandInInfo : public TSystemInfoProvider {
 public:
  // asked may be null; then queries are not recorded.
  explicit TStandInInfo(std::map<std::string, std::string> answers, std::vector<std::string>* asked = nullptr)
      : answers_(std::move(answers)), asked_(asked) {}
  bool Get(std::string_view query, std::string& answer) override {
    if (asked_) asked_->emplace_back(query);
    auto it = answers_.find(std::string(query));
    // An unknown query answers nothing, which the report shows as "N/A" or 0.
    if (it == answers_.end()) return false;
    answer = it->second;
    return true;
  }

 private:
  std::map<std::string, std::string> answers_;
  std::vector<std::string>* asked_;
};

std::vector<std::string> ReportUTF8(const TSystemInfoReportInput& input) {
  std::vector<std::string> lines;
  BuildSystemInfoReport(lines, input);
  for (auto& l : lines) l = SJISToUTF8(l);
  return lines;
}

class SystemInfoTest : public ::testing::Test {
 protected:
  // Drops the installed provider so the next test starts with none.
  void TearDown() override { FreeSystemInfoDLL(); }
};

TEST_F(SystemInfoTest, ReportFromStandIn) {
  InstallSystemInfoProvider(std::make_unique<TStandInInfo>(std::map<std::string, std::string>{
      {"File,FileVersion,/games/a/vnrun", "1.2"},
      {"OS,Name", "Debian"},
      {"OS,Build", "6.1"},
      {"OS,CSDVersion", "x86_64"},
      {"DirectX,Version", "N/A"},
      {"CPU,Name", "Chip"},
      {"CPU,Famiry", "6"},
      {"CPU,Model", "85"},
      {"CPU,Stepping", "7"},
      {"CPU,clock", "2400"},
      {"CPU,SSE2", "Yes"},
      {"MEM,AvailMemory", "3221225472"},
      {"MEM,TotalMemory", "lots"},  // not a number: 0 MB
      {"MEM,AvailPage", "5"},
      {"MEM,TotalPage", "9"},
      {"DISPLAY,Name,0", "Screen"},
      {"DISPLAY,Width", "1920"},
      {"DISPLAY,Height", "1080"},
      {"DISPLAY,Color", "32"},
      {"DISPLAY,Refresh", "60"},
      {"SOUND,Name,0", "Speakers"},
      {"DRIVE,drives", "C,D"},
      {"DRIVE,Name,C", "/"},
      {"DRIVE,Type,C", "Fixed"},
      {"DRIVE,Avail,C", "2097152"},
      {"DRIVE,Total,C", "10485760"},
      {"DRIVE,FileSystem,C", "ext4"},
  }));
  TSystemData settings;
  settings.FullScreen = 1;
  settings.CacheSize = 64;
  TSystemInfoReportInput input;
  input.Date = "2026/12/12";
  input.Title = "Demo";
  input.ExePath = "/games/a/vnrun";
  // With HasGameVersion set, the game version gets a line of its own under the file version.
  input.HasGameVersion = true;
  input.GameVersion = "v3";
  input.Settings = &settings;
  // Worked numbers: 3221225472 bytes / 1048576 gives 3072 MB and a non-number total gives 0; drive
  // C's 2097152 and 10485760 give 2 and 10 MB; D has no answers, so "N/A" and 0/0MB; settings not
  // set in the test show 0.
  const std::vector<std::string> expected = {
      "■APPLICATION",
      "Date   :2026/12/12",
      "Name   :Demo",
      "Path   :/games/a/vnrun",
      "Version:1.2",
      "       :v3",
      "Type   :Relese",
      "■CONFIG",
      "Screen :1",
      "Color  :0",
      "FPSLim :0",
      "IL     :0",
      "SndLen :0",
      "Movie  :0",
      "CRC    :0",
      "Cache  :64",
      "■OS",
      "Name   :Debian",
      "Version:Build 6.1 (x86_64)",
      "■DirectX",
      "Version:N/A 以上",
      "ddraw  :N/A",
      "dsound :N/A",
      "dinput :N/A",
      "d3d8   :N/A",
      "d3d9   :N/A",
      "■CPU",
      "Name   :Chip (famiry6/model85/stepping7)",
      "Vender :N/A",
      "Clock  :2400MHz",
      "L1Cache:N/AKB",
      "L2Cache:N/AKB",
      "MMX    :N/A",
      "SSE    :N/A",
      "SSE2   :Yes",
      "3DNow  :N/A",
      "HTT    :N/A",
      "x8664  :N/A",
      "■MEMORY",
      "Memory :3072/0MB",
      "Page   :5/9",
      "■DISPLAY/VGA",
      "Name   :Screen",
      "State  :1920x1080 32bit 60Hz",
      "■SOUND",
      "Name   :Speakers",
      "■DRIVE",
      "C:\\    :/ [Fixed]",
      "       :2/10MB ext4",
      "D:\\    :N/A [N/A]",
      "       :0/0MB ",
  };
  EXPECT_EQ(ReportUTF8(input), expected);
}

TEST_F(SystemInfoTest, WithoutAnswersEveryFieldIsNA) {
  // A provider that answers nothing stands for a library without "Get".
  InstallSystemInfoProvider(nullptr);
  TSystemInfoReportInput input;
  const std::vector<std::string> lines = ReportUTF8(input);
  EXPECT_EQ(lines.back(), "■DRIVE");  // no drives listed
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Memory :0/0MB"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Name   :N/A"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "       :"), lines.end());  // settings dialog only
  // With no answer, the caller's default comes back.
  EXPECT_EQ(QuerySystemInfo("OS,Name", "dflt"), "dflt");
}

TEST_F(SystemInfoTest, AnswersAreCutToTheBuffer) {
  InstallSystemInfoProvider(
      std::make_unique<TStandInInfo>(std::map<std::string, std::string>{{"big", std::string(2000, 'a')},
                                                                        {"zero", std::string("ab\0cd", 5)},
                                                                        {"mem,total", "3145728"},
                                                                        {"drive,avail", "x"}}));
  // Answers are cut to 1023 bytes, and one with a NUL ends at it, "ab".
  EXPECT_EQ(GSystemInfoDLL()->Get("big").size(), 1023u);
  EXPECT_EQ(GSystemInfoDLL()->Get("zero"), "ab");
  // For the script, a memory figure becomes MB: 3145728 / 1048576 = 3; a non-number becomes "0".
  EXPECT_EQ(ScriptSystemInfo("mem,total"), "3");
  EXPECT_EQ(ScriptSystemInfo("drive,avail"), "0");
  EXPECT_EQ(ScriptSystemInfo("big").size(), 1023u);
}

TEST_F(SystemInfoTest, RealProviderSmoke) {
  test::TTempFolder folder;
  // Loads the real provider with a temporary folder, the executable path and its version, which
  // the file version query returns.
  ASSERT_TRUE(LoadSystemInfoDLL("DLL\\SystemInfo.dll", {folder.Path(), "/games/vnrun", "0.1"}));
  TSystemInfoReportInput input;
  input.Date = ReportDateToday();
  input.ExePath = "/games/vnrun";
  const std::vector<std::string> lines = ReportUTF8(input);
  for (const char* section :
       {"■APPLICATION", "■CONFIG", "■OS", "■DirectX", "■CPU", "■MEMORY", "■DISPLAY/VGA", "■SOUND", "■DRIVE"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end()) << section;
  }
  EXPECT_EQ(QuerySystemInfo("DirectX,Version", ""), "N/A");
  EXPECT_EQ(QuerySystemInfo("File,FileVersion,/games/vnrun", ""), "0.1");
  EXPECT_EQ(QuerySystemInfo("File,FileVersion,ddraw.dll", ""), "N/A");
  EXPECT_EQ(QuerySystemInfo("DRIVE,drives", ""), "C");
  EXPECT_FALSE(QuerySystemInfo("MEM,TotalMemory", "").empty());
  EXPECT_FALSE(QuerySystemInfo("drive,total", "").empty());
  EXPECT_EQ(QuerySystemInfo("CPU,X8664", ""), "Yes");
}

}  // namespace
}  // namespace vnrun
