// The state of one layer of an animation at one time, as the layer passes
// draw it.
#pragma once

#include <array>
#include <cstdint>

namespace vnrun {

// The state of one layer at one time.
struct TABMPDrawState {
  int Kind = 0;
  int BlendMode = 2;
  int BlendSelection = 0;
  int Image1 = 0, Image2 = 0;
  std::array<float, 4> Src{}, Src2{};
  int32_t ImageTime = 0, ImageTime2 = 0;
  float X = 0, Y = 0, W = 0, H = 0;  // position; size, or scale as a factor
  float Depth = 0;
  float Rotation = 0, Angle2 = 0, Angle3 = 0;  // turns
  float Factor = 1;
  uint32_t AddColour = 0, MulColour = 0xFFFFFF;
  int Alpha = 255, Alpha2 = 255;
  int SrcAnchor = 0, Anchor = 0, Rule2 = 0;
  int Command = 0;
  std::array<uint8_t, 4> Args{};
  int Frame = -1;  // the key frame the state starts from
};

}  // namespace vnrun
