/*
 * Scalar easing curves that carry a value from a current key a to a target b as t runs from 0 to
 * 1; the spline forms also use the keys before a and after b. The straight-line and power curves
 * return a at once when a equals b, and swap a non-finite result for a.
 */
#include "foundation/easing.h"

#include <cmath>

namespace vnrun {

namespace {

// t^e that keeps its sign for a t below 0, so callers that shake the position
// past the ends get a mirrored curve instead of no number.
double SignedPow(double t, double e) { return t < 0 ? -std::pow(-t, e) : std::pow(t, e); }

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

double EaseCurve(double p, double t, double b, double a) {
  if (a == b) return a;
  const double v = a * (1 - t) + b * t;
  // Worked case: p = 0.5 gives n = 50; with a = 0, b = 200, t = 0.3 the line gives v = 60,
  // trunc(60 / 50) = 1, so the result is 50.
  const double n = 100 - std::trunc(p * 100);
  if (n > 1) return Finite(a + std::trunc((v - a) / n) * n, a);
  return Finite(v, a);
}

double EaseOut(double p, double t, double b, double a) {
  if (a == b) return a;
  // The exponent runs from 1 at p = 0 (a plain straight line) to 2.4 at p = 1.
  const double f = 1 - SignedPow(1 - t, 1 + 1.4 * p);
  return Finite(a * (1 - f) + b * f, a);
}

double EaseIn(double p, double t, double b, double a) {
  if (a == b) return a;
  const double f = SignedPow(t, 1 + 1.4 * p);
  return Finite(a * (1 - f) + b * f, a);
}

double EaseBetween(double s, double g2, double g1, double t, double after, double b, double a, double before) {
  if (a == b && before == after) return a;
  double m1 = s * g1 * (b - before);
  double m2 = s * g2 * (after - a);
  // With a flat pair of keys the tangents are quartered, so the curve only bulges a little off the
  // flat value.
  if (a == b) {
    m1 *= 0.25;
    m2 *= 0.25;
  }
  const double u = 1 - t;
  // Hermite basis: t = 0 gives exactly a and t = 1 gives exactly b.
  return (1 + 2 * t) * u * u * a + t * t * (3 - 2 * t) * b + t * u * u * m1 + t * t * (t - 1) * m2;
}

double CurveInterpolate(double p, double t, double after, double b, double a, double before) {
  if (before == a && a == b && b == after) return a;
  const double t2 = t * t, t3 = t2 * t, u = 1 - t;
  const double spline =
      (u * u * u * before + (3 * t3 - 6 * t2 + 4) * a + (-3 * t3 + 3 * t2 + 3 * t + 1) * b + t3 * after) / 6;
  // A p close enough to 1 that p * 100 rounds to 100 returns the pure spline.
  if (std::nearbyint(p * 100) == 100) return spline;
  // p = 0.25 mixes a quarter of the spline with three quarters of the straight line.
  if (p < 1) return p * spline + (1 - p) * EaseCurve(1, t, b, a);
  const double w = 2 - p;
  // p = 1.5 gives w = 0.5, an even mix of spline and Hermite curve.
  return w * spline + (1 - w) * EaseBetween(1, 1, 1, t, after, b, a, before);
}

}  // namespace vnrun
