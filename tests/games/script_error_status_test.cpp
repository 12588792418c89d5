// A headless run that meets a script error ends with status 1 and the
// error display's lines on standard error, whichever frame the error rises
// in: the one in which the script runs out, an earlier one, or the last
// one the frame limit allows.
#include "scenario.h"

namespace vnrun::games {
namespace {

// What the error display shows of `\cal,y=1` with y undeclared.
const std::vector<TCheck> kFailedAssignment = {StderrHas("vnrun: ■スクリプトエラー"),
                                               StderrHas("vnrun: [ERROR]:未定義の変数：y"),
                                               ErrorLogHas("計算に失敗しました：y=1"), Status(1)};

const TScenario kScriptErrors[] = {
    {.Folder = "script_error_last", .Checks = kFailedAssignment},
    {.Folder = "script_error_last",
     .Name = "script_error_last_as_a_process",
     .Mode = TMode::Process,
     .Checks = kFailedAssignment},
    {.Folder = "script_error_last",
     .Name = "script_error_at_the_frame_limit",
     .Frames = 1,
     .Checks = kFailedAssignment},
    {.Folder = "script_error_earlier", .Mode = TMode::Process, .Checks = kFailedAssignment},
};

INSTANTIATE_TEST_SUITE_P(ScriptError, Scenario, ::testing::ValuesIn(kScriptErrors), ScenarioName);

}  // namespace
}  // namespace vnrun::games
