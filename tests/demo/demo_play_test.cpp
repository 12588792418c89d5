// The bundled demo played from its title to its ending by the vnrun
// executable, as a player would: headless with scripted clicks (both routes,
// one save and one load, the final variables, an empty error log and the
// composed frame at known moments), and in a real window under Xvfb.
//
// The pictures the frames are compared with live in tests/demo/data. After
// a deliberate change to the demo or to the drawing, run this test once with
// VNRUN_UPDATE_DEMO_SHOTS=1: it writes them again, and docs/demo.png too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/font_fixture.h"
#include "platform/audio_digest.h"
#include "support/child_process.h"
#include "support/pack_builder.h"
#include "support/xvfb.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so"; }

namespace {

namespace fs = std::filesystem;
using vnrun::test::TTempFolder;

const std::string kBuild = VNRUN_DEMO_BUILD_DIR;
const std::string kSource = VNRUN_SOURCE_TREE;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A copy of the built demo (the tests run in parallel and a game folder
// plays once at a time).
std::string CopyOfDemo(const TTempFolder& into) {
  fs::copy(kBuild + "/GameData", into / "GameData", fs::copy_options::recursive);
  return into.Path();
}

// A started vnrun with its standard output and error in files.
struct TVnrun : vnrun::test::TChildProcess {
  TVnrun(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder)
      : TChildProcess(kBuild + "/../src/vnrun", args, env, folder) {}
};

// ---- pictures ----

struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
};

bool ReadPpm(const std::string& path, TPicture& p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> p.Width >> p.Height >> maxValue) || magic != "P6" || maxValue != 255) return false;
  in.get();
  p.Rgb.resize(static_cast<size_t>(p.Width) * p.Height * 3);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(p.Rgb.data()), static_cast<std::streamsize>(p.Rgb.size())));
}

bool ReadPng(const std::string& path, TPicture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  p.Width = static_cast<int>(image.width);
  p.Height = static_cast<int>(image.height);
  p.Rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, p.Rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool WritePng(const std::string& path, const TPicture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.Width);
  image.height = static_cast<png_uint_32>(p.Height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, p.Rgb.data(), 0, nullptr) != 0;
}

// Text edges and JPEG blocks may come out a shade apart between libraries'
// builds; a real fault moves far more.
void ExpectSimilar(const TPicture& actual, const TPicture& expected, const std::string& what) {
  ASSERT_EQ(actual.Width, expected.Width) << what;
  ASSERT_EQ(actual.Height, expected.Height) << what;
  size_t differing = 0;
  for (size_t i = 0; i < actual.Rgb.size(); i += 3)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int{actual.Rgb[i + c]} - int{expected.Rgb[i + c]}) > 24) {
        ++differing;
        break;
      }
  EXPECT_LE(differing, actual.Rgb.size() / 3 / 500) << what << ": " << differing << " pixels differ";
}

// ---- playing ----

// Points on the 800 x 600 screen: the title's buttons, the choice's two
// buttons, and anywhere else for a click that turns a page.
constexpr const char* kStart = "400,248";
constexpr const char* kContinue = "400,318";
constexpr const char* kQuit = "400,388";
constexpr const char* kGoOut = "400,178";
constexpr const char* kStayIn = "400,248";
constexpr const char* kPage = "400,560";

std::string Clicks(const std::vector<const char*>& points) {
  std::string out;
  for (const char* p : points) out += std::string(out.empty() ? "" : ";") + p;
  return out;
}

struct TPlay {
  int Status = -1;
  std::string Error, Report, ErrorLog;
  std::map<std::string, std::string> Variables;
  std::vector<int> ClickFrames;  // the frame of each click, from click 1
  std::string Shots;
  bool ErrorLogExists = false;
  vnrun::TAudioDigest::TRecord Audio;  // 10 ms blocks from the start
};

TPlay PlayHeadless(const TTempFolder& game, const TTempFolder& work, const std::vector<const char*>& clicks,
                   const std::string& shotAt, int frames = 20000) {
  TPlay play;
  const std::string folder = CopyOfDemo(game);
  play.Shots = work / "shots";
  fs::create_directories(play.Shots);
  const std::string report = work / "report.txt";
  const std::string digest = work / "digest.txt";
  TVnrun run({"--headless", "--frame-ms", "16", "--frames", std::to_string(frames), folder},
             // Each click comes two seconds into its wait, when every page is
             // typed out and every move and fade has ended.
             {"VNRUN_TEST_CLICKS=" + Clicks(clicks), "VNRUN_TEST_SETTLE=120", "VNRUN_TEST_SHOTS=" + play.Shots,
              "VNRUN_TEST_SHOT_AT=" + shotAt, "VNRUN_TEST_REPORT=" + report, "VNRUN_TEST_AUDIO_DIGEST=" + digest,
              "VNRUN_TEST_VARIABLES=LastRoute,LoadCount,EndingsSeen,Resuming,TitleMusic",
              "FONTCONFIG_FILE=" + vnrun::testfont::PinnedFontConfig()},
             work.Path());
  play.Status = run.Wait(300);
  play.Error = run.Error();
  play.Report = ReadFile(report);
  std::istringstream lines(play.Report);
  for (std::string line; std::getline(lines, line);) {
    if (const size_t eq = line.find('='); eq != std::string::npos)
      play.Variables[line.substr(0, eq)] = line.substr(eq + 1);
    int click = 0, frame = 0;
    if (std::sscanf(line.c_str(), "click %d frame %d", &click, &frame) == 2) play.ClickFrames.push_back(frame);
  }
  vnrun::TAudioDigest::ReadFile(digest, play.Audio);
  play.ErrorLogExists = fs::exists(game / "ERRORLOG.txt");
  play.ErrorLog = ReadFile(game / "ERRORLOG.txt");
  return play;
}

void CompareShot(const TPlay& play, int click, const std::string& name, bool alsoForReadme = false) {
  TPicture actual;
  ASSERT_TRUE(ReadPpm(play.Shots + "/click-" + std::to_string(click) + ".ppm", actual)) << name;
  const std::string expectedPath = kSource + "/tests/demo/data/" + name + ".png";
  if (std::getenv("VNRUN_UPDATE_DEMO_SHOTS")) {
    ASSERT_TRUE(WritePng(expectedPath, actual)) << expectedPath;
    if (alsoForReadme) {
      ASSERT_TRUE(WritePng(kSource + "/docs/demo.png", actual));
    }
    return;
  }
  TPicture expected;
  ASSERT_TRUE(ReadPng(expectedPath, expected))
      << expectedPath << " is missing: run the test once with VNRUN_UPDATE_DEMO_SHOTS=1 and look at it";
  ExpectSimilar(actual, expected, name);
}

// ---- listening ----

// The digest's 10 ms blocks from..to (seconds of the virtual clock: 16 ms a
// frame).
std::vector<float> Blocks(const TPlay& play, double from, double to) {
  const auto at = [&](double seconds) {
    return std::min(play.Audio.Blocks.size(), static_cast<size_t>(std::max(seconds, 0.0) * 100));
  };
  return {play.Audio.Blocks.begin() + static_cast<std::ptrdiff_t>(at(from)),
          play.Audio.Blocks.begin() + static_cast<std::ptrdiff_t>(at(to))};
}
double SecondsOfFrame(int frame) { return frame * 0.016; }

// The title music (10 ms blocks between about 500 and 2000 RMS) is heard,
// without a gap, from 1.5 s (the title is up and the stream's first half
// played) until the first click.
void ExpectTitleMusic(const TPlay& play) {
  ASSERT_FALSE(play.ClickFrames.empty()) << play.Report;
  const std::vector<float> title = Blocks(play, 1.5, SecondsOfFrame(play.ClickFrames[0]));
  ASSERT_GE(title.size(), 100u);
  const auto isQuiet = [](float b) { return b <= 300; };
  const auto quiet = std::find_if(title.begin(), title.end(), isQuiet);
  EXPECT_TRUE(quiet == title.end()) << std::count_if(title.begin(), title.end(), isQuiet) << " of " << title.size()
                                    << " blocks are quiet, the first at "
                                    << 1.5 + static_cast<double>(quiet - title.begin()) / 100 << " s";
}

// A button's chime (an effect over the music) lifts the level well above the
// music's loudest block of the second before the click, for at least a
// tenth of the half second after it.
void ExpectChimeAfterClick(const TPlay& play, int click) {
  ASSERT_GE(play.ClickFrames.size(), static_cast<size_t>(click)) << play.Report;
  const double at = SecondsOfFrame(play.ClickFrames[static_cast<size_t>(click - 1)]);
  const std::vector<float> before = Blocks(play, at - 1, at), after = Blocks(play, at, at + 0.5);
  ASSERT_FALSE(before.empty() || after.empty());
  const float music = *std::max_element(before.begin(), before.end());
  EXPECT_GT(music, 300) << "click " << click << ": the music is not heard";
  const auto lifted = std::count_if(after.begin(), after.end(), [&](float b) { return b > music * 1.3f; });
  EXPECT_GE(lifted, 10) << "click " << click << ": no chime over music of " << music;
}

class DemoPlay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vnrun::testfont::PinFonts()); }
};

TEST_F(DemoPlay, GoesOutSavesLoadsAndEndsTwice) {
  TTempFolder game, work;
  const TPlay play = PlayHeadless(game, work,
                                  {kStart,                       // 1 title
                                   kPage, kPage, kPage, kPage,   // 2-5 the room; the save
                                   kGoOut, kPage,                // 6-7 the choice, outside
                                   kPage,                        // 8 the ending
                                   kContinue,                    // 9 the title: load
                                   kPage, kGoOut, kPage, kPage,  // 10-13 welcome back, outside, ending
                                   kQuit},                       // 14
                                  "1,3,6,7");
  EXPECT_EQ(play.Status, 0) << play.Error;
  EXPECT_NE(play.Report.find("clicks 14 of 14"), std::string::npos) << play.Report;
  EXPECT_FALSE(play.ErrorLogExists && !play.ErrorLog.empty()) << play.ErrorLog;
  EXPECT_EQ(play.Variables.at("LastRoute"), "1") << play.Report;
  EXPECT_EQ(play.Variables.at("LoadCount"), "1") << play.Report;
  EXPECT_EQ(play.Variables.at("EndingsSeen"), "2") << play.Report;
  EXPECT_EQ(play.Variables.at("Resuming"), "0") << play.Report;
  EXPECT_EQ(play.Variables.at("TitleMusic"), "2") << play.Report;  // looping
  // The click after the load answers the welcome-back page of the story.
  const size_t welcome = play.Report.find("click 10 ");
  ASSERT_NE(welcome, std::string::npos) << play.Report;
  const std::string line = play.Report.substr(welcome, play.Report.find('\n', welcome) - welcome);
  EXPECT_NE(line.find(" story.s "), std::string::npos) << play.Report;
  // The music from the title on; the chime of the title's button and of
  // the choice.
  ExpectTitleMusic(play);
  ExpectChimeAfterClick(play, 1);
  ExpectChimeAfterClick(play, 6);
  CompareShot(play, 1, "title");
  CompareShot(play, 3, "room", true);
  CompareShot(play, 6, "choice");
  CompareShot(play, 7, "outside");
}

TEST_F(DemoPlay, StaysInAndEnds) {
  TTempFolder game, work;
  const TPlay play = PlayHeadless(game, work,
                                  {kStart, kPage, kPage, kPage, kPage,  // 1-5
                                   kStayIn, kPage, kPage,               // 6-8 the choice, inside
                                   kPage,                               // 9 the ending
                                   kQuit},                              // 10
                                  "8");
  EXPECT_EQ(play.Status, 0) << play.Error;
  EXPECT_NE(play.Report.find("clicks 10 of 10"), std::string::npos) << play.Report;
  EXPECT_FALSE(play.ErrorLogExists && !play.ErrorLog.empty()) << play.ErrorLog;
  EXPECT_EQ(play.Variables.at("LastRoute"), "2") << play.Report;
  EXPECT_EQ(play.Variables.at("LoadCount"), "0") << play.Report;
  EXPECT_EQ(play.Variables.at("EndingsSeen"), "1") << play.Report;
  CompareShot(play, 8, "inside");
}

// The virtual clock makes a run repeatable: two runs of 2000 frames through
// the story and back to the title show the same frames at every click and
// at the end, end with the same variables and mix the same audio.
TEST_F(DemoPlay, TwoRunsOnTheVirtualClockAreTheSame) {
  const std::vector<const char*> clicks = {kStart, kPage, kPage, kPage, kPage, kGoOut, kPage, kPage};
  TTempFolder game1, work1, game2, work2;
  const TPlay a = PlayHeadless(game1, work1, clicks, "1,2,3,4,5,6,7,8", 2000);
  const TPlay b = PlayHeadless(game2, work2, clicks, "1,2,3,4,5,6,7,8", 2000);
  ASSERT_EQ(a.Status, 0) << a.Error;
  ASSERT_EQ(b.Status, 0) << b.Error;
  EXPECT_NE(a.Error.find("vnrun: 2000 frame(s)"), std::string::npos) << a.Error;
  EXPECT_EQ(a.ClickFrames.size(), clicks.size()) << a.Report;
  EXPECT_EQ(a.Report, b.Report);  // the click frames and the variables
  EXPECT_EQ(a.Variables.at("EndingsSeen"), "1") << a.Report;
  for (const std::string shot :
       {"click-1", "click-2", "click-3", "click-4", "click-5", "click-6", "click-7", "click-8", "end"}) {
    const std::string one = ReadFile(a.Shots + "/" + shot + ".ppm");
    EXPECT_FALSE(one.empty()) << shot;
    EXPECT_TRUE(one == ReadFile(b.Shots + "/" + shot + ".ppm")) << shot << " differs";
  }
  EXPECT_EQ(a.Audio.Frames, 2000u * 16 * 441 / 10);
  EXPECT_EQ(a.Audio.Frames, b.Audio.Frames);
  EXPECT_EQ(a.Audio.Hash, b.Audio.Hash);
  EXPECT_TRUE(a.Audio.Blocks == b.Audio.Blocks);
  // Not silence that matches silence: the title music was heard.
  ExpectTitleMusic(a);
}

// The real window, with the clicks pushed into SDL's queue: the game gets
// from the title through the first scene to the first choice.
TEST_F(DemoPlay, AWindowUnderXvfbReachesTheFirstChoice) {
  vnrun::test::TXvfb xvfb;
  if (xvfb.Display.empty()) GTEST_SKIP() << "no Xvfb";
  TTempFolder game, work;
  const std::string report = work / "report.txt";
  TVnrun run(
      {"--frames", "100000", CopyOfDemo(game)},
      {"DISPLAY=" + xvfb.Display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
       "VNRUN_TEST_CLICKS=" + Clicks({kStart, kPage, kPage, kPage, kPage, kGoOut}), "VNRUN_TEST_REPORT=" + report},
      work.Path());
  bool reached = false;
  for (int i = 0; i < 60 * 10 && !reached; ++i) {
    reached = ReadFile(report).find("click 6 ") != std::string::npos;
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(reached) << ReadFile(report) << run.Error();
  // The sixth wait is the choice's button wait in the story file.
  const std::string text = ReadFile(report);
  const size_t at = text.find("click 6 ");
  if (at != std::string::npos) {
    EXPECT_NE(text.find("wait 9 story.s", at), std::string::npos) << text;
  }
  kill(run.Pid, SIGTERM);
  EXPECT_EQ(run.Wait(30), 0) << run.Error();
  EXPECT_FALSE(fs::exists(game / "ERRORLOG.txt") && !ReadFile(game / "ERRORLOG.txt").empty());
}

// The root mean square of each 100 ms of 44100 Hz 16-bit stereo samples.
std::vector<double> LevelsOf(const std::string& pcm) {
  constexpr size_t kBlock = 4410 * 4;
  std::vector<double> levels;
  for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
    double sum = 0;
    for (size_t i = at; i < at + kBlock; i += 2) {
      const auto v = static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | (static_cast<uint8_t>(pcm[i + 1]) << 8));
      sum += static_cast<double>(v) * v;
    }
    levels.push_back(std::sqrt(sum / (kBlock / 2)));
  }
  return levels;
}

// The real window with SDL writing its sound output to a file: the title's
// music is in it, at the level it was made at (its 100 ms blocks measure
// about 1000 to 1500), neither silent nor noise.
TEST_F(DemoPlay, TheRealWindowPlaysTheTitleMusic) {
  vnrun::test::TXvfb xvfb;
  if (xvfb.Display.empty()) GTEST_SKIP() << "no Xvfb";
  TTempFolder game, work;
  const std::string sound = work / "sound.raw";
  TVnrun run(
      {"--frames", "100000", CopyOfDemo(game)},
      {"DISPLAY=" + xvfb.Display, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound, "ASAN_OPTIONS=detect_leaks=0"},
      work.Path());
  // Six seconds of output: the title, the stream buffer's first (silent)
  // half, then the music. The driver writes at the pace of real time.
  constexpr size_t kWanted = 6 * 44100 * 4;
  for (int i = 0; i < 60 * 10 && (!fs::exists(sound) || fs::file_size(sound) < kWanted); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(run.Pid, SIGTERM);
  EXPECT_EQ(run.Wait(30), 0) << run.Error();
  const std::vector<double> levels = LevelsOf(ReadFile(sound));
  ASSERT_GE(levels.size(), kWanted / (4410 * 4)) << run.Error();
  int music = 0;
  double loudest = 0;
  for (double level : levels) {
    music += level > 300 && level < 6000;
    loudest = std::max(loudest, level);
  }
  EXPECT_GE(music, 25) << "blocks of 100 ms with music, of " << levels.size();
  EXPECT_LT(loudest, 6000);
}

}  // namespace
