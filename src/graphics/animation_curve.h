// The curve arithmetic of the layer states, shared by the exact state of a
// layer at a time and by the per-segment plans the layer passes evaluate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/easing.h"
#include "foundation/random_table.h"
#include "graphics/argb8888.h"

namespace vnrun::abmp {

// One curve of a field group at one progress. The spline and eased forms are
// linear in the four key values once the progress and strength are fixed, so
// their weights are found once per group and each field is a dot product;
// the results are those of the easing routines.
class TCurve {
 public:
  TCurve(int curve, int strength, double p, bool jitter) : curve_(curve), s_(strength / 100.0), p_(p), jitter_(jitter) {
    if (curve_ >= 7) curve_ = 0;
    switch (curve_) {
      case 1:
        ease_ = p;
        break;
      case 2:
        SplineWeights(s_, p, w_, wEqual_);
        break;
      case 3:
      case 6:
        ease_ = OutEase(s_, p);
        break;
      case 4:
        ease_ = InEase(s_, p);
        break;
      case 5:
        HermiteWeights(s_, p, w_, wEqual_);
        break;
      default:
        break;
    }
  }
  // What the curves of strength factor s take at progress p, one by one, for
  // those who need only one of them: the ease of curves 3 and 6, that of
  // curve 4, and the weights of curves 2 and 5 (w for a and b apart, equal
  // for a equal to b).
  static double OutEase(double s, double p) { return EaseOut(s, p, 1, 0); }
  static double InEase(double s, double p) { return EaseIn(s, p, 1, 0); }
  // The uniform cubic B-spline, blended with the straight line below a
  // strength of 1 and with the Hermite form above it.
  static void SplineWeights(double s, double t, double* w, double* equal) {
    const double t2 = t * t, t3 = t2 * t, u = 1 - t;
    const double spline[4] = {u * u * u / 6, (3 * t3 - 6 * t2 + 4) / 6, (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, t3 / 6};
    double other[4] = {0, u, t, 0}, otherEqual[4] = {0, u, t, 0}, k = 1;
    if (std::nearbyint(s * 100) != 100) {
      if (s < 1) {
        k = s;
      } else {
        k = 2 - s;
        Hermite(1, t, other);
        Hermite(0.25, t, otherEqual);
      }
    }
    for (int i = 0; i < 4; ++i) {
      w[i] = k * spline[i] + (1 - k) * other[i];
      equal[i] = k * spline[i] + (1 - k) * otherEqual[i];
    }
  }
  static void HermiteWeights(double s, double t, double* w, double* equal) {
    Hermite(s, t, w);
    Hermite(0.25 * s, t, equal);
  }
  bool Steps() const { return curve_ == 0; }
  // The weight e of b in the straight blend a (1 - e) + b e of curves 1, 3,
  // 4 and 6.
  double Ease() const { return ease_; }
  // The strength as a factor.
  double Strength() const { return s_; }
  // The weights of before, a, b and after in the sums of curves 2 and 5;
  // equal: those for a equal to b.
  const double* Weights(bool equal) const { return equal ? wEqual_ : w_; }
  // Whether curve 1 of this strength moves in whole steps rather than along
  // the straight blend.
  static bool SteppedLine(int strength) { return 100 - std::trunc(strength / 100.0 * 100) > 1; }
  // Curve 6 then reads as curve 3.
  void NoJitter() { jitter_ = false; }
  // The value between key values a (at the frame) and b (at the next one).
  double operator()(double before, double a, double b, double after) const {
    switch (curve_) {
      case 1:
        return EaseCurve(s_, p_, b, a);
      case 2:
        if (before == a && a == b && b == after) return a;
        return Dot(a == b ? wEqual_ : w_, before, a, b, after);
      case 3:
      case 4:
        return a == b ? a : a * (1 - ease_) + b * ease_;
      case 5:
        if (a == b && before == after) return a;
        return Dot(a == b ? wEqual_ : w_, before, a, b, after);
      case 6: {
        double v = a == b ? a : a * (1 - ease_) + b * ease_;
        if (jitter_) v += (TableRandomFloat(40 * s_) - 20 * s_) * (1 - p_);
        return v;
      }
      default:
        return a;
    }
  }

 private:
  // The weights of before, a, b, after in the Hermite form of EaseBetween
  // with tangents k (b - before) and k (after - a).
  static void Hermite(double k, double t, double* w) {
    const double u = 1 - t;
    const double h1 = t * u * u, h2 = t * t * (t - 1);
    w[0] = -k * h1;
    w[1] = (1 + 2 * t) * u * u - k * h2;
    w[2] = t * t * (3 - 2 * t) + k * h1;
    w[3] = k * h2;
  }
  static double Dot(const double* w, double before, double a, double b, double after) {
    const double v = w[0] * before + w[1] * a + w[2] * b + w[3] * after;
    return std::isfinite(v) ? v : a;
  }

  int curve_;
  double s_, p_;
  double ease_ = 0;
  double w_[4] = {}, wEqual_[4] = {};
  bool jitter_;
};

// Half away from zero, saturated; NaN gives 0.
inline int32_t RoundSat(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(v >= 0 ? std::min(v + 0.5, 2147483647.0) : std::max(v - 0.5, -2147483648.0));
}
inline int ClampByte(double v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<int>(v + 0.5);
}

inline float SafeFloat(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<float>(std::clamp(v, -1e9, 1e9));
}

// A colour between key colours a (at the frame) and b (at the next one) on
// colour curve cc, whose weights colourCurve holds; the alpha byte is dropped.
inline uint32_t CurveColour(int cc, const TCurve& colourCurve, double p, uint32_t a, uint32_t b, uint32_t before,
                            uint32_t after) {
  if (a == b && ((cc != 2 && cc != 5) || (before == a && after == a))) return a & 0xFFFFFF;
  switch (cc) {
    case 1:
      return ARGBLerp(a, b, ClampByte(p * 255)) & 0xFFFFFF;
    case 2:
    case 5: {
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        auto ch = [shift](uint32_t c) { return static_cast<double>((c >> shift) & 255); };
        out |= static_cast<uint32_t>(ClampByte(colourCurve(ch(before), ch(a), ch(b), ch(after)))) << shift;
      }
      return out;
    }
    case 3:
    case 4:
      return ARGBLerp(a, b, ClampByte(colourCurve(0, 0, 255, 255))) & 0xFFFFFF;
    default:
      return a & 0xFFFFFF;
  }
}

inline int BlendModeOf(int selection) { return selection >= 2 && selection <= 8 ? selection + 1 : 2; }

}  // namespace vnrun::abmp
