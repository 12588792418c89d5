// The shell as a player meets it: the time from the start of `vnrun
// --headless` to its first presented frame of the demo (against starting a
// trivial process the same way, and against reading the demo's pack files
// in this process), the processor share of the frame loop while the game
// waits for a click at 60 frames per second (against a reference loop that
// keeps one core busy for the same time), and what a waiting game costs per
// thread: its share of one core and its wake-ups per second, read from
// /proc over ten seconds after start-up, headless and in a window; and the
// settings dialog open on its message page and the start-up menu open with
// its banner at 60 frames per second, each against the demo waiting for a
// click at 60 frames per second in a window of the same Xvfb.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/pack_writer.h"
#include "foundation/system_data.h"
#include "objects/engine.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"
#include "shell/ruk_config.h"
#include "shell/startup_banner.h"
#include "shell/startup_menu.h"
#include "support/abmp_writer.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

struct TRunResult {
  double Wall = 0;  // seconds
  double Cpu = 0;   // seconds of user and system time
  int Status = -1;
};

// Starts the program with standard error sent nowhere and this process's
// environment followed by env; the child's pid, or -1.
pid_t SpawnQuiet(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

TRunResult Spawn(std::vector<std::string> args) {
  TRunResult r;
  const auto start = std::chrono::steady_clock::now();
  if (const pid_t pid = SpawnQuiet(std::move(args)); pid > 0) {
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  r.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// Every byte of the demo's packs read from disk: the least a start-up does.
double ReadPacks(const fs::path& gameData) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(1 << 16);
  volatile size_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(gameData)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      total = total + static_cast<size_t>(in.gcount());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartToFirstFrame(benchmark::State& state) {
  const std::string vnrun = (BuildFolder() / "src" / "vnrun").string();
  const std::string demo = (BuildFolder() / "demo").string();
  double sum = 0, trivial = 0, packs = 0;
  for (auto _ : state) {
    const TRunResult r = Spawn({vnrun, "--headless", "--frames", "1", "--frame-ms", "16", demo});
    if (r.Status != 0) state.SkipWithError("vnrun failed");
    const TRunResult t = Spawn({"/bin/true"});
    sum += r.Wall;
    trivial += t.Wall;
    packs += ReadPacks(fs::path(demo) / "GameData");
    state.SetIterationTime(r.Wall);
  }
  state.counters["ms"] = benchmark::Counter(sum * 1000, benchmark::Counter::kAvgIterations);
  state.counters["vs_true"] = sum / trivial;
  state.counters["vs_pack_read"] = sum / packs;
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(7)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A game that waits for a click, at 60 frames per second.
std::string WaitingGame() {
  const fs::path game = fs::temp_directory_path() / ("vnrun_bench_wait_" + std::to_string(::getpid()));
  fs::create_directories(game / "GameData" / "System");
  vnrun::TFilePackWriter w((game / "GameData" / "data0.pack").string(), 30);
  w.Add("StartUp.s", "@@reset\r\n@@top\r\n\\clk\r\n", {true, true});
  w.Add("System\\etc\\Game.dat", "GameTitle=wait\r\nScreenWidth=800\r\nScreenHeight=600\r\n", {true, true});
  w.Finish();
  std::ofstream(game / "GameData" / "System" / "config.txt") << "FPSLimit=60\r\n";
  return game.string();
}

void BusyFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  volatile uint64_t x = 0;
  while (std::chrono::steady_clock::now() < end) x = x + 1;
}

void WaitingFrameLoopCpu(benchmark::State& state) {
  const std::string vnrun = (BuildFolder() / "src" / "vnrun").string();
  const std::string game = WaitingGame();
  double share = 0;
  for (auto _ : state) {
    const TRunResult once = Spawn({vnrun, "--headless", "--frames", "1", game});
    const TRunResult loop = Spawn({vnrun, "--headless", "--frames", "181", game});
    // The reference: one busy core, measured the same way in this process.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    BusyFor(0.2);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    const double busy =
        (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
        (after.ru_stime.tv_sec - before.ru_stime.tv_sec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    const double frames = (loop.Cpu - once.Cpu) / (loop.Wall - once.Wall);
    share += frames / (busy / wall);
    state.SetIterationTime(loop.Wall - once.Wall);
  }
  state.counters["cpu_share_of_core"] = benchmark::Counter(share, benchmark::Counter::kAvgIterations);
  fs::remove_all(game);
}
BENCHMARK(WaitingFrameLoopCpu)->UseManualTime()->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);

// ---- a waiting game, thread by thread ----

// One thread's counters as /proc keeps them.
struct TThreadSample {
  std::string Name;
  double Cpu = 0;      // seconds of user and system time (clock ticks)
  double RunTime = 0;  // seconds on a processor (schedstat, nanoseconds)
  uint64_t Wakes = 0;  // voluntary context switches: each one a sleep ended
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SampleThread(const fs::path& task, TThreadSample& out) {
  const std::string stat = ReadWhole(task / "stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  // After the name: state (field 3) ... utime (14), stime (15).
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  out.Cpu = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  out.RunTime = 0;
  std::istringstream(ReadWhole(task / "schedstat")) >> out.RunTime;
  out.RunTime /= 1e9;
  std::istringstream status(ReadWhole(task / "status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) out.Wakes = std::stoull(line.substr(line.find(':') + 1));
  out.Name = ReadWhole(task / "comm");
  while (!out.Name.empty() && (out.Name.back() == '\n' || out.Name.back() == ' ')) out.Name.pop_back();
  return true;
}

std::map<int, TThreadSample> SampleProcess(pid_t pid) {
  std::map<int, TThreadSample> threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    TThreadSample sample;
    if (SampleThread(task.path(), sample)) threads[std::stoi(task.path().filename().string())] = sample;
  }
  return threads;
}

// What the threads of one name spent over the window: the busiest thread's
// share of one core and wake-ups per second, and how many there were.
struct TThreadCost {
  double Share = 0;
  double WakesPerSecond = 0;
  int Count = 0;
};

struct TWaitCost {
  double Share = 0;     // of one core, from utime + stime
  double RunShare = 0;  // of one core, from schedstat
  double WakesPerSecond = 0;
  std::map<std::string, TThreadCost> Threads;
  bool Ok = false;
};

// Starts vnrun, lets it settle, and measures it over the window.
TWaitCost MeasureWaiting(std::vector<std::string> args, const std::vector<std::string>& env, double settle,
                         double window) {
  TWaitCost cost;
  const pid_t pid = SpawnQuiet(std::move(args), env);
  if (pid < 0) return cost;
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const auto before = SampleProcess(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  const auto after = SampleProcess(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  cost.Ok = waitpid(pid, &status, WNOHANG) == 0 && !after.empty();
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  for (const auto& [tid, late] : after) {
    TThreadSample early;
    if (auto it = before.find(tid); it != before.end()) early = it->second;
    const double share = (late.Cpu - early.Cpu) / wall;
    const double wakes = static_cast<double>(late.Wakes - early.Wakes) / wall;
    cost.Share += share;
    cost.RunShare += (late.RunTime - early.RunTime) / wall;
    cost.WakesPerSecond += wakes;
    TThreadCost& t = cost.Threads[late.Name];
    ++t.Count;
    if (wakes >= t.WakesPerSecond) {
      t.WakesPerSecond = wakes;
      t.Share = (late.RunTime - early.RunTime) / wall;
    }
  }
  return cost;
}

// One busy core measured through /proc the same way: the reference share.
double BusyShareThroughProc(double seconds) {
  double share = 0;
  std::thread busy([&] {
    const fs::path task = fs::path("/proc/self/task") / std::to_string(gettid());
    TThreadSample early, late;
    SampleThread(task, early);
    const auto start = std::chrono::steady_clock::now();
    BusyFor(seconds);
    SampleThread(task, late);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = (late.RunTime - early.RunTime) / wall;
  });
  busy.join();
  return share;
}

// A copy of the demo that runs at 60 frames per second and waits at its
// title, the music playing.
std::string DemoAt60() {
  const fs::path game = fs::temp_directory_path() / ("vnrun_bench_demo60_" + std::to_string(::getpid()));
  fs::remove_all(game);
  // A demo that was not built would leave vnrun on an error message: a
  // reference that costs next to nothing, and every ratio against it wrong.
  if (!fs::exists(BuildFolder() / "demo" / "GameData" / "data1.pack")) {
    std::fprintf(stderr, "the demo is not built under %s\n", BuildFolder().c_str());
    std::exit(2);
  }
  fs::copy(BuildFolder() / "demo", game, fs::copy_options::recursive);
  fs::create_directories(game / "GameData" / "System");
  std::ofstream(game / "GameData" / "System" / "config.txt") << "FPSLimit=60\r\n";
  return game.string();
}

constexpr double kSettleSeconds = 3;
constexpr double kWindowSeconds = 10;

// state.range(0): 0 the quiet game (nothing plays), 1 the demo's title
// (its music plays); state.range(1): 0 headless, 1 a window under Xvfb
// with SDL's dummy audio driver.
void WaitingGameThreads(benchmark::State& state) {
  const bool demo = state.range(0) == 1;
  const bool window = state.range(1) == 1;
  const std::string vnrun = (BuildFolder() / "src" / "vnrun").string();
  const std::string game = demo ? DemoAt60() : WaitingGame();
  std::unique_ptr<vnrun::test::TXvfb> xvfb;
  std::vector<std::string> env;
  if (window) {
    xvfb = std::make_unique<vnrun::test::TXvfb>("1024x768x24");
    if (xvfb->Display.empty()) {
      state.SkipWithError("no Xvfb");
      return;
    }
    env = {"DISPLAY=" + xvfb->Display, "SDL_AUDIODRIVER=dummy"};
  }
  std::vector<std::string> args = {vnrun};
  if (!window) args.push_back("--headless");
  args.push_back(game);
  TWaitCost cost;
  double reference = 0;
  for (auto _ : state) {
    cost = MeasureWaiting(args, env, kSettleSeconds, kWindowSeconds);
    if (!cost.Ok) state.SkipWithError("vnrun ended early");
    reference = BusyShareThroughProc(0.2);
    state.SetIterationTime(kWindowSeconds);
  }
  fs::remove_all(game);
  // Shares are percent of one core, each against the busy reference.
  state.counters["core_pct"] = 100 * cost.Share / reference;
  state.counters["core_pct_sched"] = 100 * cost.RunShare / reference;
  state.counters["wakes_per_s"] = cost.WakesPerSecond;
  for (const auto& [name, t] : cost.Threads) {
    if (t.WakesPerSecond == 0 && t.Share == 0) continue;  // slept through the window
    state.counters["wakes_" + name] = t.WakesPerSecond;
    state.counters["pct_" + name] = 100 * t.Share / reference;
  }
}
double Lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
BENCHMARK(WaitingGameThreads)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"demo", "window"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Lowest)
    ->ComputeStatistics("max", Highest)
    ->Unit(benchmark::kSecond);

// The settings dialog open in a game window, drawn by the ImGui host in this
// process, against the demo's frame loop waiting at its title in a window
// of the same Xvfb, both as shares of one busy core. state.range(0): the
// seconds each is measured for; state.range(1): the page, 3 the message
// page whose preview blinks, 0 the system page that stands still.
void SettingsDialogCpu(benchmark::State& state) {
  const double window = static_cast<double>(state.range(0));
  vnrun::test::TXvfb xvfb("1024x768x24");
  if (xvfb.Display.empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  setenv("DISPLAY", xvfb.Display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  vnrun::TSDLDisplay display;
  vnrun::TDisplaySetup setup;
  setup.Width = 800;
  setup.Height = 600;
  if (!display.Available() || !display.Setup(setup)) {
    state.SkipWithError("no window");
    return;
  }
  display.Show();
  display.Present();
  const std::string vnrun = (BuildFolder() / "src" / "vnrun").string();
  const std::string demo = DemoAt60();
  double dialog = 0, loop = 0, reference = 0;
  {
    vnrun::TImGuiDialogHost host(&display);
    vnrun::TSystemData settings;
    vnrun::ConfigDefaults(settings);
    int32_t timer = 0;
    vnrun::TEngine engine(settings, timer);
    engine.Dialogs = &host;
    vnrun::TRukConfigServices services;
    services.Open = [](std::string_view) -> std::unique_ptr<vnrun::TStream> { return nullptr; };
    vnrun::TRukConfig config(engine, std::move(services));
    for (auto _ : state) {
      // Settled for a second, then measured; Escape closes it.
      std::chrono::steady_clock::time_point start, end;
      rusage early{}, late{};
      const auto opened = std::chrono::steady_clock::now();
      host.SetFrameObserver([&](const vnrun::TImGuiDialogHost::TFrame&) {
        const auto now = std::chrono::steady_clock::now();
        if (start == std::chrono::steady_clock::time_point{} && now - opened > std::chrono::seconds(1)) {
          start = now;
          getrusage(RUSAGE_SELF, &early);
        } else if (start != std::chrono::steady_clock::time_point{} && end == std::chrono::steady_clock::time_point{} &&
                   now - start > std::chrono::duration<double>(window)) {
          end = now;
          getrusage(RUSAGE_SELF, &late);
          host.PushKey(vnrun::vk::Escape);
        }
      });
      config.SelectPage(static_cast<int>(state.range(1)));
      config.Execute();
      const auto seconds = [](const rusage& u) {
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
      };
      dialog = (seconds(late) - seconds(early)) / std::chrono::duration<double>(end - start).count();
      const TWaitCost cost =
          MeasureWaiting({vnrun, demo}, {"DISPLAY=" + xvfb.Display, "SDL_AUDIODRIVER=dummy"}, kSettleSeconds, window);
      if (!cost.Ok) state.SkipWithError("vnrun ended early");
      // The scheduler's nanoseconds, not utime's 10 ms ticks: a loop that
      // waits well spends a tick or none in the whole window.
      loop = cost.RunShare;
      reference = BusyShareThroughProc(0.2);
      state.SetIterationTime(window);
    }
  }
  fs::remove_all(demo);
  state.counters["dialog_core_pct"] = 100 * dialog / reference;
  state.counters["demo_loop_core_pct"] = 100 * loop / reference;
  state.counters["dialog_vs_loop"] = loop > 0 ? dialog / loop : 0;
}
BENCHMARK(SettingsDialogCpu)
    ->Args({5, 3})
    ->Args({5, 0})
    ->ArgNames({"seconds", "page"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Lowest)
    ->ComputeStatistics("max", Highest)
    ->Unit(benchmark::kSecond);

// A game whose start-up menu stays open at 60 frames per second, its banner
// a square that crosses the picture every second.
std::string MenuBanner() {
  vnrun::test::TBFile banner;
  banner.width = banner.height = 320;
  banner.motions.resize(1);
  vnrun::test::TBLayer layer;
  for (int k = 0; k <= 10; ++k) {
    vnrun::test::TBFrame f;
    f.time = k * 100;
    f.kind = 1;
    f.curve = 1;
    f.mul = 0x3080C0;
    f.rect = {static_cast<int16_t>(k * 20), static_cast<int16_t>(k * 15), 80, 80};
    if (k == 10) f.command = 1;  // loop to frame 0
    layer.frames.push_back(f);
  }
  banner.motions[0].layers.push_back(layer);
  return vnrun::test::WriteABMP(banner);
}

std::string MenuGame() {
  const fs::path game = fs::temp_directory_path() / ("vnrun_bench_menu_" + std::to_string(::getpid()));
  fs::create_directories(game / "GameData" / "System");
  vnrun::TFilePackWriter w((game / "GameData" / "data0.pack").string(), 30);
  w.Add("StartUp.s", "@@reset\r\n@@top\r\n\\clk\r\n", {true, true});
  w.Add("System\\etc\\Game.dat",
        "GameTitle=menu\r\nScreenWidth=800\r\nScreenHeight=600\r\nConfigStartupSkip=FALSE\r\n"
        "ConfigSpecTab=TRUE\r\n",
        {true, true});
  w.Add("System\\Startup\\Startup.b", MenuBanner(), {true, true});
  w.Finish();
  std::ofstream(game / "GameData" / "System" / "config.txt") << "FPSLimit=60\r\n";
  return game.string();
}

// Percent of the demo's share: each repetition measures both, one after the
// other, under the same Xvfb.
void StartupMenuCpu(benchmark::State& state) {
  const std::string vnrun = (BuildFolder() / "src" / "vnrun").string();
  const std::string menu = MenuGame(), demo = DemoAt60();
  vnrun::test::TXvfb xvfb("1024x768x24");
  if (xvfb.Display.empty()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const std::vector<std::string> env = {"DISPLAY=" + xvfb.Display, "SDL_AUDIODRIVER=dummy"};
  double menuShare = 0, demoShare = 0;
  for (auto _ : state) {
    const TWaitCost m = MeasureWaiting({vnrun, menu}, env, kSettleSeconds, kWindowSeconds);
    const TWaitCost d = MeasureWaiting({vnrun, demo}, env, kSettleSeconds, kWindowSeconds);
    if (!m.Ok || !d.Ok) state.SkipWithError("vnrun ended early");
    menuShare = m.RunShare;
    demoShare = d.RunShare;
    state.SetIterationTime(2 * kWindowSeconds);
  }
  fs::remove_all(menu);
  fs::remove_all(demo);
  state.counters["menu_vs_demo"] = demoShare > 0 ? menuShare / demoShare : 0;
  const double reference = BusyShareThroughProc(0.2);
  state.counters["menu_core_pct"] = 100 * menuShare / reference;
  state.counters["demo_core_pct"] = 100 * demoShare / reference;
}
BENCHMARK(StartupMenuCpu)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Lowest)
    ->ComputeStatistics("max", Highest)
    ->Unit(benchmark::kSecond);

// One tick of the start-up menu's banner, in this process: the square moved
// by a 60 fps tick, drawn by the compositor, and the menu's picture brought
// up to date where it changed (state.range(0) 1), against the same tick
// copying the whole picture afresh into a new image (0), as the menu did
// before.
void BannerTick(benchmark::State& state) {
  const fs::path game = fs::temp_directory_path() / ("vnrun_bench_banner_" + std::to_string(::getpid()));
  fs::create_directories(game / "System" / "Startup");
  std::ofstream(game / "System" / "Startup" / "Startup.b", std::ios::binary) << MenuBanner();
  vnrun::SetGameFolder(game.string());
  vnrun::TStartupBanner banner;
  if (!banner.Load(vnrun::kStartupBannerName)) state.SkipWithError("no banner");
  const bool changed = state.range(0) == 1;
  vnrun::TFormImage image = vnrun::TStartupBanner::Empty();
  int64_t pixels = 0;
  for (auto _ : state) {
    if (!changed) image = {};
    const vnrun::TFormRect rect = banner.Tick(16, false, image);
    pixels += int64_t{rect.W} * rect.H;
    benchmark::DoNotOptimize(image.Pixels.data());
  }
  state.counters["changed_px_per_tick"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
  vnrun::ResetGameFileState();
  fs::remove_all(game);
}
BENCHMARK(BannerTick)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("changed")
    ->Repetitions(5)
    ->ComputeStatistics("min", Lowest)
    ->ComputeStatistics("max", Highest)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
