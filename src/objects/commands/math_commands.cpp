// math: integer mathematics, every answer in ResultInt[0]. Angles are in
// thousandths of a radian and trigonometric results are scaled by 1000;
// fractions go to the nearest integer, halves away from zero. A result that
// is no number gives 0 and one beyond the 32-bit range saturates, so no
// argument makes a wrong sign or undefined behaviour.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/math_tables.h"
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"

namespace vnrun {

namespace {

using TCall = TMathCall;

constexpr double kScale = 1000.0;
// rnd without a bound draws below 0xFFFFFF.
constexpr int32_t kDefaultRandomBound = 0xFFFFFF;

// The nearest integer of x: 0 for no number, saturated at the range's ends.
int32_t Nearest(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (x <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return RoundHalfAway(x);
}

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool Answer(const TCall& call, int32_t value) {
  args::AnswerInt(call, value);
  return true;
}

bool Random(const TCall& call) {
  if (args::Absent(call, 1)) return Answer(call, call.Target.Random(kDefaultRandomBound));
  const int32_t bound = args::Int(call, 1);
  return Answer(call, bound <= 0 ? 0 : call.Target.Random(bound));
}

double Radians(const TCall& call) { return args::Int(call, 1) / kScale; }

bool Sin(const TCall& call) { return Answer(call, Nearest(TableSin(Radians(call)) * kScale)); }
bool Cos(const TCall& call) { return Answer(call, Nearest(TableCos(Radians(call)) * kScale)); }
bool Tan(const TCall& call) { return Answer(call, Nearest(std::tan(Radians(call)) * kScale)); }

// The direction of (x, y) in 1024 steps per turn, times 1000.
bool ArcTan(const TCall& call) {
  const auto [x, y] = args::Ints<2>(call);
  return Answer(call, AngleOf(x, y) * 1000);
}

bool Abs(const TCall& call) { return Answer(call, Saturated(std::abs(int64_t{args::Int(call, 1)}))); }

bool Square(const TCall& call) {
  const int64_t n = args::Int(call, 1);
  return Answer(call, Saturated(n * n));
}

bool SquareRoot(const TCall& call) {
  const int32_t n = args::Int(call, 1);
  return Answer(call, n < 0 ? 0 : Nearest(std::sqrt(static_cast<double>(n))));
}

// 0 to a negative power is no number either.
bool Power(const TCall& call) {
  const auto [a, b] = args::Ints<2>(call);
  if (a == 0 && b < 0) return Answer(call, 0);
  return Answer(call, Nearest(std::pow(static_cast<double>(a), static_cast<double>(b))));
}

// Of every argument given; without any, 0.
template <bool largest>
bool Extreme(const TCall& call) {
  const size_t n = args::Count(call);
  if (n == 0) return Answer(call, 0);
  int32_t best = args::Int(call, 1);
  for (size_t i = 2; i <= n; ++i) {
    const int32_t v = args::Int(call, i);
    best = largest ? std::max(best, v) : std::min(best, v);
  }
  return Answer(call, best);
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"rnd", Random},
    {"sin", Sin},
    {"cos", Cos},
    {"tan", Tan},
    {"atan", ArcTan},
    {"abs", Abs},
    {"sqr", Square},
    {"sqrt", SquareRoot},
    {"pow", Power},
    {"min", Extreme<false>},
    {"max", Extreme<true>},
});

}  // namespace

constinit const TVocabulary<TMathCall> kMathVocabulary{"math", kRows};

}  // namespace vnrun
