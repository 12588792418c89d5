#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "foundation/easing.h"
#include "foundation/random_table.h"
#include "graphics/abmp_fixture.h"
#include "graphics/animation_sound.h"
#include "graphics/cell_draw.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun {
namespace {

using test::TBFile;
using test::TBFrame;
using testanim::AnimationTest;
using testanim::Frame;

// Records what the animation asks of the sound layer.
class TRecordingSound : public TAnimationSoundPort {
 public:
  bool HasEffectChannel(int channel) override { return channel >= 0 && channel < 8; }
  void PlayEffect(const TAnimationSoundPlay& p) override {
    Log.push_back("play " + std::to_string(p.Channel) + " " + p.Name + " v" + std::to_string(p.Volume) +
                  (p.Loop ? " loop" : "") + " g" + std::to_string(p.Group));
  }
  void StopEffect(int channel) override { Log.push_back("stop " + std::to_string(channel)); }
  double StreamLevel(int channel) override { return channel == LipChannel ? Level : 0; }
  std::vector<std::string> Log;
  int LipChannel = 0;
  double Level = 0;
};

TBFile Layers(std::vector<std::vector<TBFrame>> layers, int motions = 1) {
  TBFile file;
  file.motions.resize(static_cast<size_t>(motions));
  for (auto& m : file.motions) {
    for (auto& frames : layers) {
      m.layers.emplace_back();
      m.layers.back().frames = frames;
    }
  }
  return file;
}

TBFrame Cmd(int32_t t, uint8_t command, std::array<uint8_t, 4> args = {}) {
  TBFrame f = Frame(t);
  f.command = command;
  f.args = args;
  return f;
}

// A queue whose commands name their images by size, not by address: images
// differ by address between animations of their own.
std::vector<TCellCommand> ImagesBySize(std::vector<TCellCommand> queue) {
  auto size = [](const TARGB8888* image) {
    return image ? reinterpret_cast<const TARGB8888*>(
                       static_cast<intptr_t>(image->GetWidth() * 1000 + 1 + image->GetHeight()))
                 : nullptr;
  };
  for (TCellCommand& c : queue) {
    c.Image = size(c.Image);
    c.Image2 = size(c.Image2);
    c.Serial1 = c.Serial2 = 0;
  }
  return queue;
}

TEST_F(AnimationTest, ElapsedTimeIsSteppedIn50MsSteps) {
  // A wait of 20 ms set on entering frame 0 only shows when the first 50 ms
  // step runs before the rest: 50, then 50 - 20, then 30.
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{Cmd(0, 10, {2}), Frame(1000)}}))));
  a.Advance(130, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(a.LayerTime(0), 110);
  a.Advance(10000, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(a.LayerTime(0), 1000);  // held at the last frame
  EXPECT_TRUE(a.AllLayersEnded());
}

TEST_F(AnimationTest, JumpsLoopAndCarryTheOvershoot) {
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{Frame(0), Cmd(100, 1, {0})}, {Frame(0), Cmd(100, 1, {1})}}))));
  a.SetLayerTime(-1, 90);
  a.Advance(40, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(a.LayerTime(0), 30);   // loops with 30 ms over
  EXPECT_FLOAT_EQ(a.LayerTime(1), 100);  // a jump to itself holds exactly
  EXPECT_FALSE(a.AllLayersEnded());
}

TEST_F(AnimationTest, FrameCommandsAct) {
  struct TCase {
    const char* name;
    TBFrame command;  // on frame 1 (at 100 ms) of layer 0
    std::function<void(TAnimationBMP&)> check;
  };
  const TCase cases[] = {
      {"wait s", Cmd(100, 6, {2}), [](TAnimationBMP& a) { EXPECT_FLOAT_EQ(a.LayerWait(0), 2000); }},
      {"wait 10ms", Cmd(100, 10, {7}), [](TAnimationBMP& a) { EXPECT_FLOAT_EQ(a.LayerWait(0), 70); }},
      {"random wait s", Cmd(100, 3, {3}),
       [](TAnimationBMP& a) {
         RandomTableSetIndex(0);
         EXPECT_FLOAT_EQ(a.LayerWait(0), static_cast<float>(TableRandom(3000)));
       }},
      {"random wait 10ms", Cmd(100, 9, {3}),
       [](TAnimationBMP& a) {
         RandomTableSetIndex(0);
         EXPECT_FLOAT_EQ(a.LayerWait(0), static_cast<float>(TableRandom(30)));
       }},
      {"end all", Cmd(100, 7),
       [](TAnimationBMP& a) {
         EXPECT_FLOAT_EQ(a.LayerTime(0), 500);
         EXPECT_FLOAT_EQ(a.LayerTime(1), 800);
       }},
      {"all clocks to seconds", Cmd(100, 12, {0}),
       [](TAnimationBMP& a) {
         EXPECT_FLOAT_EQ(a.LayerTime(0), 10);
         EXPECT_FLOAT_EQ(a.LayerTime(1), 10);
       }},
      {"all clocks to this one", Cmd(100, 13),
       [](TAnimationBMP& a) { EXPECT_FLOAT_EQ(a.LayerTime(1), a.LayerTime(0)); }},
      {"motion", Cmd(100, 5, {1}),
       [](TAnimationBMP& a) {
         EXPECT_EQ(a.GetMotionIndex(), 1);
         EXPECT_FLOAT_EQ(a.LayerTime(0), 10);  // the overshoot is kept
         EXPECT_FLOAT_EQ(a.LayerWait(1), 0);   // layer 1 was not processed
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionDataManager().Clear();
    TBFrame last = Frame(500);
    TBFile file = Layers({{Frame(0), c.command, last}, {Frame(0), Cmd(100, 6, {5}), Frame(800)}}, 2);
    file.motions[1].layers[1].frames[1].command = 0;
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file)));
    a.SetLayerTime(-1, 60);
    a.SyncFrames();
    RandomTableSetIndex(0);
    a.Advance(50, false, 0, 0, 0);  // both layers reach frame 1 with 10 ms over
    c.check(a);
  }
}

TEST_F(AnimationTest, EnteringCommandsRunOncePerEntry) {
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{Cmd(0, 10, {1}), Frame(1000)}}))));
  a.Advance(20, false, 0, 0, 0);  // entered: waits 10 ms
  EXPECT_FLOAT_EQ(a.LayerTime(0), 20);
  a.Advance(20, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(a.LayerTime(0), 30);
  a.Advance(20, false, 0, 0, 0);  // no second wait on the same frame
  EXPECT_FLOAT_EQ(a.LayerTime(0), 50);
  a.SetMotion(0);  // a restart enters again
  a.Advance(20, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(a.LayerWait(0), 10);
}

// The clocks and waits of every layer after each advance.
struct TClocks {
  std::vector<float> Clocks, Waits;
  bool operator==(const TClocks&) const = default;
};
void PrintTo(const TClocks& c, std::ostream* os) {
  *os << "clocks";
  for (float v : c.Clocks) *os << ' ' << v;
  *os << " waits";
  for (float v : c.Waits) *os << ' ' << v;
}
TClocks ClocksOf(const TAnimationBMP& a, int layers) {
  TClocks c;
  for (int l = 0; l < layers; ++l) {
    c.Clocks.push_back(a.LayerTime(l));
    c.Waits.push_back(a.LayerWait(l));
  }
  return c;
}

TEST_F(AnimationTest, CommandsOnEveryLayerFollowTheWholeStepsClocks) {
  // Layer 1 runs the command 30 ms into frame 1 at the second step. Layers 0
  // and 3 wait 100 ms from their first frame, layer 2 has no frames and
  // layer 4 moves freely: every layer has moved its clock (or its wait) for
  // the step before a command that reaches the other layers acts.
  struct TCase {
    const char* name;
    TBFrame command;
    TClocks expected;
    int motion;
  };
  const TCase cases[] = {
      {"end all", Cmd(100, 7), {{500, 300, 30, 800, 800}, {50, 0, 0, 50, 0}}, 0},
      {"all clocks to seconds", Cmd(100, 12, {0}), {{30, 30, 30, 30, 30}, {50, 0, 0, 50, 0}}, 0},
      {"all clocks to this one", Cmd(100, 13), {{130, 130, 130, 130, 130}, {50, 0, 0, 50, 0}}, 0},
      {"motion", Cmd(100, 5, {1}), {{30, 30, 30, 30, 30}, {0, 0, 0, 0, 0}}, 1},
      {"wait of its own", Cmd(100, 6, {1}), {{80, 130, 30, 80, 130}, {50, 1000, 0, 50, 0}}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionDataManager().Clear();
    const TBFile file = Layers({{Cmd(0, 10, {10}), Frame(500)},
                                {Frame(0), c.command, Frame(300)},
                                {},
                                {Cmd(0, 10, {10}), Frame(800)},
                                {Frame(0), Frame(800)}},
                               2);
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file)));
    a.SetLayerTime(-1, 30);
    a.Advance(50, false, 0, 0, 0);
    EXPECT_EQ(ClocksOf(a, 5), (TClocks{{80, 80, 30, 80, 80}, {100, 0, 0, 100, 0}}));
    a.Advance(50, false, 0, 0, 0);
    EXPECT_EQ(ClocksOf(a, 5), c.expected);
    EXPECT_EQ(a.GetMotionIndex(), c.motion);
  }
}

TEST_F(AnimationTest, AnAdvanceStopsWhereEveryLayerHasEnded) {
  // Command 7 on layer 1 ends layer 0 after its own command has run: the
  // step ends every layer and the advance takes no third step, where layer
  // 0's last frame would loop it back.
  TAnimationBMP a;
  ASSERT_TRUE(Load(
      a, test::WriteABMP(Layers(
             {{Frame(0), Cmd(400, 1, {0})}, {Frame(0), Cmd(100, 7), Frame(300)}, {Cmd(0, 6, {1}), Frame(1000)}}))));
  a.Advance(150, false, 0, 0, 0);
  EXPECT_EQ(ClocksOf(a, 3), (TClocks{{400, 300, 1000}, {0, 0, 950}}));
  EXPECT_TRUE(a.AllLayersEnded());
  a.Advance(50, false, 0, 0, 0);  // layer 0 loops; the ended layer 2 keeps its wait
  EXPECT_EQ(ClocksOf(a, 3), (TClocks{{0, 300, 1000}, {0, 0, 950}}));
  EXPECT_FALSE(a.AllLayersEnded());

  // A new motion whose layers have all ended ends the advance too: another
  // step would enter motion 1's command 12 and clamp the clocks to 0.
  MotionDataManager().Clear();
  TBFile file = Layers({{Frame(0), Cmd(100, 5, {1}), Frame(300)}, {Cmd(0, 10, {10}), Frame(500)}}, 2);
  file.motions[1].layers[0].frames = {Frame(0)};
  file.motions[1].layers[1].frames = {Cmd(0, 12, {1})};
  TAnimationBMP b;
  ASSERT_TRUE(Load(b, test::WriteABMP(file)));
  b.SetLayerTime(-1, 30);
  b.Advance(50, false, 0, 0, 0);
  b.Advance(100, false, 0, 0, 0);
  EXPECT_EQ(b.GetMotionIndex(), 1);
  EXPECT_EQ(ClocksOf(b, 3), (TClocks{{30, 30, 30}, {0, 0, 0}}));
  EXPECT_TRUE(b.AllLayersEnded());
}

TEST_F(AnimationTest, JumpsBackEnterTheirFrameAgainAndEndedLayersKeepTheirWaits) {
  // Layer 1 waits 50 ms each time it enters frame 1 and jumps back to it from
  // frame 2; layer 2 stands past its end with a wait, which it keeps; layer 0
  // has no frames.
  TAnimationBMP a;
  ASSERT_TRUE(
      Load(a, test::WriteABMP(Layers({{}, {Frame(0), Cmd(100, 10, {5}), Cmd(300, 1, {1})}, {Frame(0), Frame(200)}}))));
  a.SetLayerTime(0, 20);
  a.SetLayerTime(1, 280);
  a.SetLayerTime(2, 350);
  a.SetLayerWait(2, 70);
  const TClocks expected[] = {
      {{20, 130, 200}, {0, 0, 70}},  {{20, 180, 200}, {0, 50, 70}}, {{20, 180, 200}, {0, 0, 70}},
      {{20, 230, 200}, {0, 0, 70}},  {{20, 280, 200}, {0, 0, 70}},  {{20, 130, 200}, {0, 0, 70}},
      {{20, 180, 200}, {0, 50, 70}},
  };
  for (const TClocks& e : expected) {
    a.Advance(50, false, 0, 0, 0);
    EXPECT_EQ(ClocksOf(a, 3), e);
  }
}

// The step as its three passes over the layers, written out plainly: every
// clock moves, every layer runs its frame's command, every clock is held at
// its last frame.
class TStepModel {
 public:
  explicit TStepModel(const TAnimationBMP& a) : data_(a.Data()), motion_(a.GetMotionIndex()) {
    for (int l = 0; l < TAnimationBMP::kMaxLayers; ++l) {
      clocks_[l] = a.LayerTime(l);
      waits_[l] = a.LayerWait(l);
    }
    frames_.fill(-1);
  }
  void Advance(float ms) {
    double remaining = ms;
    for (int steps = 0; remaining > 0 && steps < TAnimationBMP::kMaxStepsPerAdvance; ++steps) {
      const bool ended = Step(static_cast<float>(std::min(remaining, 50.0)));
      remaining -= 50;
      if (ended) break;
    }
  }
  TClocks Clocks(int layers) const {
    TClocks c;
    c.Clocks.assign(clocks_.begin(), clocks_.begin() + layers);
    c.Waits.assign(waits_.begin(), waits_.begin() + layers);
    return c;
  }
  int Motion() const { return motion_; }

 private:
  const std::vector<std::unique_ptr<TABMPLayer10>>& Layers() const { return data_.Motions[motion_]->Layers; }
  bool Ended() const {
    for (size_t l = 0; l < Layers().size(); ++l) {
      const auto& frames = Layers()[l]->Frames;
      if (!frames.empty() && clocks_[l] < static_cast<float>(frames.back().Time)) return false;
    }
    return true;
  }
  bool Step(float dt) {
    const auto& layers = Layers();
    for (size_t l = 0; l < layers.size(); ++l) {
      const auto& frames = layers[l]->Frames;
      if (frames.empty() || clocks_[l] >= static_cast<float>(frames.back().Time)) continue;
      if (waits_[l] - dt <= 0) {
        clocks_[l] += dt - waits_[l];
        waits_[l] = 0;
      } else {
        waits_[l] -= dt;
      }
    }
    for (size_t l = 0; l < layers.size(); ++l) {
      const auto& frames = layers[l]->Frames;
      const int f = FrameIn(frames, clocks_[l]);
      const int was = frames_[l];
      frames_[l] = f;
      if (f >= 0) {
        const TABMPKeyFrame& k = frames[static_cast<size_t>(f)];
        const float over = clocks_[l] - static_cast<float>(k.Time);
        const bool entered = motion_ != synced_ || f != was;
        const int a = k.Args[0];
        const auto count = static_cast<int>(frames.size());
        if (k.Command == 1 && a < count)
          clocks_[l] = a == f ? static_cast<float>(k.Time) : static_cast<float>(frames[a].Time) + over;
        if (k.Command == 7)
          for (size_t j = 0; j < layers.size(); ++j)
            if (!layers[j]->Frames.empty()) clocks_[j] = static_cast<float>(layers[j]->Frames.back().Time);
        if (entered && k.Command == 3) waits_[l] = static_cast<float>(TableRandom(a * 1000));
        if (entered && k.Command == 6) waits_[l] = static_cast<float>(a * 1000);
        if (entered && k.Command == 9) waits_[l] = static_cast<float>(TableRandom(a * 10));
        if (entered && k.Command == 10) waits_[l] = static_cast<float>(a * 10);
        if (entered && k.Command == 12) clocks_.fill(static_cast<float>(a * 1000) + over);
        if (entered && k.Command == 13) clocks_.fill(clocks_[l]);
        if (entered && k.Command == 5 && a < static_cast<int>(data_.Motions.size())) {
          motion_ = a;
          synced_ = -1;
          clocks_.fill(over);
          waits_.fill(0);
          return Ended();
        }
      }
    }
    for (size_t l = 0; l < layers.size(); ++l) {
      const auto& frames = layers[l]->Frames;
      if (!frames.empty()) clocks_[l] = std::min(clocks_[l], static_cast<float>(frames.back().Time));
    }
    synced_ = motion_;
    return Ended();
  }

  const TABMPData10& data_;
  std::array<float, TAnimationBMP::kMaxLayers> clocks_{}, waits_{};
  std::array<int, TAnimationBMP::kMaxLayers> frames_{};
  int motion_ = 0, synced_ = -1;
};

TEST_F(AnimationTest, StepsMoveClocksAndRunCommandsAsThreePassesWould) {
  // Random files of two motions: waits, jumps forwards and back, commands
  // that reach every layer or the other motion, layers without frames,
  // frames out of order, clocks before the first frame and past the last.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const uint8_t commands[] = {0, 0, 0, 0, 1, 1, 3, 5, 6, 7, 9, 10, 12, 13};
  const float elapsed[] = {0, 7, 16.667f, 50, 130, 400};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    MotionDataManager().Clear();
    TBFile file;
    file.motions.resize(2);
    const int layers = 1 + pick(6);
    for (auto& motion : file.motions) {
      for (int l = 0; l < layers; ++l) {
        motion.layers.emplace_back();
        int32_t t = pick(3) == 0 ? pick(100) : 0;
        for (int k = pick(6); k > 0; --k) {
          TBFrame f = Cmd(t, commands[pick(std::size(commands))], {static_cast<uint8_t>(pick(5))});
          if (f.command == 5) f.args[0] = static_cast<uint8_t>(pick(3));
          motion.layers.back().frames.push_back(f);
          t += pick(8) == 0 ? -pick(100) : pick(200);
        }
      }
    }
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file)));
    for (int l = 0; l < layers; ++l) {
      a.SetLayerTime(l, static_cast<float>(pick(700) - 100));
      if (pick(3) == 0) a.SetLayerWait(l, static_cast<float>(pick(300)));
    }
    TStepModel model(a);
    for (int i = 0; i < 30; ++i) {
      const float ms = elapsed[pick(std::size(elapsed))];
      const int32_t index = RandomTableIndex();
      a.Advance(ms, false, 0, 0, 0);
      const int32_t drawn = RandomTableIndex();
      RandomTableSetIndex(index);
      model.Advance(ms);
      ASSERT_EQ(RandomTableIndex(), drawn) << "advance " << i;
      ASSERT_EQ(a.GetMotionIndex(), model.Motion()) << "advance " << i;
      ASSERT_EQ(ClocksOf(a, layers), model.Clocks(layers)) << "advance " << i;
    }
  }
}

TEST_F(AnimationTest, StepsAtTheEdgesOfFloatClocksMoveAsThreePassesWould) {
  // Frame times that floats cannot hold (past 2^24 and near 2e9), half-ms
  // edges, clocks on either side of each, waits of +0, -0 and below zero,
  // and frames that loop to themselves or back.
  const std::vector<std::vector<TBFrame>> layers = {{Frame(0), Frame(100), Frame(16777217)},
                                                    {Frame(0), Frame(16777217), Frame(16777219)},
                                                    {Frame(-300), Frame(0), Frame(2000000000), Frame(2100000000)},
                                                    {Frame(0), Cmd(100, 1, {1})},
                                                    {Frame(0), Frame(100), Cmd(200, 1, {0})},
                                                    {Frame(5)},
                                                    {}};
  const float clocks[] = {-0.0f,       0.0f,        99.49999f,     99.5f, 100.0f, 199.5f, 16777216.0f,
                          16777218.0f, 16777220.0f, 1999999872.0f, 2e9f,  2.1e9f, -3e9f};
  const float waits[] = {0.0f, -0.0f, -5.0f, 0.5f, 60.0f};
  const float elapsed[] = {0.0f, 0.5f, 1.0f, 16.667f, 50.0f, 400.0f};
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers(layers))));
  const int n = static_cast<int>(layers.size());
  auto bits = [](const TClocks& c) {
    std::vector<uint32_t> out;
    for (const auto* v : {&c.Clocks, &c.Waits})
      for (const float f : *v) out.push_back(std::bit_cast<uint32_t>(f));
    return out;
  };
  int round = 0;
  for (const float clock : clocks)
    for (const float wait : waits)
      for (const float ms : elapsed) {
        SCOPED_TRACE(testing::Message() << "clock " << clock << " wait " << wait << " ms " << ms);
        for (int l = 0; l < n; ++l) {
          // Each layer starts elsewhere in the table, so layers meet
          // different clocks in one step.
          a.SetLayerTime(l, clocks[(static_cast<size_t>(round) + static_cast<size_t>(l)) % std::size(clocks)]);
          a.SetLayerWait(l, (l + round) % 2 ? wait : 0.0f);
        }
        a.SetLayerTime(round % n, clock);
        ++round;
        TStepModel model(a);
        for (int i = 0; i < 3; ++i) {
          a.Advance(ms, false, 0, 0, 0);
          model.Advance(ms);
          ASSERT_EQ(bits(ClocksOf(a, n)), bits(model.Clocks(n))) << "advance " << i;
        }
      }
}

TEST_F(AnimationTest, SoundsAndLipSyncReachTheSoundLayerInOrder) {
  TRecordingSound sound;
  TBFile file = Layers(
      {{Cmd(0, 8, {0, 128, 1, 2}), Cmd(100, 8, {1, 0, 0, 0}), Cmd(200, 11, {2}), Cmd(300, 8, {0, 0, 0, 9}), Frame(400)},
       {Frame(0), Cmd(100, 4, {0, 0})}});
  file.sounds.push_back({"se", "", 0, "RIFFdata"});
  file.sounds.push_back({"bgm", "", 1, "OggSdata"});
  TAnimationBMP a(0, &sound);
  ASSERT_TRUE(Load(a, test::WriteABMP(file), "door.b"));
  a.EffectChannelBase = 1;
  a.Volume = 128;
  a.LipSyncChannel = 3;
  a.LipSyncGain = 2;
  sound.LipChannel = 3;
  sound.Level = 0.1;  // 0.1 * 2 * 255 = 51 > 32: the lip layer jumps back
  for (int i = 0; i < 8; ++i) a.Advance(50, false, 0, 0, 0);
  EXPECT_EQ(a.LipSyncLevel(), 51);
  EXPECT_LT(a.LayerTime(1), 100);
  const std::vector<std::string> expected = {"play 3 doorse v64 loop g2", "play 1 doorbgm v128 g2", "stop 3"};
  EXPECT_EQ(sound.Log, expected);  // channel 10 does not exist
  // Without a sound layer the commands are silent.
  TAnimationBMP quiet;
  ASSERT_TRUE(Load(quiet, test::WriteABMP(file), "door.b"));
  quiet.Advance(400, false, 0, 0, 0);
  EXPECT_EQ(quiet.LipSyncLevel(), 0);
}

TEST_F(AnimationTest, CurvesInterpolateEachGroup) {
  // Positions 0, 100, 400 at 0, 100, 200 ms; the state at 50 ms.
  struct TCase {
    int curve;
    double x;
    double tolerance;
  };
  const TCase cases[] = {{0, 0, 0},          {1, 50, 1e-3},   {2, 56.25, 1e-3},    {3, 81.0535, 1e-3},
                         {4, 18.9465, 1e-3}, {5, 12.5, 1e-3}, {6, 81.0535, 10.01}, {7, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.curve);
    MotionDataManager().Clear();
    std::vector<TBFrame> frames(3);
    const int16_t xs[3] = {0, 100, 400};
    for (int i = 0; i < 3; ++i) {
      frames[i] = Frame(i * 100, 4);
      frames[i].curve = static_cast<uint8_t>(c.curve);
      frames[i].rect = {xs[i], 0, static_cast<int16_t>(100 + xs[i]), 100};
      frames[i].depth = xs[i];
      frames[i].rotation = static_cast<int16_t>(xs[i] * 36 / 10);
    }
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(Layers({frames}))));
    const TABMPDrawState st = a.LayerState(0, 50);
    EXPECT_NEAR(st.X, c.x, c.tolerance);
    // Scales, depth and angles take curve 6 without the jitter.
    const double plain = c.curve == 6 ? 81.0535 : c.x;
    if (c.curve != 0 && c.curve != 7) {
      EXPECT_NEAR(st.W, (100 + plain) / 100, 1e-3);
      EXPECT_NEAR(st.Depth, plain, 1e-3);
      EXPECT_NEAR(st.Rotation, plain / 100, 1e-3);
    }
  }
}

TEST_F(AnimationTest, ColoursAlphasTimesAndIndicesFollowTheirOwnCurves) {
  TBFrame f0 = Frame(0, 9), f1 = Frame(100, 9);
  f0.colourCurve = 1;
  f0.mul = 0x000000;
  f1.mul = 0xFFFFFF;
  f0.add = 0x102030;
  f1.add = 0x102030;
  f0.alpha = 0;
  f1.alpha = 255;
  f0.alpha2 = 100;
  f1.alpha2 = 200;
  f0.imageTime = 0;
  f1.imageTime = 1000;  // time curve 1 by default
  f0.indexCurve = 1;
  f0.image = 0;
  f1.image = 4;
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{f0, f1}}))));
  const TABMPDrawState st = a.LayerState(0, 50);
  EXPECT_EQ(st.MulColour, 0x808080u);
  EXPECT_EQ(st.AddColour, 0x102030u);
  EXPECT_EQ(st.Alpha, 128);
  EXPECT_EQ(st.Alpha2, 150);
  EXPECT_EQ(st.ImageTime, 500);
  EXPECT_EQ(st.Image1, 2);
  EXPECT_EQ(st.Kind, 9);
  // Colour curve 3 blends by the eased byte; curve 5 interpolates each byte.
  MotionDataManager().Clear();
  f0.colourCurve = 3;
  TAnimationBMP b;
  ASSERT_TRUE(Load(b, test::WriteABMP(Layers({{f0, f1}}))));
  EXPECT_EQ(b.LayerState(0, 50).MulColour, 0xCFCFCFu);  // 1 - 0.5^2.4 of 255 = 206.69
}

class DrawTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    Cell.SetScreenSize(640, 480);
  }
  // The commands queued by drawing the animation once.
  std::vector<TCellCommand> Queue(TAnimationBMP& a, float x = 0, float y = 0, float depth = 0, float scale = 1) {
    Cell.ClearCommands();
    a.DrawEx(Cell, x, y, depth, -1, 0xFFFFFF, 0, 255, scale, scale, 0, -1);
    return Cell.QueuedCommands();
  }
  TARGB8888CellDraw Cell;
};

TEST_F(DrawTest, EachKindQueuesItsCommand) {
  TBFrame solid = Frame(0, 1);
  solid.rect = {10, 20, 30, 40};
  solid.mul = 0x112233;
  solid.alpha = 200;
  TBFrame image = Frame(0, 2);
  image.rect = {50, 60, 0, 0};
  image.blend = 3;  // multiply
  image.depth = 7;
  image.imageTime = 33;
  TBFrame stretched = Frame(0, 3);
  stretched.src = {1, 1, 2, 2};
  stretched.rect = {0, 0, 40, 20};
  TBFrame scaled = Frame(0, 4);
  scaled.rect = {100, 100, 200, 50};
  scaled.anchor = 4;
  TBFrame fade = Frame(0, 9);
  fade.image2 = 1;
  fade.alpha2 = 77;
  TBFrame rule = Frame(0, 10);
  rule.image2 = 1;
  rule.alpha2 = 90;
  rule.rule2 = 5;
  TBFrame mask = Frame(0, 11);
  mask.image2 = 1;
  mask.alpha2 = 66;
  TBFrame hit = Frame(0, 6);
  hit.blend = 99;  // out of range: alpha
  TBFile file = Layers({{solid}, {image}, {stretched}, {scaled}, {fade}, {rule}, {mask}, {hit}});
  file.images.push_back({"a", "", 0, test::MakeTestBmp(8, 4, 0xFFFF0000u)});
  file.images.push_back({"b", "", 0, test::MakeTestBmp(8, 4, 0x80000000u)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  const auto q = Queue(a, 5, 0, 100);
  ASSERT_EQ(q.size(), 7u);
  // Solid rectangle: no image, the multiply colour fills it.
  EXPECT_EQ(q[0].Image, nullptr);
  EXPECT_EQ(q[0].MulColour, 0x112233u);
  EXPECT_EQ(q[0].Opacity, 200);
  EXPECT_EQ(q[0].Mode, 2);
  EXPECT_FLOAT_EQ(q[0].Quad.x[0], 15);
  EXPECT_FLOAT_EQ(q[0].Quad.x[2], 45);
  EXPECT_FLOAT_EQ(q[0].Quad.y[2], 60);
  EXPECT_EQ(q[0].Key >> 32, 100);
  // Image at its natural size, blend selection 3 = multiply (mode 4).
  EXPECT_EQ(q[1].Image, a.ImageBank().Entry(0)->GetImage());
  EXPECT_EQ(q[1].Mode, 4);
  EXPECT_EQ(q[1].Key >> 32, 107);
  EXPECT_EQ(q[1].Frame1, 33);
  EXPECT_FLOAT_EQ(q[1].Quad.x[1], 63);
  EXPECT_FLOAT_EQ(q[1].Quad.y[3], 64);
  EXPECT_FLOAT_EQ(q[1].Quad.u[1], 8);
  // Stretched: the source rectangle into the state's size.
  EXPECT_FLOAT_EQ(q[2].Quad.u[0], 1);
  EXPECT_FLOAT_EQ(q[2].Quad.u[1], 3);
  EXPECT_FLOAT_EQ(q[2].Quad.x[1], 45);
  // Scaled by 200 % x 50 % about its centre.
  EXPECT_FLOAT_EQ(q[3].Quad.x[0], 105 - 8);
  EXPECT_FLOAT_EQ(q[3].Quad.x[1], 105 + 8);
  EXPECT_FLOAT_EQ(q[3].Quad.y[0], 99);
  EXPECT_EQ(q[4].Kind, ckCrossfade);
  EXPECT_EQ(q[4].ParamA, 77);
  EXPECT_EQ(q[4].Image2, a.ImageBank().Entry(1)->GetImage());
  EXPECT_EQ(q[5].Kind, ckRuleMaskedImage);
  EXPECT_EQ(q[5].ParamA, 90);
  EXPECT_EQ(q[5].ParamB, 5);
  EXPECT_EQ(q[6].Kind, ckMaskedImage);
  EXPECT_EQ(q[6].ParamA, 66);
  // The draw's scale multiplies the layer geometry.
  const auto big = Queue(a, 0, 0, 0, 2);
  EXPECT_FLOAT_EQ(big[0].Quad.x[2], 80);
}

// Only kinds 1 to 4, 7 and 9 to 11 queue a command: a soft redraw (5), hit
// areas (6, 8) and kinds up to 255 queue nothing, whatever their image.
TEST_F(DrawTest, OtherKindsQueueNothing) {
  std::vector<std::vector<TBFrame>> layers;
  for (const uint8_t kind : {5, 6, 8, 12, 255, 2}) {
    TBFrame f = Frame(0, kind);
    f.rect = {10, 10, 20, 20};
    layers.push_back({f});
  }
  TBFile file = Layers(layers);
  file.images.push_back({"a", "", 0, test::MakeTestBmp(8, 4, 0xFFFF0000u)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  const auto q = Queue(a);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Image, a.ImageBank().Entry(0)->GetImage());
}

TEST_F(DrawTest, RotationsTurnTheRectangleAboutItsAnchor) {
  TBFrame f = Frame(0, 1);
  f.rect = {100, 100, 20, 10};
  f.anchor = 4;
  f.rotation = 90;
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{f}}))));
  const auto q = Queue(a);
  ASSERT_EQ(q.size(), 1u);
  // The top-left corner (-10, -5) turns a quarter to (5, -10).
  EXPECT_FLOAT_EQ(q[0].Quad.x[0], 105);
  EXPECT_FLOAT_EQ(q[0].Quad.y[0], 90);
}

TEST_F(DrawTest, KeyLayersCombineWithTheLayersBelow) {
  TBFrame key = Frame(0, 0);
  key.rect = {10, 20, 0, 0};
  key.alpha = 128;
  key.depth = 5;
  TBFrame child = Frame(0, 1);
  child.rect = {1, 2, 10, 10};
  TBFile file = Layers({{key}, {child}, {child}, {child}});
  file.motions[0].layers[0].flag = 1;
  file.motions[0].layers[2].flag = 2;  // combined, then the key is popped
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  for (int pass = 0; pass < 2; ++pass) {  // the stack starts empty every pass
    const auto q = Queue(a);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].Opacity, 64);
    EXPECT_FLOAT_EQ(q[0].Quad.x[0], 11);
    EXPECT_FLOAT_EQ(q[0].Quad.y[0], 22);
    EXPECT_EQ(q[0].Key >> 32, 5);
    EXPECT_EQ(q[1].Opacity, 64);
    EXPECT_EQ(q[2].Opacity, 255);
    EXPECT_FLOAT_EQ(q[2].Quad.x[0], 1);
  }
}

TEST_F(DrawTest, KeyStackIgnoresOverflowAndUnderflow) {
  TBFrame push = Frame(0, 1);
  push.rect = {1, 0, 10, 10};
  TBFile file;
  file.motions.resize(1);
  for (int i = 0; i < 40; ++i) file.motions[0].layers.push_back({"push", 1, {push}});
  for (int i = 0; i < 45; ++i) file.motions[0].layers.push_back({"pop", 2, {push}});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  const auto q = Queue(a);
  ASSERT_EQ(q.size(), 85u);
  EXPECT_FLOAT_EQ(q[39].Quad.x[0], 32);  // keys stop growing at 31
  EXPECT_FLOAT_EQ(q[30].Quad.x[0], 31);
  EXPECT_FLOAT_EQ(q[84].Quad.x[0], 1);
}

TEST_F(DrawTest, SubAnimationsDrawAtTheirWrappedTime) {
  TBFrame inner = Frame(0, 1);
  inner.rect = {0, 0, 10, 10};
  TBFile sub = Layers({{inner, Frame(5000, 1)}});
  sub.width = 40;
  sub.height = 20;
  sub.length = 1000;
  sub.loopStart = 200;
  sub.motions.push_back(sub.motions[0]);
  sub.motions[1].layers[0].frames[0].rect = {3, 3, 10, 10};
  TBFrame outer = Frame(0, 7);
  outer.rect = {100, 100, 100, 100};
  outer.anchor = 4;
  outer.imageTime = 2500;
  outer.image2 = 1;
  outer.alpha = 128;
  TBFile file = Layers({{outer}});
  file.images.push_back({"sub", "", 6, test::WriteABMP(sub)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  TAnimationBMP* child = a.ImageBank().Entry(0)->SubAnimation.get();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(a.ImageBank().Entry(0)->GetWidth(), 40);
  const auto q = Queue(a, 0, 0, 10);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(child->GetMotionIndex(), 1);
  EXPECT_FLOAT_EQ(child->LayerTime(0), 900);  // (2500 - 200) mod 800 + 200
  EXPECT_FLOAT_EQ(q[0].Quad.x[0], 100 - 20 + 3);
  EXPECT_FLOAT_EQ(q[0].Quad.y[0], 100 - 10 + 3);
  EXPECT_EQ(q[0].Opacity, 128);
  EXPECT_EQ(q[0].Key >> 32, 10);
}

TEST_F(DrawTest, LinksFindEntriesInSubAnimationBanks) {
  TBFile sub = Layers({{Frame(0, 0)}});
  sub.images.push_back({"@Face", "", 0, test::MakeTestBmp(6, 6, 0xFF00FF00u)});
  TBFile file = Layers({{Frame(0, 2)}});
  file.images.push_back({"*link,@face", "", 0, ""});
  file.images.push_back({"holder", "", 6, test::WriteABMP(sub)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  const auto q = Queue(a);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Image, a.ImageBank().Entry(1)->SubAnimation->ImageBank().Entry(0)->GetImage());
}

TEST_F(DrawTest, MessageLayersTakeTheMessageAlphaAndSurface) {
  TBFrame f = Frame(0, 2);
  TBFile file = Layers({{f}, {f}, {f}});
  file.motions[0].layers[0].name = "*Message";
  file.motions[0].layers[1].name = "*message*mesalpha";
  file.motions[0].layers[2].name = "*messurface";
  file.images.push_back({"x", "", 0, test::MakeTestBmp(4, 4, 0xFFFFFFFFu)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  TAnimationBMP::SetMessageAlpha(128);
  TARGB8888 surface;
  surface.SetSize(30, 10);
  a.SetMessageSurface(&surface);
  a.MessageSurfacePresent = true;
  const auto q = Queue(a);
  TAnimationBMP::SetMessageAlpha(255);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].Opacity, 128);
  EXPECT_EQ(q[1].Opacity, 64);
  EXPECT_EQ(q[2].Image, &surface);
  EXPECT_FLOAT_EQ(q[2].Quad.x[1], 30);
}

TEST_F(DrawTest, HitAreasAreRecordedByAdvance) {
  TBFrame rect = Frame(0, 6);
  rect.rect = {10, 10, 20, 20};
  TBFrame shaped = Frame(0, 8);
  shaped.rect = {100, 0, 100, 100};
  TBFile file = Layers({{rect}, {shaped}});
  // Left column transparent, right column opaque.
  std::string bmp = test::MakeTestBmp(2, 1, 0xFF0000FFu);
  StoreU32LE(&bmp[54], 0x000000FFu);
  file.images.push_back({"shape", "", 0, bmp});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  EXPECT_TRUE(Queue(a).empty());  // hit areas draw nothing
  a.Advance(0, false, 0, 0, 0);
  EXPECT_EQ(a.HitStack().Count(), 2);
  EXPECT_TRUE(a.HitTest(15, 15));
  EXPECT_FALSE(a.HitTest(5, 15));
  EXPECT_FALSE(a.HitTest(100.5f, 0.5f));
  EXPECT_TRUE(a.HitTest(101.5f, 0.5f));
  a.Advance(0, false, 50, 0, 0);  // the areas move with the animation
  EXPECT_TRUE(a.HitTest(65, 15));
}

// The layer passes carry a layer's frame along while its clock stays inside
// the frame's span; at every step they find the frame the search does, also
// where a file lists its frame times out of order.
TEST_F(DrawTest, LayerPassesFindTheFrameTheSearchFinds) {
  for (const std::vector<int32_t>& times :
       std::vector<std::vector<int32_t>>{{0, 100, 100, 250, 400, 401}, {0, 500, 100, 200, 300, 600}}) {
    std::vector<TBFrame> frames;
    for (const int32_t t : times) {
      TBFrame f = Frame(t, 6);
      f.rect = {10, 10, 20, 20};
      frames.push_back(f);
    }
    MotionDataManager().Clear();
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(Layers({frames}))));
    for (int step = 0; step < 60; ++step) {
      a.Advance(step % 7 == 3 ? 33.3f : 9.5f, false, 0, 0, 0);
      ASSERT_EQ(a.HitStack().Count(), 1);
      EXPECT_EQ(a.HitStack().Entry(0).Frame, a.FrameAt(0, a.LayerTime(0))) << times[1] << " at " << a.LayerTime(0);
    }
  }
  // Clocks set by hand, from each clock to each other: half-ms edges, which
  // round away from zero, negative clocks, and clocks where the search
  // saturates at 2e9 ms.
  const std::vector<int32_t> times = {-300, 0, 100, 2000000000, 2100000000};
  std::vector<TBFrame> frames;
  for (const int32_t t : times) {
    TBFrame f = Frame(t, 6);
    f.rect = {10, 10, 20, 20};
    frames.push_back(f);
  }
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({frames}))));
  // 99.49999f and 1999999872.0f are the floats just below a span's bound.
  const float clocks[] = {-300.5f, -300.4f,      -299.5f,   -0.5f, -0.4f,  -0.0f,    0.0f,
                          0.4f,    99.49f,       99.49999f, 99.5f, 100.5f, 1.999e9f, 1999999872.0f,
                          2e9f,    2.0000001e9f, 2.1e9f,    3e9f,  -3e9f};
  for (const float from : clocks)
    for (const float to : clocks) {
      for (const float t : {from, to}) {
        a.SetLayerTime(0, t);
        a.Advance(0, false, 0, 0, 0);
      }
      const int f = a.FrameAt(0, to);
      ASSERT_EQ(a.HitStack().Count(), f >= 0 ? 1 : 0) << from << " to " << to;
      if (f >= 0) {
        EXPECT_EQ(a.HitStack().Entry(0).Frame, f) << from << " to " << to;
      }
    }
}

// A layer pass keeps what it found while a layer's clock stands still; what
// it keeps must follow every change of the animation's data, and a jitter
// still draws from the random table at every pass, as it always did.
TEST_F(DrawTest, StillLayersDrawAlikeWhileChangesAndJittersShowAtOnce) {
  auto solidAt = [](int16_t x) {
    std::vector<TBFrame> frames{Frame(0, 1), Frame(1000, 1)};
    frames[0].rect = {x, 0, 10, 10};
    frames[1].rect = {static_cast<int16_t>(x + 100), 0, 10, 10};
    frames[0].curve = 1;
    return frames;
  };
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({solidAt(0)}))));
  a.SetLayerTime(-1, 500);
  const auto first = Queue(a);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FLOAT_EQ(first[0].Quad.x[0], 50);
  EXPECT_EQ(Queue(a)[0].Quad.x[0], first[0].Quad.x[0]);
  a.SetLayerTime(-1, 750);
  EXPECT_FLOAT_EQ(Queue(a)[0].Quad.x[0], 75);
  // Other data in the same animation: a new file, a rectangle frame.
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({solidAt(200)}))));
  a.SetLayerTime(-1, 750);
  EXPECT_FLOAT_EQ(Queue(a)[0].Quad.x[0], 275);
  a.SetRectFrame(0xFF000000u, 0, 30, 0, 40, 10);
  a.SetLayerTime(-1, 750);
  EXPECT_FLOAT_EQ(Queue(a)[0].Quad.x[0], 30);

  // A key layer that jitters draws its numbers in the hit-area pass and in
  // the draw, every time, though its clock stands still.
  TBFile jitter = Layers({{Frame(0, 1), Frame(1000, 1)}, solidAt(0)});
  jitter.motions[0].layers[0].flag = 1;
  jitter.motions[0].layers[0].frames[0].curve = 6;
  ASSERT_TRUE(Load(a, test::WriteABMP(jitter)));
  a.SetLayerTime(-1, 500);
  int32_t before = RandomTableIndex();
  Queue(a);
  const int32_t perDraw = (RandomTableIndex() - before + kRandomTableSize) % kRandomTableSize;
  EXPECT_GT(perDraw, 0);
  before = RandomTableIndex();
  Queue(a);
  EXPECT_EQ((RandomTableIndex() - before + kRandomTableSize) % kRandomTableSize, perDraw);
  before = RandomTableIndex();
  a.Advance(0, false, 0, 0, 0);
  EXPECT_EQ((RandomTableIndex() - before + kRandomTableSize) % kRandomTableSize, perDraw);

  // A hit area that only a later frame holds is still recorded.
  TBFile later = Layers({{Frame(0, 2), Frame(1000, 6)}});
  later.motions[0].layers[0].frames[1].rect = {0, 0, 10, 10};
  ASSERT_TRUE(Load(a, test::WriteABMP(later)));
  a.Advance(0, false, 0, 0, 0);
  EXPECT_EQ(a.HitStack().Count(), 0);
  a.Advance(1000, false, 0, 0, 0);
  EXPECT_EQ(a.HitStack().Count(), 1);
  EXPECT_TRUE(a.HitTest(5, 5));
}

TEST_F(DrawTest, FiltersMakeAFilteredCopy) {
  TBFile file = Layers({{Frame(0, 2)}});
  std::string bmp = test::MakeTestBmp(2, 1, 0xFF0000FFu);
  StoreU32LE(&bmp[54], 0xFFFF0000u);
  file.images.push_back({"x", "", 0, bmp});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  TABMPImageData10* e = a.ImageBank().Entry(0);
  const TARGB8888* original = e->GetImage();
  e->SetFilter("Mirror,1,0 // flipped");
  ASSERT_NE(e->GetImage(), original);
  EXPECT_EQ(e->GetImage()->ScanLine(0)[0], 0xFF0000FFu);
  EXPECT_EQ(original->ScanLine(0)[0], 0xFFFF0000u);
  e->SetFilter("nosuchfilter\\blur,abc");
  EXPECT_NE(e->GetImage(), original);
  e->SetFilter("");
  EXPECT_EQ(e->GetImage(), original);
}

TEST_F(DrawTest, EmptyAndHostileInputsEndQuietly) {
  TBFile empty;
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(empty)));
  EXPECT_TRUE(a.AllLayersEnded());
  EXPECT_TRUE(Queue(a).empty());
  a.Advance(1e30f, false, 0, 0, 0);

  TBFile looping = Layers({{Frame(0, 1), Cmd(1, 1, {0})}});
  TAnimationBMP b;
  ASSERT_TRUE(Load(b, test::WriteABMP(looping)));
  const auto start = std::chrono::steady_clock::now();
  b.Speed = 1e30f;
  b.Advance(1e9f, false, 0, 0, 0);
  b.Speed = NAN;
  b.Advance(16, false, NAN, INFINITY, 0);
  b.Speed = 1;
  b.Advance(NAN, true, 0, 0, 0);
  b.DrawEx(Cell, NAN, INFINITY, NAN, 99, 0, 0, 9999, NAN, 1e30f, INFINITY, INT32_MAX);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  b.SetMotion(5);  // out of range: ignored
  EXPECT_EQ(b.GetMotionIndex(), 0);
}

TEST_F(DrawTest, DeepNestingStopsAt64) {
  TBFrame sub = Frame(0, 7);
  TBFile leaf = Layers({{Frame(0, 1)}});
  std::string bytes = test::WriteABMP(leaf);
  for (int i = 0; i < 70; ++i) {
    TBFile file = Layers({{sub}});
    file.images.push_back({"s", "", 6, bytes});
    bytes = test::WriteABMP(file);
  }
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, bytes));
  int depth = 0;
  for (TAnimationBMP* p = &a; p->ImageBank().Count() > 0 && p->ImageBank().Entry(0)->SubAnimation;
       p = p->ImageBank().Entry(0)->SubAnimation.get())
    ++depth;
  EXPECT_EQ(depth, TAnimationBMP::kMaxNesting);
  EXPECT_TRUE(Queue(a).empty());
  a.Advance(16, false, 0, 0, 0);
}

TEST_F(AnimationTest, SetRectFrameLeavesSharedDataAlone) {
  const std::string bytes = test::WriteABMP(Layers({{Frame(0)}, {Frame(0)}}));
  TAnimationBMP a, b;
  ASSERT_TRUE(Load(a, bytes));
  ASSERT_TRUE(Load(b, bytes));
  a.SetRectFrame(0x80FF0000u, 2, 10, 20, 30, 60);
  EXPECT_EQ(b.Data().FindLayer(0, 0)->Frames.size(), 1u);
  const TABMPLayer10* layer = a.Data().FindLayer(0, 0);
  ASSERT_EQ(a.Data().Motions[0]->Layers.size(), 1u);
  EXPECT_EQ(layer->Frames[0].Kind, 1);
  EXPECT_EQ(layer->Frames[0].Rect[2], 20);
  EXPECT_EQ(layer->Frames[0].Rect[3], 40);
  EXPECT_EQ(layer->Frames[0].Alpha, 0x80);
  EXPECT_EQ(layer->Frames[1].Time, 1000);
  EXPECT_EQ(layer->Frames[1].Command, 1);
}

TEST_F(AnimationTest, TimeOfDayLayersStartAtTheClock) {
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers({{Cmd(0, 2), Frame(86400000)}, {Frame(0), Frame(10)}}))));
  a.SetMotion(0);
  EXPECT_GE(a.LayerTime(0), 0);
  EXPECT_LT(a.LayerTime(0), 86400000);
  EXPECT_EQ(a.LayerTime(1), 0);
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// The layer state agrees with the easing routines for every curve and
// strength, with the key values on both sides of the frame.
TEST_F(AnimationTest, CurveStatesMatchTheEasingRoutines) {
  const int16_t xs[4] = {-30, 10, 10, 250};  // a equal to b tests the tangent rule
  const int16_t ys[4] = {5, 40, 200, 90};
  for (int curve : {1, 2, 3, 4, 5}) {
    for (int strength : {0, 37, 100, 150, 200}) {
      SCOPED_TRACE(std::to_string(curve) + " " + std::to_string(strength));
      MotionDataManager().Clear();
      std::vector<TBFrame> frames(4);
      for (int i = 0; i < 4; ++i) {
        frames[i] = Frame(i * 100, 1);
        frames[i].curve = static_cast<uint8_t>(curve);
        frames[i].strength = static_cast<uint8_t>(strength);
        frames[i].rect = {xs[i], ys[i], 10, 10};
      }
      TAnimationBMP a;
      ASSERT_TRUE(Load(a, test::WriteABMP(Layers({frames}))));
      for (double t : {130.0, 175.0}) {
        const double s = strength / 100.0, p = (t - 100) / 100;
        auto expect = [&](const int16_t* v) {
          switch (curve) {
            case 1:
              return EaseCurve(s, p, v[2], v[1]);
            case 2:
              return CurveInterpolate(s, p, v[3], v[2], v[1], v[0]);
            case 3:
              return EaseOut(s, p, v[2], v[1]);
            case 4:
              return EaseIn(s, p, v[2], v[1]);
            default:
              return EaseBetween(s, 1, 1, p, v[3], v[2], v[1], v[0]);
          }
        };
        const TABMPDrawState st = a.LayerState(0, static_cast<float>(t));
        EXPECT_NEAR(st.X, expect(xs), 1e-3) << t;
        EXPECT_NEAR(st.Y, expect(ys), 1e-3) << t;
      }
    }
  }
}

// Key frames of every kind and curve whose fields now stay and now move, so
// that the plans of the layer passes meet every rule of the exact state.
TBFile MixedCurves(int layers, int frames) {
  uint32_t seed = 12345;
  auto pick = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  auto value = [&](int16_t a, int16_t b) { return pick(3) == 0 ? b : a; };  // mostly the same value
  static const uint8_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  static const uint8_t strengths[] = {0, 37, 100, 150, 200};
  std::vector<std::vector<TBFrame>> all;
  for (int l = 0; l < layers; ++l) {
    std::vector<TBFrame> list;
    for (int k = 0; k < frames; ++k) {
      TBFrame f = Frame(k * 100 + pick(2) * 50, kinds[pick(12)]);
      f.curve = static_cast<uint8_t>(pick(8));
      f.srcCurve = static_cast<uint8_t>(pick(8));
      f.colourCurve = static_cast<uint8_t>(pick(8));
      f.timeCurve = static_cast<uint8_t>(pick(8));
      f.indexCurve = static_cast<uint8_t>(pick(8));
      f.strength = strengths[pick(5)];
      f.srcStrength = strengths[pick(5)];
      f.colourStrength = strengths[pick(5)];
      f.timeStrength = strengths[pick(5)];
      f.indexStrength = strengths[pick(5)];
      f.rect = {value(10, -40), value(20, 300), value(100, 250), value(100, 30)};
      f.src = {value(0, 8), value(0, 16), value(32, 64), value(32, 12)};
      f.src2 = {value(0, 4), value(0, 2), value(16, 48), value(16, 8)};
      f.imageTime = value(0, 900);
      f.imageTime2 = value(5, 70);
      f.depth = value(0, 7);
      f.rotation = value(0, 90);
      f.angle2 = value(0, -45);
      f.angle3 = value(0, 30);
      f.factor = static_cast<uint8_t>(value(100, 160));
      f.add = pick(3) == 0 ? 0x102030 : 0;
      f.mul = pick(3) == 0 ? 0x80FF40 : 0xFFFFFF;
      f.alpha = static_cast<uint8_t>(value(255, 90));
      f.alpha2 = static_cast<uint8_t>(value(128, 255));
      f.image = static_cast<uint8_t>(value(0, 1));
      f.image2 = static_cast<uint8_t>(value(1, 0));
      f.anchor = static_cast<uint8_t>(pick(9));
      list.push_back(f);
    }
    all.push_back(list);
  }
  return Layers(all);
}

std::string Differences(const TABMPDrawState& a, const TABMPDrawState& b) {
  std::string out;
  auto same = [&out](const char* name, auto x, auto y) {
    if (std::memcmp(&x, &y, sizeof x) != 0) out += std::string(" ") + name;
  };
  same("Kind", a.Kind, b.Kind);
  same("BlendMode", a.BlendMode, b.BlendMode);
  same("BlendSelection", a.BlendSelection, b.BlendSelection);
  same("Image1", a.Image1, b.Image1);
  same("Image2", a.Image2, b.Image2);
  same("Src", a.Src, b.Src);
  same("Src2", a.Src2, b.Src2);
  same("ImageTime", a.ImageTime, b.ImageTime);
  same("ImageTime2", a.ImageTime2, b.ImageTime2);
  same("X", a.X, b.X);
  same("Y", a.Y, b.Y);
  same("W", a.W, b.W);
  same("H", a.H, b.H);
  same("Depth", a.Depth, b.Depth);
  same("Rotation", a.Rotation, b.Rotation);
  same("Angle2", a.Angle2, b.Angle2);
  same("Angle3", a.Angle3, b.Angle3);
  same("Factor", a.Factor, b.Factor);
  same("AddColour", a.AddColour, b.AddColour);
  same("MulColour", a.MulColour, b.MulColour);
  same("Alpha", a.Alpha, b.Alpha);
  same("Alpha2", a.Alpha2, b.Alpha2);
  same("SrcAnchor", a.SrcAnchor, b.SrcAnchor);
  same("Anchor", a.Anchor, b.Anchor);
  same("Rule2", a.Rule2, b.Rule2);
  same("Command", a.Command, b.Command);
  same("Args", a.Args, b.Args);
  same("Frame", a.Frame, b.Frame);
  return out;
}

// The layer passes evaluate a plan made once per key frame; at every clock,
// forward and back, it gives the exact state bit for bit and draws the
// jitter's random numbers in the same order.
// The plain and the SSE2 evaluation of the plans alike.
TEST_F(AnimationTest, PlannedStatesMatchTheExactStateAtEveryClock) {
  std::vector<float> clocks;
  for (float t = -20; t < 700; t += 7.25f) clocks.push_back(t);
  for (float t = 650; t > -10; t -= 33.5f) clocks.push_back(t);
  for (int k = 0; k < 6; ++k) clocks.push_back(static_cast<float>(k * 100 + 50));
  for (const TSimdLevel level : {TSimdLevel::Scalar, TSimdLevel::Sse2}) {
    SCOPED_TRACE(SimdLevelName(level));
    TSimdLevelScope scope(level);
    // Besides the mixed layers, layers whose every field moves on one curve:
    // more moving fields of a kind than a plan holds.
    TBFile file = MixedCurves(40, 6);
    for (const uint8_t curve : {3, 2, 6, 1}) {
      auto& layer = file.motions[0].layers.emplace_back();
      for (int k = 0; k < 4; ++k) {
        TBFrame f = Frame(k * 100, 10);
        f.curve = f.srcCurve = f.colourCurve = f.timeCurve = f.indexCurve = curve;
        f.strength = f.srcStrength = f.colourStrength = curve == 1 ? 37 : 150;
        const auto v = static_cast<int16_t>(k * 7 + 3);
        f.rect = {v, static_cast<int16_t>(v + 1), static_cast<int16_t>(v + 2), static_cast<int16_t>(v + 3)};
        f.src = {v, static_cast<int16_t>(v + 4), static_cast<int16_t>(v + 5), static_cast<int16_t>(v + 6)};
        f.src2 = {static_cast<int16_t>(v + 7), v, static_cast<int16_t>(v + 8), static_cast<int16_t>(v + 9)};
        f.imageTime = v;
        f.imageTime2 = v + 1;
        f.depth = v;
        f.rotation = v;
        f.angle2 = v;
        f.angle3 = v;
        f.factor = static_cast<uint8_t>(100 + v);
        f.add = 0x010203u * static_cast<uint32_t>(k + 1);
        f.mul = 0xFFFFFFu - 0x030201u * static_cast<uint32_t>(k);
        f.alpha = static_cast<uint8_t>(200 - v);
        f.alpha2 = static_cast<uint8_t>(v);
        f.image = static_cast<uint8_t>(k % 2);
        f.image2 = static_cast<uint8_t>(1 - k % 2);
        layer.frames.push_back(f);
      }
    }
    const int layers = static_cast<int>(file.motions[0].layers.size());
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file)));
    int index = 0;
    for (const bool full : {false, true}) {
      for (const float t : clocks) {
        for (int l = 0; l <= layers; ++l) {
          RandomTableSetIndex(++index);
          const TABMPDrawState exact = a.LayerState(l, t, full);
          const int32_t drawn = RandomTableIndex();
          RandomTableSetIndex(index);
          const TABMPDrawState planned = a.PlannedLayerState(l, t, full);
          ASSERT_EQ(Differences(exact, planned), "") << "layer " << l << " at " << t << (full ? " full" : "");
          ASSERT_EQ(RandomTableIndex(), drawn) << "layer " << l << " at " << t;
        }
      }
    }
  }
}

// The jitter of curve 6 draws whole numbers from the table's entries, which
// a shipped table may hold anywhere in 32 bits: the planned states take the
// remainders the exact state takes for entries at and around the multiples
// of the draw's range, at both ends and negative, on every SIMD level.
TEST_F(AnimationTest, JittersDrawLikeTheExactStateFromEveryEntry) {
  std::vector<int32_t> entries;
  for (const int64_t k : {0LL, 1LL, 2LL, 127LL, 128LL, -1LL, -2LL, -127LL, -128LL}) {
    for (const int64_t d : {-1LL, 0LL, 1LL}) {
      const int64_t e = k * 0xFFFFFF + d;
      if (e >= INT32_MIN && e <= INT32_MAX) entries.push_back(static_cast<int32_t>(e));
    }
  }
  for (const int32_t e : {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0x7FFFFFFE, 12345678, -12345678})
    entries.push_back(e);
  std::string raw(4 * kRandomTableSize, '\0');
  for (int i = 0; i < kRandomTableSize; ++i) {
    const auto e = static_cast<uint32_t>(entries[static_cast<size_t>(i) % entries.size()]);
    for (int b = 0; b < 4; ++b) raw[static_cast<size_t>(4 * i + b)] = static_cast<char>(e >> (8 * b));
  }
  std::string saved(4 * kRandomTableSize, '\0');
  for (int i = 0; i < kRandomTableSize; ++i)
    for (int b = 0; b < 4; ++b)
      saved[static_cast<size_t>(4 * i + b)] = static_cast<char>(static_cast<uint32_t>(RandomTableEntry(i)) >> (8 * b));
  TMemoryStream table(raw.data(), raw.size());
  ASSERT_TRUE(RandomTableLoad(&table));

  std::vector<std::vector<TBFrame>> layers;
  for (const bool scaled : {false, true}) {
    std::vector<TBFrame> frames;
    for (int k = 0; k < 3; ++k) {
      TBFrame f = Frame(k * 100, scaled ? 4 : 2);
      f.curve = f.srcCurve = 6;
      f.strength = f.srcStrength = static_cast<uint8_t>(scaled ? 255 : 37);
      f.rect = {static_cast<int16_t>(-30 * k), static_cast<int16_t>(7 * k), 40, 40};
      f.src = {0, 0, static_cast<int16_t>(32 + k), 48};
      frames.push_back(f);
    }
    layers.push_back(frames);
  }
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(Layers(layers))));
  for (const TSimdLevel level : {TSimdLevel::Scalar, TSimdLevel::Sse2}) {
    SCOPED_TRACE(SimdLevelName(level));
    TSimdLevelScope scope(level);
    for (int start = 0; start < kRandomTableSize; start += 3) {
      const float t = static_cast<float>(start % 230) + 0.5f;
      for (int l = 0; l < 2; ++l) {
        RandomTableSetIndex(start);
        const TABMPDrawState exact = a.LayerState(l, t, false);
        const int32_t drawn = RandomTableIndex();
        RandomTableSetIndex(start);
        const TABMPDrawState planned = a.PlannedLayerState(l, t, false);
        ASSERT_EQ(Differences(exact, planned), "") << "layer " << l << " from " << start << " at " << t;
        ASSERT_EQ(RandomTableIndex(), drawn) << "layer " << l << " from " << start;
        ASSERT_NE(drawn, start) << "layer " << l << " drew nothing";
      }
    }
  }
  TMemoryStream restore(saved.data(), saved.size());
  ASSERT_TRUE(RandomTableLoad(&restore));
}

// The fields of two queues that the compositor reads.
std::string QueueDifferences(const std::vector<TCellCommand>& a, const std::vector<TCellCommand>& b) {
  if (a.size() != b.size()) return "count " + std::to_string(a.size()) + " against " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], offsetof(TCellCommand, Frame1)) != 0 || a[i].Frame1 != b[i].Frame1 ||
        a[i].Frame2 != b[i].Frame2)
      return "command " + std::to_string(i);
  return "";
}

// An animation drawn pass after pass keeps the commands of layers that stand
// still and queues them again; it must queue what an animation drawn for
// the first time at the same clocks queues, while its clocks, its key
// layers, the draw's placement and colours, the message alpha and its bank
// images change, and draw the same random numbers.
TEST_F(DrawTest, KeptCommandsQueueWhatAFreshDrawQueues) {
  TBFile file = MixedCurves(24, 6);
  for (int l : {0, 9, 17}) file.motions[0].layers[static_cast<size_t>(l)].flag = 1;
  file.motions[0].layers[12].flag = 2;
  file.motions[0].layers[3].name = "*message";
  file.images.push_back({"a", "", 0, test::MakeTestBmp(8, 6, 0xFF102030u)});
  file.images.push_back({"b", "", 0, test::MakeTestBmp(5, 9, 0x80FFFFFFu)});
  const std::string bytes = test::WriteABMP(file);
  TAnimationBMP kept;
  ASSERT_TRUE(Load(kept, bytes));
  struct TPass {
    float Clock;
    float X;
    int Opacity;
    uint32_t Mul;
    int MessageAlpha;
  };
  std::vector<TPass> passes;
  for (int i = 0; i < 120; ++i) {
    // Mostly the same clock several passes in a row; now and then a change.
    const float clock = static_cast<float>((i / 4) * 23 % 640);
    passes.push_back({clock, i % 37 == 5 ? 40.0f : 0.0f, i % 29 == 7 ? 128 : 255, i % 31 == 3 ? 0x80FF80u : 0xFFFFFFu,
                      i % 23 == 11 ? 100 : 255});
  }
  int index = 100;
  for (size_t i = 0; i < passes.size(); ++i) {
    const TPass& p = passes[i];
    if (i == 60) {
      // Another picture in a bank entry the layers draw.
      const std::string other = test::MakeTestBmp(7, 3, 0xFF00FF00u);
      TMemoryStream s(other.data(), other.size());
      ASSERT_TRUE(kept.LoadBankImage(1, &s, "other.bmp"));
    }
    TAnimationBMP::SetMessageAlpha(p.MessageAlpha);
    kept.SetLayerTime(-1, p.Clock);
    RandomTableSetIndex(index);
    Cell.ClearCommands();
    kept.DrawEx(Cell, p.X, 0, 0, -1, p.Mul, 0, p.Opacity, 1, 1, 0, -1);
    const std::vector<TCellCommand> again = Cell.QueuedCommands();
    const int32_t drawn = RandomTableIndex();

    TAnimationBMP fresh;
    ASSERT_TRUE(Load(fresh, bytes));
    if (i >= 60) {
      const std::string other = test::MakeTestBmp(7, 3, 0xFF00FF00u);
      TMemoryStream s(other.data(), other.size());
      ASSERT_TRUE(fresh.LoadBankImage(1, &s, "other.bmp"));
    }
    fresh.SetLayerTime(-1, p.Clock);
    RandomTableSetIndex(index);
    Cell.ClearCommands();
    fresh.DrawEx(Cell, p.X, 0, 0, -1, p.Mul, 0, p.Opacity, 1, 1, 0, -1);
    ASSERT_EQ(RandomTableIndex(), drawn) << "pass " << i;
    // Images differ by address between the two animations: compare the rest.
    std::vector<TCellCommand> expected = Cell.QueuedCommands();
    ASSERT_EQ(expected.size(), again.size()) << "pass " << i;
    for (size_t c = 0; c < expected.size(); ++c) {
      auto sameImage = [&](const TARGB8888* x, const TARGB8888* y) {
        return (x == nullptr) == (y == nullptr) &&
               (!x || (x->GetWidth() == y->GetWidth() && x->GetHeight() == y->GetHeight()));
      };
      ASSERT_TRUE(sameImage(again[c].Image, expected[c].Image)) << "pass " << i << " command " << c;
      ASSERT_TRUE(sameImage(again[c].Image2, expected[c].Image2)) << "pass " << i << " command " << c;
      expected[c].Image = again[c].Image;
      expected[c].Image2 = again[c].Image2;
      expected[c].Serial1 = again[c].Serial1;
      expected[c].Serial2 = again[c].Serial2;
    }
    ASSERT_EQ(QueueDifferences(again, expected), "") << "pass " << i << " at " << p.Clock;
    index += 7;
  }
  TAnimationBMP::SetMessageAlpha(255);
}

// Whatever the processor, the layer passes queue the same commands: the
// plans' SSE2 evaluation and the queue's SSE2 and AVX2 corner rounding give
// the scalar results bit for bit, through passes of moving layers under keys,
// with turns, scales and corners off the screen, and draw the same random
// numbers. One animation per level, so that no pass finds the kept commands
// of another level's pass.
TEST_F(DrawTest, EverySimdLevelQueuesTheSameCommands) {
  TBFile file = MixedCurves(24, 6);
  for (int l : {0, 9}) file.motions[0].layers[static_cast<size_t>(l)].flag = 1;
  file.motions[0].layers[12].flag = 2;
  file.images.push_back({"a", "", 0, test::MakeTestBmp(8, 6, 0xFF102030u)});
  file.images.push_back({"b", "", 0, test::MakeTestBmp(5, 9, 0x80FFFFFFu)});
  const std::string bytes = test::WriteABMP(file);
  const TSimdLevel levels[] = {TSimdLevel::Scalar, TSimdLevel::Sse2, TSimdLevel::Avx2};
  TAnimationBMP animations[3];
  for (TAnimationBMP& a : animations) ASSERT_TRUE(Load(a, bytes));
  size_t queued = 0;
  for (float clock = -5; clock < 640; clock += 11.5f) {
    std::vector<TCellCommand> queues[3];
    int32_t drawn[3] = {};
    for (int i = 0; i < 3; ++i) {
      TSimdLevelScope scope(levels[i]);
      animations[i].SetLayerTime(-1, clock);
      RandomTableSetIndex(77);
      Cell.ClearCommands();
      animations[i].DrawEx(Cell, 13.5f, -20, 2, -1, 0xFFFFFF, 0, 255, 1.25f, 0.75f, clock > 300 ? 0.05f : 0, -1);
      queues[i] = ImagesBySize(Cell.QueuedCommands());
      drawn[i] = RandomTableIndex();
    }
    for (int i = 1; i < 3; ++i) {
      ASSERT_EQ(QueueDifferences(queues[0], queues[i]), "") << SimdLevelName(levels[i]) << " at " << clock;
      ASSERT_EQ(drawn[0], drawn[i]) << SimdLevelName(levels[i]) << " at " << clock;
    }
    queued += queues[0].size();
  }
  EXPECT_GT(queued, 200u);
}

// Animations of one file share the plans of its key frames. Drawn in turns
// at clocks eight frames apart (frames whose shared plans take one place, so
// that all but one plan on their own), through key layers, each queues what
// a fresh animation with data of its own queues, and draws the same numbers.
TEST_F(DrawTest, AnimationsOfOneFileQueueWhatOneAloneQueues) {
  TBFile file = MixedCurves(12, 20);
  file.motions[0].layers[0].flag = 1;
  file.motions[0].layers[7].flag = 2;
  file.images.push_back({"a", "", 0, test::MakeTestBmp(8, 6, 0xFF102030u)});
  file.images.push_back({"b", "", 0, test::MakeTestBmp(5, 9, 0x80FFFFFFu)});
  const std::string bytes = test::WriteABMP(file);
  TAnimationBMP shared[3];
  for (TAnimationBMP& a : shared) ASSERT_TRUE(Load(a, bytes, "shared.b"));
  ASSERT_EQ(&shared[0].Data(), &shared[2].Data());
  auto draw = [this](TAnimationBMP& a, float clock, int32_t& drawn) {
    a.SetLayerTime(-1, clock);
    RandomTableSetIndex(5);
    Cell.ClearCommands();
    a.DrawEx(Cell, 3, 4, 1, -1, 0xFFFFFF, 0, 255, 1, 1, 0, -1);
    drawn = RandomTableIndex();
    return ImagesBySize(Cell.QueuedCommands());
  };
  size_t queued = 0;
  for (int pass = 0; pass < 50; ++pass) {
    for (int i = 0; i < 3; ++i) {
      const float clock = static_cast<float>(pass * 17 + i * 800);
      int32_t drawnShared = 0, drawnAlone = 0;
      const std::vector<TCellCommand> got = draw(shared[i], clock, drawnShared);
      TAnimationBMP alone;
      ASSERT_TRUE(Load(alone, bytes, "alone" + std::to_string(pass * 3 + i) + ".b"));
      ASSERT_NE(&shared[0].Data(), &alone.Data());
      const std::vector<TCellCommand> expected = draw(alone, clock, drawnAlone);
      ASSERT_EQ(QueueDifferences(expected, got), "") << "animation " << i << " at " << clock;
      ASSERT_EQ(drawnShared, drawnAlone) << "animation " << i << " at " << clock;
      queued += got.size();
    }
  }
  EXPECT_GT(queued, 300u);
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// An unscaled, unturned animation's matrix is the product of the unit scale
// and the translation, entry for entry in its bits: signed zeros, huge
// offsets and angles that are not numbers included; infinite offsets and
// real scales or turns take the product itself.
TEST(AnimationPlayer, TheUnscaledDrawMatrixIsTheProduct) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float offsets[] = {0.0f, -0.0f, 1.5f, -640.25f, 3e38f, -1e-40f, inf, -inf, nan};
  const float angles[] = {0.0f, -0.0f, nan, inf, 0.125f};
  const float scales[] = {1.0f, 2.0f, -1.0f};
  for (float x : offsets)
    for (float y : offsets)
      for (float angle : angles)
        for (float scale : scales) {
          TMatrix want = MatrixScale(scale, scale, 1);
          if (angle != 0 && std::isfinite(angle)) want = MatrixMultiply(want, MatrixRotateZ(angle));
          want = MatrixMultiply(want, MatrixTranslate(x, y, 0));
          const TMatrix got = TAnimationBMP::DrawMatrix(x, y, scale, scale, angle);
          EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << x << " " << y << " " << angle << " " << scale;
        }
}

}  // namespace
}  // namespace vnrun
