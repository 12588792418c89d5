// Sine and cosine of a turn given in whole turns, as floats: the floats of
// libm's double sin and cos of a = double(turns) * 2 * pi, without libm's
// slow entry (it saves and restores the rounding mode on every call) in the
// common case.
#pragma once

namespace vnrun {

struct TSinCos {
  float s = 0, c = 1;
};

// The floats of std::sin(a) and std::cos(a) for a = double(turns) * 2 * pi,
// for every float; not a number in, not a number out, as libm gives.
TSinCos SinCosOfTurns(float turns);

// The same when it can be told without libm: false (and out untouched) for
// turns outside 2^-100 <= |turns| < 2^14 and for the rare results too close
// to the midpoint between two floats to tell apart.
bool SinCosOfTurnsFast(float turns, TSinCos& out);

// The libm formula itself, which the fast one is tested against.
TSinCos SinCosOfTurnsLibm(float turns);

}  // namespace vnrun
