#include <gtest/gtest.h>

#include <cmath>

#include "sound/agc.h"
#include "sound/equalizer.h"
#include "sound/sound_fixtures.h"

using namespace vnrun;

namespace {

double Rms(const std::vector<int16_t>& s, size_t fromFrame) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = fromFrame * 2; i < s.size(); i += 2, ++n) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(n));
}

// Frequency of FFT bin k of the 256-point transform.
double BinHz(int k) { return k * 44100.0 / 256.0; }

// Cuts bins lo..hi and their mirrors (band 2k sets bin k, band 2k - 1 bin 256 - k).
void CutBins(TEqualizer& eq, int lo, int hi) {
  for (int k = lo; k <= hi; ++k) {
    eq.SetBandGain(2 * k, 0);
    eq.SetBandGain(2 * k - 1, 0);
  }
}

TEST(Equalizer, FlatBandsPassASineUnchanged) {
  TEqualizer eq;
  eq.SetBandGain(3, 1.005f);  // within 0.01 of 1.0: still flat
  EXPECT_FALSE(eq.IsEQActive());
  eq.SetBandGain(3, 1.0f);
  auto s = test::Sine(4096, BinHz(10) + 37, 20000);
  auto out = s;
  eq.Process(out.data(), 4096);
  for (size_t i = 0; i < 4096; ++i) ASSERT_NEAR(out[2 * i], s[2 * i], 2) << i;  // float rounding of the transforms
}

TEST(Equalizer, CutBandsRemoveTheirSineAndKeepOthers) {
  auto low = test::Sine(8192, BinHz(10), 20000);
  auto high = test::Sine(8192, BinHz(40), 20000);
  TEqualizer a, b;
  CutBins(a, 7, 13);
  CutBins(b, 7, 13);
  EXPECT_TRUE(a.IsEQActive());
  a.Process(low.data(), 8192);
  b.Process(high.data(), 8192);
  EXPECT_LT(Rms(low, 512), 20000 / std::sqrt(2.0) * 0.05);  // more than 26 dB down
  EXPECT_NEAR(Rms(high, 512), 20000 / std::sqrt(2.0), 150);
}

TEST(Equalizer, CurvesAndTimedRamps) {
  TEqualizer eq;
  const double flat[4] = {0.5, 0.5, 0.5, 0.5};
  eq.SetEQ4(flat, 0);
  for (int b : {0, 77, 255}) EXPECT_FLOAT_EQ(eq.GetBandGain(b), 0.5f);
  const double up[8] = {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2};
  eq.SetEQ8(up, 0);
  EXPECT_NEAR(eq.GetBandGain(0), 0, 1e-6);
  EXPECT_NEAR(eq.GetBandGain(255), 2, 1e-6);
  EXPECT_NEAR(EQSpline(up, 8, 3.5), 0.875, 1e-9);  // a straight line stays straight

  eq.SetBandGain(10, 1);
  eq.SetBandGainTimed(10, 0, 1.0);
  std::vector<int16_t> silence(44100 * 2);
  eq.Process(silence.data(), 11025);
  EXPECT_GT(eq.GetBandGain(10), 0.1f);
  EXPECT_LT(eq.GetBandGain(10), 0.9f);
  EXPECT_FLOAT_EQ(eq.GetBandTarget(10), 0);
  eq.Process(silence.data(), 44100 - 11025);
  EXPECT_FLOAT_EQ(eq.GetBandGain(10), 0);
}

TEST(AGC, LowersAtOnceOnOvershootAndRecoversAfterTheHold) {
  TAGC agc;
  agc.SetAGCParams(30000, 800, 1.0f, 0.05f);
  std::vector<int16_t> s = {31000};
  agc.Process(s.data(), 1);
  EXPECT_NEAR(agc.Gain(), 1.0f - 31000.0f / 30000.0f * 0.05f, 1e-6);
  const float lowered = agc.Gain();
  // 12288 samples without overshoot (peak 10000 after scaling) and one more:
  // the gain rises by limit / peak * rate, capped at the maximum.
  std::vector<int16_t> quiet(12289, 10000);
  agc.Process(quiet.data(), quiet.size());
  const int peak = static_cast<int>(std::trunc(10000 * lowered));
  EXPECT_NEAR(agc.Gain(), std::min(1.0f, lowered + 30000.0f / peak * 0.05f), 1e-6);
  EXPECT_EQ(quiet[0], peak);
}

TEST(AGC, GainStaysBetweenZeroAndItsMaximum) {
  TAGC agc;
  agc.SetAGCParams(1000, 10, 0.5f, 10.0f);
  std::vector<int16_t> loud(100, 32767);
  agc.Process(loud.data(), loud.size());
  EXPECT_EQ(agc.Gain(), 0.0f);
  EXPECT_EQ(loud[99], 0);
  std::vector<int16_t> soft(20000, 500);
  agc.Process(soft.data(), soft.size());
  EXPECT_LE(agc.Gain(), 0.5f);
  EXPECT_GE(agc.Gain(), 0.0f);

  // Limit at or below the floor: off, samples untouched.
  agc.SetAGC(0);
  std::vector<int16_t> x = {32000};
  agc.Process(x.data(), 1);
  EXPECT_EQ(x[0], 32000);
  agc.SetAGCParams(30000, 800, std::nanf(""), 0.05f);
  EXPECT_FALSE(agc.Active());
}

}  // namespace
