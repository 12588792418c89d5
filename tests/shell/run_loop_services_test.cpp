// The shell's run-loop services on a headless engine: the system buttons
// with their lock and check states and the actions their clicks leave, the
// buttons' user data, the message windows' state, the camera, the two wait
// icons and the skip icon, the end of a scene skip, and what a frame's start
// hands to the input and the object manager.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "objects/engine.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/message_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "screen/image_lib.h"
#include "screen/message_fixture.h"
#include "screen/state_fixture.h"
#include "script/ruk_script.h"
#include "shell/shell_run_loop_services.h"
#include "sound/ddsd.h"
#include "sound/sound.h"
#include "sound/sound_fixtures.h"
#include "sound/ssound.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

// The pack name of the 100x100 hit-rect animation that every button and wait icon in these tests
// loads; its motions are kMotions, so a request for any other motion, such as "*OnWave", falls
// back to "*Default".
constexpr char kBox[] = "box.b";
const std::vector<std::string> kMotions = {"Normal", "*Default", "*OnClick", "*OnMouse", "*OnQuickSave"};

// Builds a pack in a temporary folder holding a start-up script, the box animation and the
// scene-skip picture, then starts a game thread wired to services_. The Sleep and SaveFileExists
// hooks are swapped for lambdas over slept_ and saves_, so tests can read back sleeps and choose
// which save files exist.
class ShellServices : public ::testing::Test {
 protected:
  // Process-wide logs, file state and the motion cache are reset first, and the previous game
  // folder is kept so TearDown can restore it.
  void SetUp() override {
    ResetErrorLogState();
    ResetGameFileState();
    MotionDataManager().Clear();
    previousFolder_ = GameFolder();
    SetWriteLocationForTests(true);
    SetGameFolder(folder_.Path());
    ConfigDefaults();
    GSystemData().ScreenWidth = 800;
    GSystemData().ScreenHeight = 600;
    // The scene-skip picture is 40x40 with only "Normal", so a drawn skip icon lights the pixel at
    // (20, 20) and nothing at (250, 250).
    const std::string box = test::HitRectAnimation(100, 100, kMotions);
    // Setup stops unless BuildPack returns a non-empty result; OpenPackSet then opens the
    // "GameData" folder it wrote into.
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack",
                                 {{"StartUp.s", "@@top\r\n"},
                                  {kBox, box},
                                  {"System\\SceneSkip\\SceneSkip.b", test::HitRectAnimation(40, 40, {"Normal"})}})
                     .empty());
    ASSERT_TRUE(OpenPackSet("GameData\\"));
    InstallScriptBindings();
    // The screen is sized like GSystemData's 800x600 and handed to the engine before any services
    // call; Draw and Pixel both read this cell draw.
    cellDraw_.SetScreenSize(800, 600);
    engine_.CellDraw = &cellDraw_;
    services_.Sleep = [this](int ms) { slept_ += ms; };
    services_.SaveFileExists = [this](const std::string& file) { return saves_.count(file) > 0; };
    game_ = std::make_unique<TRukScript>("GameThread");
    // The services are attached before Initialize.
    game_->SetRunLoopServices(&services_);
    TScriptInitOptions options = ScriptInitOptions(engine_);
    options.ReadLog = &readLog_;
    options.FileLog = &fileLog_;
    ASSERT_TRUE(game_->Initialize(options));
    // Puts the reader at "@@top" of the one-line start-up script.
    ASSERT_TRUE(game_->Reader().JumpFile("StartUp.s", "@@top"));
  }
  // The game is destroyed before the motion cache and file state it uses are cleared; the folder,
  // write location and settings are then put back for the next test.
  void TearDown() override {
    game_.reset();
    MotionDataManager().Clear();
    ResetGameFileState();
    ResetErrorLogState();
    SetGameFolder(previousFolder_);
    SetWriteLocationForTests(std::nullopt);
    ConfigDefaults();
  }

  TRukObjectManager& Manager() { return *ObjectManagerOf(*game_); }
  // Creates a "sbtn" object showing the box at its default place, so (50, 50) hits it. User text 0
  // holds the action and 1 the label; user value 0 is the custom lock mask and 1 the custom check
  // mask.
  TButtonLib& SystemButton(const std::string& name, const std::string& action, const std::string& label = {},
                           int32_t lockMask = 0, int32_t checkMask = 0) {
    EXPECT_TRUE(game_->Objects()->Create("sbtn", name));
    auto& button = dynamic_cast<TRukObjectDataSysButton&>(*Manager().Find(name));
    TButtonLib& lib = button.Lib();
    EXPECT_TRUE(lib.LoadImage(kBox, true));
    lib.Show();
    lib.SetUserText(0, action);
    lib.SetUserText(1, label);
    lib.SetUserValue(0, lockMask);
    lib.SetUserValue(1, checkMask);
    return lib;
  }
  // One run-loop animation step: elapsed milliseconds plus the motions asked of the first and
  // second wait icons.
  void Animate(int32_t elapsed = 16, const std::string& waitMotion = "*Default", const std::string& second = {}) {
    TAnimateRequest request;
    request.Elapsed = elapsed;
    request.WaitMotion = waitMotion;
    request.SecondWaitMotion = second;
    services_.Animate(*game_, request);
  }
  // The composed pixel at column x of row y of the cell draw's screen.
  uint32_t Pixel(int x, int y) { return cellDraw_.Screen().ScanLine(y)[x]; }

  test::TTempFolder folder_;
  std::string previousFolder_;
  // The shell's own context: the services and the graphics read the
  // process-wide settings.
  TEngine engine_{GSystemData(), GAutoPlayTimer()};
  TARGB8888CellDraw cellDraw_;
  TShellRunLoopServices services_{engine_};
  TLabelLog readLog_, fileLog_;
  std::unique_ptr<TRukScript> game_;
  // Total milliseconds passed to the Sleep hook.
  int slept_ = 0;
  std::set<std::string> saves_;
};

TEST_F(ShellServices, SystemButtonsTakeTheirLockAndCheckFromTheLockWordsAndTheMode) {
  TScriptRunState& rs = game_->RunState;
  TButtonLib& save = SystemButton("0_save,0", "Save");
  TButtonLib& exit = SystemButton("0_exit,0", "exit");
  TButtonLib& autoMode = SystemButton("0_auto,0", "auto");
  TButtonLib& view = SystemButton("0_view,0", "view");
  TButtonLib& custom = SystemButton("0_custom,0", "custom", "@@hook", 4, 8);
  TButtonLib& quickLoad = SystemButton("0_ql,0", "quickload");
  TButtonLib& selectLoad = SystemButton("0_sl,0", "selectload");
  TButtonLib& other = SystemButton("0_other,0", "sceneskipload");

  // After a reset every lock bit is set.
  Animate();
  // "other" is left out: its "sceneskipload" action is unlocked once the lock words are set below.
  for (TButtonLib* b : {&save, &exit, &autoMode, &view, &custom, &quickLoad, &selectLoad})
    EXPECT_TRUE(b->Locked()) << b->UserText(0);

  rs.LockWord = lockbit::kReset | lockbit::kView;
  // Custom lock word 2 shares no bit with the button's lock mask 4, so the button is unlocked;
  // check word 8 matches its check mask 8, so it is checked.
  rs.CustomLockWord = 2;
  rs.CustomCheckWord = 8;
  rs.PlayMode = TPlayMode::Auto;
  Animate();
  EXPECT_FALSE(save.Locked());
  EXPECT_TRUE(exit.Locked());
  EXPECT_FALSE(autoMode.Locked());
  EXPECT_TRUE(autoMode.Checked());
  EXPECT_TRUE(view.Locked());
  EXPECT_FALSE(view.Checked());
  EXPECT_FALSE(custom.Locked());
  EXPECT_TRUE(custom.Checked());
  // No save to load yet.
  EXPECT_TRUE(quickLoad.Locked());
  EXPECT_TRUE(selectLoad.Locked());
  EXPECT_FALSE(other.Locked());

  // The disk is asked again only after half a second. Without the quick-save
  // layout a quick load loads the one quick-save file, not a numbered slot.
  saves_ = {"QuickSaveData0.svd", "SelectSaveData.svd"};
  GSystemData().QuickSaveCount = 3;
  // 100 ms is under the half second, so the newly listed files are not seen yet. The 500 ms step
  // then crosses the threshold, and one more frame is animated before the lock is read.
  Animate(100);
  EXPECT_TRUE(quickLoad.Locked());
  Animate(500);
  Animate(16);
  EXPECT_TRUE(quickLoad.Locked());
  EXPECT_FALSE(selectLoad.Locked());
  saves_.insert("QuickSaveData.svd");
  Animate(500);
  Animate(16);
  EXPECT_FALSE(quickLoad.Locked());

  // Now the lock word 4 matches the mask 4 and locks the custom button; Normal mode clears the
  // auto check.
  rs.CustomLockWord = 4;
  rs.PlayMode = TPlayMode::Normal;
  Animate();
  EXPECT_TRUE(custom.Locked());
  EXPECT_FALSE(autoMode.Checked());
}

TEST_F(ShellServices, AClickOnASystemButtonLeavesItsActionAndLabel) {
  TButtonLib& menu = SystemButton("0_menu,0", "menu", "@@MyMenu");
  // Moves the button to cover 100..200 on both axes, so (150, 150) hits it and (50, 50) misses.
  menu.SetPosition(100, 100, 1, 100, 100, 0, 0);
  game_->RunState.LockWord = 0;
  Animate();
  game_->Click(150, 150, false);
  EXPECT_EQ(game_->RunState.PendingAction, TRukSystemRequest::srMenu);
  EXPECT_EQ(game_->RunState.PendingActionLabel, "@@MyMenu");
  // The click sleeps 10 ms through the services hook; a miss or a locked button adds nothing, so
  // the total stays 10.
  EXPECT_EQ(slept_, 10);

  // Beside it, or while the menu is locked, nothing is asked for.
  game_->RunState.PendingAction = TRukSystemRequest::None;
  game_->Click(50, 50, false);
  EXPECT_EQ(game_->RunState.PendingAction, TRukSystemRequest::None);
  game_->RunState.LockWord = lockbit::kMenu;
  Animate();
  game_->Click(150, 150, false);
  EXPECT_EQ(game_->RunState.PendingAction, TRukSystemRequest::None);
  EXPECT_EQ(slept_, 10);
}

TEST_F(ShellServices, WithTheOldAutoCancelAModeButtonToggles) {
  // With this setting, a click from Normal mode leaves srToggleMode2 and checks the button at
  // once, while a click in Auto mode sets the play mode back to Normal itself and leaves no
  // pending action.
  GSystemData().OldPlayModeAutoCancel = 1;
  TButtonLib& autoMode = SystemButton("0_auto,0", "auto");
  game_->RunState.LockWord = 0;
  Animate();
  game_->Click(50, 50, false);
  EXPECT_EQ(game_->RunState.PendingAction, TRukSystemRequest::srToggleMode2);
  EXPECT_TRUE(autoMode.Checked());

  game_->RunState.PendingAction = TRukSystemRequest::None;
  game_->RunState.PlayMode = TPlayMode::Auto;
  Animate();
  game_->Click(50, 50, false);
  EXPECT_EQ(game_->RunState.PendingAction, TRukSystemRequest::None);
  EXPECT_EQ(game_->RunState.PlayMode, TPlayMode::Normal);
  EXPECT_FALSE(autoMode.Checked());
}

TEST_F(ShellServices, AButtonClickCarriesItsValuesAndTexts) {
  ASSERT_TRUE(game_->Objects()->Create("btn", "0_b,0"));
  TButtonLib& lib = dynamic_cast<TRukObjectDataButton&>(*Manager().Find("0_b,0")).Lib();
  ASSERT_TRUE(lib.LoadImage(kBox, true));
  lib.Show();
  for (int i = 0; i < 4; ++i) {
    lib.SetUserValue(i, 10 + i);
    lib.SetUserText(i, "t" + std::to_string(i));
  }
  Animate();
  // Clicking inside the box at (20, 20) hands back the button's name plus copies of its four user
  // values and texts; (300, 300) lies outside the box.
  const TObjectClick click = services_.ClickObjects(*game_, 3, 20, 20);
  EXPECT_TRUE(click.Taken);
  EXPECT_TRUE(click.Button);
  EXPECT_EQ(click.Name, "0_b,0");
  EXPECT_EQ(click.Values, (std::array<int32_t, 4>{10, 11, 12, 13}));
  EXPECT_EQ(click.Texts[3], "t3");
  EXPECT_FALSE(services_.ClickObjects(*game_, 3, 300, 300).Taken);
  // A system button is no button of the wait for buttons.
  SystemButton("0_s,0", "menu").SetPosition(400, 400, 1, 100, 100, 0, 0);
  Animate();
  EXPECT_FALSE(services_.ClickObjects(*game_, 3, 450, 450).Taken);
}

TEST_F(ShellServices, OnlyTheKindsOfInputTheScriptLetsInReachItsObjects) {
  ASSERT_TRUE(game_->Objects()->Create("btn", "0_b,0"));
  ASSERT_TRUE(dynamic_cast<TRukObjectDataButton&>(*Manager().Find("0_b,0")).Lib().LoadImage(kBox, true));
  dynamic_cast<TRukObjectDataButton&>(*Manager().Find("0_b,0")).Lib().Show();
  SystemButton("0_menu,0", "menu", "@@MyMenu").SetPosition(400, 400, 1, 100, 100, 0, 0);
  game_->RunState.LockWord = 0;
  // The objects take the kinds 0..7 (mask 255).
  const struct {
    int32_t scriptMask;
    bool taken;
  } cases[] = {{0x100, false}, {0, false}, {0x01, true}, {0x0FFFFFFF, true}};
  for (const auto& c : cases) {
    game_->RunState.InputKindMask = c.scriptMask;
    game_->RunState.PendingAction = TRukSystemRequest::None;
    Animate();
    EXPECT_EQ(services_.ClickObjects(*game_, 3, 20, 20).Taken, c.taken) << c.scriptMask;
    game_->Click(450, 450, false);
    EXPECT_EQ(game_->RunState.PendingAction == TRukSystemRequest::srMenu, c.taken) << c.scriptMask;
  }
}

TEST_F(ShellServices, MessageStateIsTypingOrFullWhereAnyWindowIs) {
  test::TFixedGlyphs glyphs;
  std::vector<TMessageLib*> windows;
  for (const char* name : {"0_m1,0", "0_m2,0"}) {
    ASSERT_TRUE(game_->Objects()->Create("msg", name));
    TMessageLib& lib = dynamic_cast<TRukObjectDataMessage&>(*Manager().Find(name)).Lib();
    lib.SetGlyphs(&glyphs);
    lib.SetTextArea(160, 64);
    windows.push_back(&lib);
  }
  // No window has text, so the state is Running.
  Animate();
  EXPECT_EQ(services_.MessageState(*game_), TWaitState::Running);
  windows[0]->SetDelay(10);
  windows[0]->AddText(test::Sj("あいう"));
  // 5 ms into a 10 ms character delay, the first window is still typing.
  Animate(5);
  EXPECT_EQ(services_.MessageState(*game_), TWaitState::MessageTyping);
  windows[1]->SetDelay(10);
  windows[1]->AddText(test::Sj("あいうえおかきくけ"));
  // Updating the second window with 1000 ms fills it (text state 2); full wins even though the
  // first window is still typing.
  windows[1]->Update(-1, 1000);
  ASSERT_EQ(windows[1]->GetTextState(), 2);
  EXPECT_EQ(services_.MessageState(*game_), TWaitState::MessageFull);
}

TEST_F(ShellServices, TheWaitIconsShowTheirMotionsAndAreDrawnWhenAsked) {
  TImageLib* first = WaitIconOf(*game_, 0);
  TImageLib* second = WaitIconOf(*game_, 1);
  ASSERT_TRUE(first && second);
  for (TImageLib* icon : {first, second}) {
    ASSERT_TRUE(icon->LoadImage(kBox, true));
    icon->Show();
  }
  // The second icon covers x 200..300, so (250, 50) shows it and (50, 50) shows the first.
  second->SetPosition(200, 0, 1, 100, 100, 0, 0);
  Animate(16, "*OnClick");
  EXPECT_EQ(first->GetCurrentLabelName(), "*OnClick");
  // A motion the animation lacks shows "*Default".
  Animate(16, "*OnWave");
  EXPECT_EQ(first->GetCurrentLabelName(), "*Default");

  // The second icon takes the frame loop's motion through the interpreter's frame.
  game_->RunState.SecondWaitMotion = "*OnQuickSave";
  // The frame hands the pending second motion to the icon and clears it, so it is applied only
  // once.
  game_->Frame(16, true, true);
  EXPECT_EQ(second->GetCurrentLabelName(), "*OnQuickSave");
  EXPECT_TRUE(game_->RunState.SecondWaitMotion.empty());

  TDrawRequest request;
  request.DrawMask = game_->RunState.DrawMask;
  request.DepthLimit = 65535;
  services_.Draw(*game_, request);
  // The screen centre lies under no icon and serves as the background colour.
  const uint32_t back = Pixel(400, 300);
  // Without WaitIcons the icons are not drawn, even though they are shown.
  EXPECT_EQ(Pixel(50, 50), back);
  request.WaitIcons = true;
  services_.Draw(*game_, request);
  EXPECT_NE(Pixel(50, 50), back);
  EXPECT_NE(Pixel(250, 50), back);
  EXPECT_EQ(Pixel(400, 300), back);
}

TEST_F(ShellServices, DuringASceneSkipOnlyTheSkipIconIsDrawn) {
  TImageLib* first = WaitIconOf(*game_, 0);
  ASSERT_TRUE(first->LoadImage(kBox, true));
  first->Show();
  first->SetPosition(200, 200, 1, 100, 100, 0, 0);
  // The first update loads the skip icon's picture.
  services_.UpdateSkipIcon(*game_, 16);
  EXPECT_FALSE(services_.SkipIcon(*game_).ImageName(0).empty());

  TDrawRequest request;
  request.SceneSkip = true;
  request.WaitIcons = true;
  request.DrawMask = game_->RunState.DrawMask;
  request.DepthLimit = 65535;
  services_.Draw(*game_, request);
  const uint32_t back = Pixel(400, 300);
  // The skip icon at the origin is drawn, but the wait icon at 200..300 is not, even though
  // WaitIcons is set.
  EXPECT_NE(Pixel(20, 20), back);
  EXPECT_EQ(Pixel(250, 250), back);
}

TEST_F(ShellServices, TheCameraMovesTheObjectsAndAdvancesWithTheFrame) {
  ASSERT_TRUE(game_->Objects()->Create("img", "0_i,0"));
  TRukObjectDataCustom& image = *Manager().Find("0_i,0");
  TCamera& camera = services_.Camera(*game_);
  // A zero first argument places the camera at once. Traced: x 500 is 100 right of the centre,
  // halved by the zoom to 50, plus the 10 offset gives 460.
  camera.SetTarget(0, 10, 20, 2.0, 2.0, 0);
  Animate();
  // The screen centre seen through a camera moved by (10, 20) and zoomed twice.
  EXPECT_EQ(Manager().TransformPoint(image, 400, 300), (TFocusPoint{410, 320}));
  EXPECT_EQ(Manager().TransformPoint(image, 500, 300), (TFocusPoint{460, 320}));

  // A 100 ms move back to the identity: after 40 ms the camera reports 40 elapsed, and after 100
  // more the move is past its end, so points map to themselves.
  camera.SetTarget(100, 0, 0, 1.0, 1.0, 0);
  Animate(40);
  EXPECT_EQ(camera.Elapsed(), 40);
  Animate(100);
  EXPECT_EQ(Manager().TransformPoint(image, 500, 300), (TFocusPoint{500, 300}));
}

TEST_F(ShellServices, AFrameStartHandsOnTheCursorAndFocusSettings) {
  test::MouseRig rig;
  engine_.Input = &rig.input;
  game_->RunState.CursorVisible = 0;
  game_->RunState.CursorHideTime = 1234;
  game_->RunState.FocusWeightAlong = 3;
  game_->RunState.FocusWeightAcross = 7;
  // The cursor hide time goes to the input, and the two focus weights go to the object manager.
  services_.BeginFrame(*game_);
  EXPECT_EQ(rig.input.CursorHideTime(), 1234);
  EXPECT_EQ(Manager().AlongWeight(), 3);
  EXPECT_EQ(Manager().CrossWeight(), 7);
  // The rig is local, so the engine is detached from its input before the rig goes out of scope.
  engine_.Input = nullptr;
}

TEST_F(ShellServices, TheEndOfASceneSkipRedrawsTheWholeScreen) {
  // Counts the bands that still have a present pending.
  auto bandsToPresent = [this] {
    int n = 0;
    for (int b = 0; b < cellDraw_.BandCount(); ++b) n += cellDraw_.PresentCounter(b) > 0 ? 1 : 0;
    return n;
  };
  // An unchanged screen settles: no band is left to present.
  for (int i = 0; i < 8; ++i) cellDraw_.Render(0, false, 0, 0, 1, 1, 65535);
  ASSERT_EQ(bandsToPresent(), 0);
  game_->RunState.SceneSkipActive = 1;
  game_->RunState.SceneSkipWithLoad = 1;
  GSystemData().SceneSkipWithLoad = true;
  // Ending the skip clears both the thread's flag and the global load setting, and marks every
  // band, so the next render presents the whole screen.
  game_->EndSceneSkip();
  EXPECT_EQ(game_->RunState.SceneSkipActive, 0);
  EXPECT_FALSE(GSystemData().SceneSkipWithLoad);
  cellDraw_.Render(0, false, 0, 0, 1, 1, 65535);
  EXPECT_EQ(bandsToPresent(), cellDraw_.BandCount());
}

TEST_F(ShellServices, MessageAlphaIsHeldToAByte) {
  // The alpha is process-wide, so its old value is put back at the end.
  const int before = TAnimationBMP::MessageAlpha();
  game_->SetMessageAlpha(300);
  EXPECT_EQ(TAnimationBMP::MessageAlpha(), 255);
  game_->SetMessageAlpha(128);
  EXPECT_EQ(TAnimationBMP::MessageAlpha(), 128);
  TAnimationBMP::SetMessageAlpha(before);
}

TEST_F(ShellServices, AVoiceIsAStreamOfTheVoiceGroupThatPlays) {
  EXPECT_FALSE(services_.VoicePlaying());
  // No sound is attached to the engine yet, so there is no voice and no stream channel.
  EXPECT_EQ(services_.StreamChannelCount(), 0);

  folder_.WriteFile("voice.ogg", test::MakeOgg(test::Sine(44100, 440, 12000), 44100, 2));
  TSteppedAudioDevice device;
  TDDSD7 component(&device);
  component.ChannelCount = 16;
  component.NotifyThreads = false;
  component.SetDebugOption(0);
  ASSERT_TRUE(component.Initialize());
  TSound sound(component, 65536);
  // The engine points at this local sound only until the end of the test, where it is set back to
  // null.
  engine_.Sound = &sound;
  TSSound& streams = sound.Streams();
  ASSERT_TRUE(streams.Load(3, "voice.ogg", 0, false, 0));
  streams.Play(3, false);
  // A playing stream counts as a voice only in group 1; after loading it is in another group.
  EXPECT_FALSE(services_.VoicePlaying());  // the music group
  streams.SetGroup(3, 1);
  EXPECT_TRUE(services_.VoicePlaying());
  // 2 is the state reported for the playing stream.
  EXPECT_EQ(services_.StreamState(3), 2);
  streams.Stop(3);
  EXPECT_FALSE(services_.VoicePlaying());
  engine_.Sound = nullptr;
}

}  // namespace
}  // namespace vnrun
