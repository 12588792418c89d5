// Easing between key values. Arguments follow one pattern: a strength p, a
// position or weight t (0 at the current value a, 1 at the target b), the
// target b and the current value a; the spline forms also take the key values
// before a and after b. Every form gives a when a equals b.
#pragma once

namespace vnrun {

// The straight line from a to b; for p < 0.99 the change moves only in whole
// multiples of n = 100 - trunc(p * 100).
double EaseCurve(double p, double t, double b, double a);
// f = 1 - (1 - t)^(1 + 1.4 p): fast start, slow end.
double EaseOut(double p, double t, double b, double a);
// f = t^(1 + 1.4 p): slow start, fast end.
double EaseIn(double p, double t, double b, double a);
// Cubic Hermite from a to b with tangents s g1 (b - before) at a and
// s g2 (after - a) at b (a quarter of those when a equals b).
double EaseBetween(double s, double g2, double g1, double t, double after, double b, double a, double before);
// The uniform cubic B-spline through before, a, b, after, blended with the
// straight line (p < 1) or with EaseBetween (1 < p <= 2); p = 1 is the pure
// spline.
double CurveInterpolate(double p, double t, double after, double b, double a, double before);

}  // namespace vnrun
