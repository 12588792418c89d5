/*
 * Builds a test runner around a temporary game folder, whose pack holds the given files, and two
 * interpreters: "GameThread" and "SystemThread", whose parent is the game thread. Both share one
 * options record, so they write to the runner's read log, file log and game parts. Run and
 * Continue execute statements directly. Step drives whole frames from a manual clock. The fake run
 * loop answers from fields a test sets and records what it was asked. The destructor restores the
 * global error, file and folder state that the constructor replaced.
 */
#include "script_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/written_files.h"
#include "objects/commands/stand_in.h"
#include "objects/kinds.h"
#include "objects/object_space.h"
#include "objects/object_stand_in.h"
#include "sound/sound.h"

namespace vnrun::test {

// Every line gets its own CR LF, the last one included; an empty vector gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

namespace {

constexpr TKindVocabulary kStubVocabularies[] = {KindVocabulary(kStandInVocabulary)};

// The script and the engine are ignored: a stub object needs only its name and the kind's number
// and layer.
std::unique_ptr<TRukObjectDataCustom> MakeStub(const TObjectKind& kind, const std::string& name, TRukScript&,
                                               TEngine&) {
  return std::make_unique<TRukObjectStandIn>(name, kind.Number, kind.Layer);
}

}  // namespace

TStubKind::TStubKind() {
  EXPECT_TRUE(RegisterRuntimeKind("stub", {"stub", TObjectKindNumber{26}, 0, MakeStub, kStubVocabularies, nullptr}));
}

TStubKind::~TStubKind() { UnregisterRuntimeKind("stub"); }

// Global logs and file state are reset and the old folder is saved before the pack is built, so
// tests do not leak into each other. The pack must be open and the bindings installed before the
// interpreters initialise. The game thread is initialised first, because the system thread gets it
// as its parent.
TScriptRunner::TScriptRunner(const std::vector<TPackFile>& files, TSound* sound, TSystemData* settings)
    : engine_(settings) {
  engine_.Sound = sound;
  loop_.Sound = sound;
  ResetErrorLogState();
  ResetGameFileState();
  previousFolder_ = GameFolder();
  SetWriteLocationForTests(true);
  SetGameFolder(folder_.Path());
  EXPECT_FALSE(BuildPack(folder_.Path() + "/GameData", "data0.pack", files).empty());
  EXPECT_TRUE(OpenPackSet("GameData\\"));
  InstallScriptBindings();
  game_ = std::make_unique<TRukScript>("GameThread");
  system_ = std::make_unique<TRukScript>("SystemThread");
  TScriptInitOptions options = ScriptInitOptions(engine_);
  options.ReadLog = &readLog_;
  options.FileLog = &fileLog_;
  options.GameParts = &parts_;
  EXPECT_TRUE(game_->Initialize(options));
  game_->SetRunLoopServices(&loop_);
  options.Parent = game_.get();
  EXPECT_TRUE(system_->Initialize(options));
  // Setting up must not report anything (every reserved object is made).
  EXPECT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
}

// The system thread holds the game thread as its parent, so it is destroyed first.
TScriptRunner::~TScriptRunner() {
  system_.reset();
  game_.reset();
  ResetGameFileState();
  ResetErrorLogState();
  SetGameFolder(previousFolder_);
  SetWriteLocationForTests(std::nullopt);
}

void TScriptRunner::Start() { EXPECT_TRUE(game_->Reader().JumpFile("StartUp.s", "@@top")); }

int TScriptRunner::Run(int maxStatements) {
  EXPECT_TRUE(game_->Reader().JumpFile("StartUp.s", "@@top"));
  return Continue(maxStatements);
}

// The statement that starts a wait is counted. Example: if the third statement makes the top
// routine wait, Continue returns 3. If the error flag is already set, it returns 0.
int TScriptRunner::Continue(int maxStatements) {
  int n = 0;
  TRukReader& reader = game_->Reader();
  while (n < maxStatements && !ScriptErrorFlag() && game_->TopRoutine().WaitState == TWaitState::Running &&
         !reader.AtEnd()) {
    game_->ExecuteNext();
    ++n;
  }
  return n;
}

void TScriptRunner::Step(uint32_t ms, bool acceptInput, bool run) {
  clock_.Advance(ms);
  const uint32_t now = clock_.Milliseconds();
  // lastFrame_ starts at 0, so the first frame gets the clock's whole reading as its elapsed time.
  // Unsigned subtraction keeps the difference right even if the counter wraps.
  const auto elapsed = static_cast<int32_t>(now - lastFrame_);
  lastFrame_ = now;
  game_->Frame(elapsed, acceptInput, run);
}

// Keys are taken in FIFO order, one per poll; when the queue is empty, press is left untouched.
bool TFakeRunLoop::PollSystemKey(TRukScript&, TSystemKeyPress& press) {
  if (Keys.empty()) return false;
  press = Keys.front();
  Keys.pop_front();
  return true;
}

// The same SystemButton is reported wherever the click lands.
bool TFakeRunLoop::ClickSystemButton(TRukScript&, int, int, TSystemButtonHit& hit) {
  if (!HasSystemButton) return false;
  hit = SystemButton;
  return true;
}

// Without a sound facade, the 16-entry Streams vector answers, and at() throws for a channel
// outside it.
int TFakeRunLoop::StreamChannelCount() { return Sound ? Sound->Streams().Count() : static_cast<int>(Streams.size()); }

int TFakeRunLoop::StreamState(int channel) {
  return Sound ? Sound->Streams().GetState(channel) : Streams.at(static_cast<size_t>(channel)).State;
}

double TFakeRunLoop::StreamPosition(int channel) {
  return Sound ? Sound->Streams().GetPosition(channel) : Streams.at(static_cast<size_t>(channel)).Position;
}

// Every click is recorded, even on a layer with no answer, which gets a default TObjectClick.
TObjectClick TFakeRunLoop::ClickObjects(TRukScript&, int layer, int x, int y) {
  Clicks.push_back({layer, {x, y}});
  auto it = LayerAnswers.find(layer);
  return it == LayerAnswers.end() ? TObjectClick{} : it->second;
}

TReturnValue TScriptRunner::Eval(const std::string& expression) {
  TReturnValue v;
  game_->EvalArgument(expression, v);
  return v;
}

// rfind with position 0 is a starts-with test; for example, "[ERROR]:x" becomes "x" and lines
// without the prefix are dropped.
std::vector<std::string> TScriptRunner::Errors() const {
  std::vector<std::string> out;
  TStringList lines = ScriptErrorList();
  const std::string prefix = "[ERROR]:";
  for (size_t i = 0; i < lines.Count(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(prefix.size()));
  return out;
}

std::string TScriptRunner::ErrorLogFile() const {
  std::string path = ReadPathFor(kErrorLogFileName);
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> TScriptRunner::Received(const std::string& objectName, bool system) {
  TRukObjectManager* manager = ObjectManagerOf(system ? *system_ : *game_);
  if (!manager) return {};
  auto* standIn = dynamic_cast<TRukObjectStandIn*>(manager->Find(objectName));
  return standIn ? standIn->Received : std::vector<std::string>{};
}

}  // namespace vnrun::test
