// Feeds arbitrary bytes to a game load as the game stream inside a save
// file: a root interpreter with the engine's parts decodes them and, when
// they decode, takes them over. Run with VNRUN_GAME_STREAM_SEEDS=<folder>
// to write the seed corpus (the streams of saved games) and exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/pack_writer.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/camera.h"
#include "objects/engine.h"
#include "objects/game_parts.h"
#include "objects/object_space.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_save_data.h"
#include "script/ruk_script.h"

namespace {

using namespace vnrun;

constexpr const char* kScript =
    "@@top\r\n"
    "\\gvar,int,n,arr[8]\\gvar,str,s\\gvar,img,pic\\gvar,list,names\r\n"
    "\\cal,n=5,s=\"text\"\r\n"
    "\\sub,@@inner\r\n"
    "\\clk\r\n"
    "@@inner\r\n"
    "\\var,int,loc\r\n"
    "\\cal,loc=42\r\n"
    "\\clk\r\n"
    "\\ret\r\n";

// The stream comes straight from the fuzzer instead of a file.
class TFuzzParts : public TEngineGameParts {
 public:
  using TEngineGameParts::TEngineGameParts;
  std::unique_ptr<TMemoryStream> ReadSaveFile(TRukScript& script, const std::string& path) override {
    if (!Input) return TEngineGameParts::ReadSaveFile(script, path);
    return std::make_unique<TMemoryStream>(Input, InputSize);
  }
  const uint8_t* Input = nullptr;
  size_t InputSize = 0;
};

struct TWorld {
  TWorld() : engine(GSystemData(), GAutoPlayTimer()), parts(engine) {
    folder = (std::filesystem::temp_directory_path() / "vnrun-fuzz-game-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    SetGameFolder(folder);
    SetWriteLocationForTests(true);
    std::filesystem::create_directories(folder + "/GameData");
    {
      TFilePackWriter writer(folder + "/GameData/data0.pack", 30);
      writer.Add("StartUp.s", kScript);
      writer.Finish();
    }
    OpenPackSet("GameData\\");
    InstallScriptBindings();
    engine.Camera = &camera;
    engine.Backlog = &backlog;
    parts.PinnedDate = 46000.0;
    TScriptInitOptions options = ScriptInitOptions(engine);
    options.GameParts = &parts;
    script = std::make_unique<TRukScript>("GameThread");
    script->Initialize(options);
    Start();
    // LoadGame asks for the file before it reads the stream.
    script->SaveGame("fuzz.svd", false);
  }
  // Runs the script up to its second click wait.
  void Start() {
    script->Reader().JumpFile("StartUp.s", "@@top");
    for (int i = 0; i < 100 && script->TopRoutine().WaitState == TWaitState::Running && !script->Reader().AtEnd(); ++i)
      script->ExecuteCommand(script->Reader().NextStatement());
  }
  std::string folder;
  TEngine engine;
  TFuzzParts parts;
  TCamera camera;
  TRukLogData backlog;
  std::unique_ptr<TRukScript> script;
};

TWorld& World() {
  static TWorld* world = new TWorld;
  return *world;
}

void WriteSeed(const std::string& path, const TMemoryStream* data) {
  if (!data) return;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data->Memory(), 1, data->Data().size(), f);
    std::fclose(f);
  }
}

// The game streams of two saves: at the first wait inside the subroutine,
// and with a camera move, a backlog line and a frame event label.
void WriteSeeds(const std::string& to) {
  TWorld& w = World();
  std::filesystem::create_directories(to);
  auto stream = [&](const char* name) {
    TRukSaveData save(static_cast<uint32_t>(GSystemData().CodeKey));
    save.LoadFromFile(std::string("SaveData\\") + name, true, false);
    WriteSeed(to + "/" + name + ".stream", save.Data());
  };
  w.script->SaveGame("seed1.svd", false);
  stream("seed1.svd");
  w.camera.SetTarget(500, 10, 20, 1.5, 1.5, 0.25);
  w.backlog.Add("line", "actor", 0, 255, 0, 0, "");
  w.script->RunState.FrameEventLabel = "@@inner";
  w.script->SaveGame("seed2.svd", false);
  stream("seed2.svd");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* to = std::getenv("VNRUN_GAME_STREAM_SEEDS")) {
    WriteSeeds(to);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorld& w = World();
  w.parts.Input = data;
  w.parts.InputSize = size;
  if (w.script->LoadGame("fuzz.svd")) {
    // A loaded game runs a few statements, as the next frame would.
    w.script->TopRoutine().WaitState = TWaitState::Running;
    for (int i = 0; i < 20 && !w.script->Reader().AtEnd() && !ScriptErrorFlag(); ++i)
      w.script->ExecuteCommand(w.script->Reader().NextStatement());
  }
  w.parts.Input = nullptr;
  ClearErrorLog();
  SetScriptErrorFlag(false);
  return 0;
}
