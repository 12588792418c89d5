// The shell as a player meets it: the time from the start of `vnrun
// --headless` to its first presented frame of the demo (against starting a
// trivial process the same way, and against reading the demo's pack files
// in this process), and the processor share of the frame loop while the
// game waits for a click at 60 frames per second (against a reference loop
// that keeps one core busy for the same time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/pack_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

struct TRunResult {
  double Wall = 0;  // seconds
  double Cpu = 0;   // seconds of user and system time
  int Status = -1;
};

TRunResult Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TRunResult r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  r.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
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

}  // namespace

BENCHMARK_MAIN();
