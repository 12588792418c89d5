// The script's devices through the program: focus moves over a grid of
// buttons, a key and the wheel from the window, dialogs the runner answers,
// the run's own clipboard and the extension object.
#include "platform/virtual_keys.h"
#include "scenario.h"
#include "support/abmp_writer.h"

namespace vnrun::games {
namespace {

// The buttons' picture: a hit rectangle over 100 x 40.
void Button(const TGameCopy& game) {
  game.Pack("data1.pack", {{"button.b", test::HitRectAnimation(100, 40, {"Normal", "*OnMouse", "*OnMouseDown"})}});
}

TScriptedAnswer PickColour(uint32_t rgb) {
  TScriptedAnswer a = FormColor("Color", rgb);
  a.Form.push_back(FormPress("OKButton").Form[0]);
  return a;
}

const TScenario kInputDialogs[] = {
    {.Folder = "input_dialogs",
     .Frames = 120,
     .SetUp = Button,
     .Dialogs = {PressButton(0), TypeAndPress("花子", 0), PickColour(0x0A0B0C)},
     .Inputs = {KeyDown(40, 'K'), Wheel(50, 2)},
     .Checks = {Int(kEnd, "x1", 230), Int(kEnd, "y1", 40), Int(kEnd, "x2", 230), Int(kEnd, "y2", 140),
                Int(kEnd, "x3", 70), Int(kEnd, "y3", 140), Int(kEnd, "x4", 70), Int(kEnd, "y4", 140),
                Int(kEnd, "key", 1), Int(kEnd, "wheel", 2), Int(kEnd, "yes", 1), Int(kEnd, "entered", 1),
                Str(kEnd, "name", "花子"), Str(kEnd, "pasted", "花子"), Int(kEnd, "colour", 0x0A0B0C),
                Int(kEnd, "done", 1), ErrorLogEmpty()}},
    // The program's own run with the dialog trace: each dialog's caption,
    // texts and buttons on standard error. Nothing answers, so each dialog
    // closes: the question says no, the text entry is cancelled and the
    // colour stays.
    {.Folder = "input_dialogs",
     .Name = "traced",
     .Mode = TMode::Process,
     .Env = {"VNRUN_DIALOG_TRACE=1"},
     .Frames = 120,
     .SetUp = Button,
     .Inputs = {KeyDown(40, 'K'), Wheel(50, 2)},
     .Checks = {StderrHas("  text: 続けますか？\n  buttons: [はい] [いいえ]\n  answer: -1"),
                StderrHas("dialog: 名前\n  text: 名前\n  prompt: 名前を入力してください。\n  edit: 太郎"),
                StderrHas("form: 色の設定"), Int(kEnd, "yes", 0), Int(kEnd, "entered", 0), Str(kEnd, "name", ""),
                Int(kEnd, "colour", 0x102030), Int(kEnd, "done", 1), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(InputDialogs, Scenario, ::testing::ValuesIn(kInputDialogs), ScenarioName);

}  // namespace
}  // namespace vnrun::games
