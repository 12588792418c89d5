#include "graphics/animation_key.h"

#include "graphics/argb8888.h"

namespace vnrun {

namespace {

uint32_t MulChannels(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift) & 255) * ((b >> shift) & 255) / 255) << shift;
  return out;
}

}  // namespace

void ApplyKeyEntryScalar(const TKeyEntry& key, TABMPDrawState& st) {
  st.X += key.X;
  st.Y += key.Y;
  st.Depth += key.Depth;
  st.Rotation += key.Rotation;
  st.Angle2 += key.Angle2;
  st.Angle3 += key.Angle3;
  st.Src[0] += key.SrcX;
  st.Src[1] += key.SrcY;
  st.Src2[0] += key.SrcX;
  st.Src2[1] += key.SrcY;
  st.Factor *= key.Factor;
  // A key that adds nothing, multiplies by white or is opaque leaves the
  // channels as they are: the sums and products below would give them back.
  st.AddColour =
      key.AddColour == 0 ? st.AddColour & 0xFFFFFF : ARGBAddSat(st.AddColour & 0xFFFFFF, key.AddColour & 0xFFFFFF);
  st.MulColour = key.MulColour == 0xFFFFFF ? st.MulColour & 0xFFFFFF : MulChannels(st.MulColour, key.MulColour);
  st.Alpha = KeyAlpha(st.Alpha, key.Alpha);
}

}  // namespace vnrun
