// Statement dispatch throughput: a tight script loop run statement by
// statement through the interpreter, and the same loop run frame by frame
// through the run loop with its statement budget (the "Frames" cases), to
// compare in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "foundation/registry_store.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/object_space.h"
#include "screen/ruk_log_data.h"
#include "screen/transition_image.h"
#include "script/ruk_script.h"

#if VNRUN_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using namespace vnrun;

// Scripts come straight from memory: the benchmark measures the dispatcher,
// not the game-file layer.
TScriptSource MemorySource(std::string text) {
  TScriptSource source;
  source.Resolve = [](std::string_view name) { return std::string(name); };
  source.Open = [text](std::string_view) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(text.data(), text.size());
    stream->SetPosition(0);
    return stream;
  };
  return source;
}

// Runs "@@top" to its end; gives the number of statements executed.
int64_t RunScript(TRukScript& script) {
  TRukReader& reader = script.Reader();
  reader.JumpFile("loop.s", "@@top");
  int64_t n = 0;
  while (!reader.AtEnd() && !ScriptErrorFlag() && script.TopRoutine().WaitState == TWaitState::Running) {
    script.ExecuteNext();
    ++n;
  }
  return n;
}

// Runs "@@top" to its end a frame at a time with the default budget.
void RunFrames(TRukScript& script) {
  TRukReader& reader = script.Reader();
  reader.JumpFile("loop.s", "@@top");
  while (!reader.AtEnd() && !ScriptErrorFlag() && script.TopRoutine().WaitState == TWaitState::Running)
    script.Frame(10, true, true);
}

// prelude: statements before the loop (an object list for its body). The
// engine has a backlog store and a screen compositor; prepare may put files
// into the game folder and services into the engine before the script starts.
void RunLoop(benchmark::State& state, const std::string& body, bool frames = false, const std::string& prelude = {},
             const std::function<void(const std::string& folder, TEngine& engine)>& prepare = nullptr) {
  const std::string folder = (std::filesystem::temp_directory_path() / "vnrun_bench_dispatch").string();
  std::filesystem::create_directories(folder);
  SetGameFolder(folder);
  InstallScriptBindings();
  const std::string text =
      "@@top\r\n"
      "\\gvar,int,i,x\\gvar,str,s\\cal,s=\"abcdef\"\r\n" +
      prelude + "\\for,i=0,i<" + std::to_string(state.range(0)) + ",i++\r\n" + body + "\\next\r\n";
  TRukScript script("GameThread");
  TEngine engine(GSystemData(), GAutoPlayTimer());
  TRukLogData backlog;
  TRukGraphic screen(std::make_unique<TImageTransitionPlayer>(GSystemData(), nullptr));
  engine.Backlog = &backlog;
  engine.Screen = &screen;
  if (prepare) prepare(folder, engine);
  TScriptInitOptions options = ScriptInitOptions(engine);
  options.Source = MemorySource(text);
  if (!script.Initialize(options)) {
    state.SkipWithError("interpreter did not start");
    return;
  }
  // Every change of a setting the engine applies is counted.
  int64_t applied = 0;
  script.OnSettingsChanged = [&applied](TRukScript&) { ++applied; };
  // Every pass runs the same statements: the run loop's are counted once.
  const int64_t perPass = frames ? RunScript(script) : 0;
  script.RunState.LockWord = 0;
  int64_t statements = 0;
  for (auto _ : state) {
    if (frames) {
      RunFrames(script);
      statements += perPass;
    } else {
      statements += RunScript(script);
    }
    if (ScriptErrorFlag()) {
      state.SkipWithError("script error");
      break;
    }
  }
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  // Changes the engine applied: the prelude's at most, never the loop's.
  state.counters["applied"] = static_cast<double>(applied);
  // What the last query answered, to see that the loop did its work.
  state.counters["answer"] = static_cast<double>(script.EvalInt("ResultInt[0]"));
  std::filesystem::remove_all(folder);
}

// The counting loop: an assignment to a global integer and the loop's \next.
void BM_CountingLoop(benchmark::State& state) { RunLoop(state, "\\cal,x=x+i\r\n"); }
BENCHMARK(BM_CountingLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

#if VNRUN_BENCH_LUA
// The yardstick: Lua 5.4 running the counting loop over a global variable,
// counted the same way (the assignment and the loop step per pass).
void BM_LuaCountingLoop(benchmark::State& state) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> lua(luaL_newstate(), lua_close);
  luaL_openlibs(lua.get());
  const std::string chunk = "x = 0 for i = 0, " + std::to_string(state.range(0) - 1) + " do x = x + i end";
  if (luaL_loadstring(lua.get(), chunk.c_str()) != LUA_OK) {
    state.SkipWithError("lua chunk did not load");
    return;
  }
  int64_t statements = 0;
  for (auto _ : state) {
    lua_pushvalue(lua.get(), -1);
    if (lua_pcall(lua.get(), 0, 0, 0) != LUA_OK) {
      state.SkipWithError("lua chunk failed");
      break;
    }
    statements += 2 * state.range(0) + 1;
  }
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LuaCountingLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

// Each pass: an assignment, a text command and the loop's \next.
void BM_ForLoopAssignmentAndText(benchmark::State& state) { RunLoop(state, "\\cal,x=x+i\r\n\\len,s\r\n"); }
BENCHMARK(BM_ForLoopAssignmentAndText)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same three statements on one line.
void BM_ForLoopOneLine(benchmark::State& state) { RunLoop(state, "\\cal,x=x+i\\len,s"); }
BENCHMARK(BM_ForLoopOneLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A branch in the body: if/else/fi around an assignment.
void BM_ForLoopIfElse(benchmark::State& state) { RunLoop(state, "\\if,i%2==0\\cal,x=x+1\\else\\cal,x=x-1\\fi\r\n"); }
BENCHMARK(BM_ForLoopIfElse)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The loop alone (its \next): what the loops above spend besides their
// body, to take the body's own rate.
void BM_EmptyLoop(benchmark::State& state) { RunLoop(state, ""); }
BENCHMARK(BM_EmptyLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Object commands, each against the counting loop's assignment: a list line
// appended, read back and deleted again (a list of a million lines would
// measure the memory it takes), a math function, a backlog entry with every
// argument evaluated, the screen's back colour.
void BM_ListAppendAndRead(benchmark::State& state) {
  RunLoop(state, "\\a,s\r\n\\?s,0\r\n\\d\r\n", false, "\\gvar,list,ls\\scp,ls\\i\r\n");
}
BENCHMARK(BM_ListAppendAndRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MathMax(benchmark::State& state) { RunLoop(state, "\\max,i,x,7\r\n", false, "\\gvar,math,m\\scp,m\r\n"); }
BENCHMARK(BM_MathMax)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BacklogEntry(benchmark::State& state) {
  RunLoop(state, "\\o,\"Ann\",s,\"v.ogg\",255,i\r\n", false, "\\gvar,log,lg\\scp,lg\r\n");
}
BENCHMARK(BM_BacklogEntry)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BackColour(benchmark::State& state) { RunLoop(state, "\\bg,i\r\n", false, "\\gvar,eff,fx\\scp,fx\r\n"); }
BENCHMARK(BM_BackColour)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A setting stored on every pass (the frame-rate limit, which the engine
// reads when it needs it), against the counting loop's assignment.
void BM_ConfigSetter(benchmark::State& state) { RunLoop(state, "\\fps,i\r\n", false, "\\scp,cfg\r\n"); }
BENCHMARK(BM_ConfigSetter)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same setting set to the value it holds, and a setting the engine
// applies when it changes set to the value it holds: with nothing to apply
// the two run alike.
void BM_ConfigSetterSameValue(benchmark::State& state) { RunLoop(state, "\\fps,200\r\n", false, "\\scp,cfg\r\n"); }
BENCHMARK(BM_ConfigSetterSameValue)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ConfigAppliedSetterSameValue(benchmark::State& state) {
  RunLoop(state, "\\vb,200\r\n", false, "\\scp,cfg\\vb,200\r\n");
}
BENCHMARK(BM_ConfigAppliedSetterSameValue)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A value looked up among 1,000: in a name=value file object, and in the
// registry store (one key of 1,000 values), which is not read again while
// the file on disk is unchanged. The same name, in the middle of each; both
// answer its number.
void BM_FileValueOf1000(benchmark::State& state) {
  RunLoop(state, "\\g,{name500}\r\n", false, "\\gvar,file,f\\scp,f\\l,{values.txt}\r\n",
          [](const std::string& folder, TEngine&) {
            std::ofstream out(folder + "/values.txt", std::ios::binary);
            for (int i = 0; i < 1000; ++i) out << "name" << i << "=" << i << "\r\n";
          });
}
BENCHMARK(BM_FileValueOf1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_RegistryValueOf1000(benchmark::State& state) {
  std::unique_ptr<TRegistryStore> store;
  RunLoop(state, "\\?v,{HKEY_CURRENT_USER},{Software\\Bench},{name500}\r\n", false, "\\scp,reg\r\n",
          [&store](const std::string& folder, TEngine& engine) {
            store = std::make_unique<TRegistryStore>(folder + "/registry.txt");
            TRegistryTree tree;
            TRegistryKey* key = tree.Create(TRegistryRoot::CurrentUser, "Software\\Bench");
            for (int i = 0; i < 1000; ++i) {
              TRegistryValue v;
              v.IsInt = true;
              v.Int = i;
              key->SetValue("name" + std::to_string(i), std::move(v));
            }
            std::ofstream(folder + "/registry.txt", std::ios::binary) << tree.Write();
            engine.Registry = store.get();
          });
}
BENCHMARK(BM_RegistryValueOf1000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The same loops through the run loop, 10000 statements a frame.
void BM_FramesForLoopAssignmentAndText(benchmark::State& state) { RunLoop(state, "\\cal,x=x+i\r\n\\len,s\r\n", true); }
BENCHMARK(BM_FramesForLoopAssignmentAndText)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FramesForLoopOneLine(benchmark::State& state) { RunLoop(state, "\\cal,x=x+i\\len,s", true); }
BENCHMARK(BM_FramesForLoopOneLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FramesForLoopIfElse(benchmark::State& state) {
  RunLoop(state, "\\if,i%2==0\\cal,x=x+1\\else\\cal,x=x-1\\fi\r\n", true);
}
BENCHMARK(BM_FramesForLoopIfElse)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
