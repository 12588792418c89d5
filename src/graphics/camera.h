// TCamera: the view of one script interpreter. Position, zoom in x and y
// and an angle, each moved from a start to a target value over a duration
// with an easing mode, advanced every frame. Saved as a fixed 161-byte
// record.
#pragma once

#include <cstdint>

namespace vnrun {

class TStream;

class TCamera {
 public:
  static constexpr int kRecordSize = 161;

  TCamera() { Reset(); }

  // Everything zeroed, mode 1, then at once to (0, 0), zoom 1.0, angle 0.
  void Reset();
  // The easing mode of the next and of the running move.
  void SetMode(uint8_t mode) { mode_ = mode; }
  // x and y in pixels, zooms as factors (at least 0.001), the angle in
  // turns. Duration 0 moves at once.
  void SetTarget(int32_t duration, double x, double y, double zoomX, double zoomY, double angle);
  void Advance(int32_t dt);

  void SaveToStream(TStream& stream) const;
  // Throws EStreamError on a short stream, leaving the camera unchanged.
  void LoadFromStream(TStream& stream);

  int32_t X() const { return x_.Current; }
  int32_t Y() const { return y_.Current; }
  // Thousandths: 1000 is 1.0, and a full turn.
  int32_t ZoomX() const { return zoomX_.Current; }
  int32_t ZoomY() const { return zoomY_.Current; }
  int32_t Angle() const { return angle_.Current; }
  uint8_t Mode() const { return mode_; }
  int32_t Elapsed() const { return elapsed_; }
  int32_t Duration() const { return duration_; }
  bool Moving() const { return elapsed_ < duration_; }

  // The integer easing of a to b at t in 0..1024.
  static int32_t Ease(int32_t a, int32_t b, uint8_t mode, int32_t t);

 private:
  struct TValue {
    int32_t Current = 0, Start = 0, Target = 0;
  };
  TValue x_, y_, zoomX_, zoomY_, angle_;
  int32_t elapsed_ = 0;
  int32_t duration_ = 0;
  uint8_t mode_ = 1;
};

}  // namespace vnrun
