// math (kind 27): its commands compute from their arguments alone; the
// object carries its name and the random generator its rnd draws from,
// seeded from the operating system (not the engine's random table, whose
// sequence a shipped table fixes).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectMath : public TRukObjectDataCustom {
 public:
  explicit TRukObjectMath(std::string name) : TRukObjectDataCustom(std::move(name)), random_(std::random_device{}()) {
    kind_ = TObjectKindNumber::Math;
  }

  // A number in 0 .. bound - 1; bound at least 1.
  int32_t Random(int32_t bound) { return std::uniform_int_distribution<int32_t>(0, bound - 1)(random_); }

 private:
  std::mt19937 random_;
};

}  // namespace vnrun
