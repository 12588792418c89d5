// cam: the camera of the interpreter (the root's while \srct is set). The
// camera keeps zooms as factors and the angle as a fraction of a turn; the
// scripts speak in percent and degrees, and p2 and p3 place the centre of
// the screen, so their queries answer in the same terms. Without a camera
// the commands do nothing and queries answer 0.
#include <cstdint>

#include "foundation/math_tables.h"
#include "foundation/system_data.h"
#include "graphics/camera.h"
#include "objects/commands/arguments.h"
#include "objects/commands/view_commands.h"

namespace vnrun {

namespace {

using TCall = TEnginePartCall;

constexpr double kDegreesPerTurn = 360.0;
constexpr double kPercent = 100.0;
// The camera keeps zooms and the angle in thousandths.
constexpr double kCameraUnit = 1000.0;

TCamera* Camera(const TCall& call) { return ThreadCamera(call.Engine, call.Script.Target()); }

// Half the screen of the settings record: a centre less it is the camera's
// position.
int32_t HalfWidth(const TCall& call) { return call.Engine.Settings.ScreenWidth / 2; }
int32_t HalfHeight(const TCall& call) { return call.Engine.Settings.ScreenHeight / 2; }

// x, y, time: zoom 100 % on both axes, angle 0.
bool Move(const TCall& call) {
  const auto [x, y, ms] = args::Ints<3>(call);
  if (TCamera* camera = Camera(call)) camera->SetTarget(ms, x, y, 1.0, 1.0, 0.0);
  return true;
}

// Centre x, y, zoom a %, zoom b %, [angle in degrees,] time.
template <bool withAngle>
bool MoveCentre(const TCall& call) {
  const auto [x, y, zoomX, zoomY] = args::Ints<4>(call);
  const int32_t degrees = withAngle ? args::Int(call, 5) : 0;
  const int32_t ms = args::Int(call, withAngle ? 6 : 5);
  if (TCamera* camera = Camera(call))
    camera->SetTarget(ms, static_cast<double>(x) - HalfWidth(call), static_cast<double>(y) - HalfHeight(call),
                      zoomX / kPercent, zoomY / kPercent, degrees / kDegreesPerTurn);
  return true;
}

bool Position(const TCall& call) {
  const TCamera* camera = Camera(call);
  args::AnswerInts(call, {camera ? camera->X() : 0, camera ? camera->Y() : 0});
  return true;
}

// Centre x, y, the zooms in percent and the angle in whole degrees.
bool Centre(const TCall& call) {
  const TCamera* camera = Camera(call);
  if (!camera) {
    args::AnswerInts(call, {0, 0, 0, 0, 0});
    return true;
  }
  const auto percent = [](int32_t thousandths) { return RoundHalfAway(thousandths * kPercent / kCameraUnit); };
  args::AnswerInts(call, {RoundHalfAway(static_cast<double>(camera->X()) + HalfWidth(call)),
                          RoundHalfAway(static_cast<double>(camera->Y()) + HalfHeight(call)), percent(camera->ZoomX()),
                          percent(camera->ZoomY()), RoundHalfAway(camera->Angle() * kDegreesPerTurn / kCameraUnit)});
  return true;
}

// A mode beyond the camera's byte is none of the named ones: linear.
bool Mode(const TCall& call) {
  const int32_t mode = args::Int(call, 1);
  if (TCamera* camera = Camera(call)) camera->SetMode(static_cast<uint8_t>(args::InRange(mode, 0, 255) ? mode : 1));
  return true;
}

bool AskMode(const TCall& call) {
  const TCamera* camera = Camera(call);
  args::AnswerInt(call, camera ? camera->Mode() : 0);
  return true;
}

bool Reset(const TCall& call) {
  if (TCamera* camera = Camera(call)) camera->Reset();
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"p", Move},
    {"p2", MoveCentre<false>},
    {"p3", MoveCentre<true>},
    {"?p", Position},
    {"?p2", Centre},
    {"?p3", Centre},
    {"mm", Mode},
    {"?mm", AskMode},
    {"i", Reset},
});

}  // namespace

constinit const TVocabulary<TEnginePartCall> kCameraVocabulary{"camera", kRows};

}  // namespace vnrun
