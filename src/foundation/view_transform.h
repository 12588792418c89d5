// TViewTransform: how a camera views the scene when it is drawn: a rotation
// (in turns) about the screen centre, a scale on each axis and an offset on
// each axis. Every screen object draws through one; the identity leaves the
// scene as it is.
#pragma once

namespace vnrun {

struct TViewTransform {
  float Angle = 0.0f;  // turns
  float ScaleY = 1.0f;
  float ScaleX = 1.0f;
  float OffsetY = 0.0f;
  float OffsetX = 0.0f;

  bool operator==(const TViewTransform&) const = default;
};

inline constexpr TViewTransform kIdentityView{};

}  // namespace vnrun
