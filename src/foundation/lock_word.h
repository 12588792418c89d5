// The bits of an interpreter's lock word: a set bit refuses the action.
// The interpreter keeps the word (its settings block) and its run loop
// honours it; the built-in screens read it to lock their buttons.
#pragma once

#include <cstdint>

namespace vnrun::lockbit {

inline constexpr int32_t kScreen = 1;
inline constexpr int32_t kSave = 2;
inline constexpr int32_t kLoad = 4;
inline constexpr int32_t kConfig = 8;
inline constexpr int32_t kLog = 16;
inline constexpr int32_t kView = 32;
inline constexpr int32_t kAuto = 64;
inline constexpr int32_t kSkip = 128;
inline constexpr int32_t kJump = 256;  // scene return and scene skip
inline constexpr int32_t kMenu = 512;
inline constexpr int32_t kReset = 1024;  // reset and exit
inline constexpr int32_t kMinimize = 2048;

}  // namespace vnrun::lockbit
