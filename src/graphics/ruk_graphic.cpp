#include "graphics/ruk_graphic.h"

#include <algorithm>
#include <cstring>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "graphics/image_head.h"

namespace vnrun {

namespace {

bool IsAnimationFile(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || file.find_first_of("\\/", dot) != std::string::npos) return false;
  return file.size() - dot == 2 && (file[dot + 1] == 'b' || file[dot + 1] == 'B');
}

int ClampedVagueness(int v) { return v < 0 || v > 7 ? 3 : v; }

std::string ClampedName(const std::string& file) {
  return file.substr(0, std::min<size_t>(file.size(), TRukGraphicState::kNameMax));
}

// Rows of the source written into the destination, obeying the
// alternate-line switch.
void CopyRows(const TARGB8888& from, TARGB8888& to) {
  if (!from.HasPixels() || !to.HasPixels()) return;
  const int w = std::min(from.GetWidth(), to.GetWidth()), h = std::min(from.GetHeight(), to.GetHeight());
  for (int y = 0; y < h; ++y)
    if (ARGBRowVisible(y)) std::memcpy(to.ScanLine(y), from.ScanLine(y), static_cast<size_t>(w) * 4);
  to.Changed();
}

}  // namespace

TRukGraphic::TRukGraphic(std::unique_ptr<TTransitionPlayer> player) : Player_(std::move(player)) {
  State_.EffectChannel = static_cast<uint8_t>(Player_->DefaultEffectChannel());
  State_.LipSyncChannel = static_cast<uint8_t>(Player_->DefaultLipSyncChannel());
  const TSystemData& settings = GSystemData();
  SetScreenSize(settings.ScreenWidth, settings.ScreenHeight);
  Dirty_ = true;
}

TRukGraphic::~TRukGraphic() = default;

bool TRukGraphic::FastForwarding() { return GSystemData().SceneSkipping; }

void TRukGraphic::SetScreenSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == W_ && height == H_ && Frozen_.Bitmap()) return;
  W_ = width;
  H_ = height;
  Cell_.SetScreenSize(width, height);
  Frozen_.SetSize(width, height);
  Transition_.SetSize(width, height);
  FillBlack(Frozen_);
  FillBlack(Transition_);
}

void TRukGraphic::FillBlack(TARGB8888& image) {
  if (image.HasPixels()) image.FillRect(0, 0, image.GetWidth(), image.GetHeight(), 0xFF000000u);
  image.Changed();
}

void TRukGraphic::Reset() {
  State_ = TRukGraphicState{};
  State_.BackColour = 0;
  EndTransition();
  Cell_.Reset();
  Player_->Reset();
  SetScreenSize(W_, H_);
  State_.BackColour = 0xFF000000u;
}

// ------------------------------------------------------------------ starting

void TRukGraphic::BeginStart(int duration, int priority) {
  Player_->Reset();
  State_.FileName.clear();
  State_.Priority = priority;
  State_.Elapsed = 0;
  State_.Duration = duration;
  Dirty_ = true;
}

void TRukGraphic::Freeze(int priority) {
  Player_->Reset();
  if (FastForwarding() || Kind() == TTransitionKind::Freeze) return;
  TARGB8888& screen = Cell_.Screen();
  if (priority != kOverAll) {
    if (RedrawCallback) RedrawCallback(priority);
    Frozen_.Assign(&screen);
    if (RedrawCallback) RedrawCallback(kOverAll);
  } else {
    if (RedrawCallback) RedrawCallback(kOverAll);
    Frozen_.Assign(&screen);
  }
  if (Frozen_.HasPixels()) Frozen_.SetAlphaRect(0, 0, W_, H_, 255);
  Frozen_.Changed();
  State_.Kind = static_cast<uint8_t>(TTransitionKind::Freeze);
  State_.Priority = priority;
  State_.Elapsed = State_.Duration = 0;
  State_.FadeTarget = 0xFF000000u;
  State_.FadeBlend = 0;
  Dirty_ = true;
}

void TRukGraphic::StartTransitionIn(int duration, int priority, int vagueness, const std::string& file) {
  BeginStart(duration, priority);
  if (file.empty()) {
    State_.Kind = static_cast<uint8_t>(TTransitionKind::FadeIn);
  } else if (IsAnimationFile(file)) {
    if (!Frozen_.HasPixels()) return;
    State_.Kind = static_cast<uint8_t>(TTransitionKind::Animation);
    State_.FileName = ClampedName(file);
    Player_->LoadFile(State_.FileName);
    Player_->Place(0, 0, kAnimationDepth);
    Player_->SetBankImage0(Frozen_);
    Player_->StartState0();
    Player_->SetChannels(State_.EffectChannel, State_.LipSyncChannel);
    Player_->Show();
  } else {
    State_.Kind = static_cast<uint8_t>(TTransitionKind::RuleIn);
    State_.Vagueness = ClampedVagueness(vagueness);
    State_.FileName = ClampedName(file);
    LoadScreenMask(State_.FileName);
  }
}

void TRukGraphic::StartTransitionOut(int duration, int priority, int vagueness, const std::string& file) {
  BeginStart(duration, priority);
  if (file.empty()) {
    State_.Kind = static_cast<uint8_t>(TTransitionKind::FadeOut);
  } else if (!IsAnimationFile(file)) {
    State_.Kind = static_cast<uint8_t>(TTransitionKind::RuleOut);
    State_.Vagueness = ClampedVagueness(vagueness);
    State_.FileName = ClampedName(file);
    LoadScreenMask(State_.FileName);
  }
}

void TRukGraphic::StartColorFade(int duration, int priority, int blend, uint32_t argb) {
  BeginStart(duration, priority);
  State_.FadeStart = State_.FadeTarget;
  State_.Kind = static_cast<uint8_t>(TTransitionKind::ColourFade);
  State_.FadeTarget = argb;
  State_.FadeBlend = static_cast<uint8_t>(blend);
}

bool TRukGraphic::LoadScreenMask(const std::string& file) {
  std::unique_ptr<TMemoryStream> stream = OpenGameFile(file, ImageEntryNeed(file));
  if (!stream) return false;
  TARGB8888 mask(false);
  try {
    if (!mask.LoadFromStream(stream.get(), file) || !mask.HasPixels()) return false;
  } catch (const EARGBLoadError&) {
    return false;
  } catch (const EStreamError&) {
    return false;
  }
  Frozen_.CopyBlueToAlpha(&mask);
  Frozen_.Changed();
  return true;
}

void TRukGraphic::EndTransition() {
  TARGB8888& screen = Cell_.Screen();
  switch (Kind()) {
    case TTransitionKind::Freeze:
      CopyRows(Frozen_, screen);
      break;
    case TTransitionKind::FadeOut:
    case TTransitionKind::RuleOut:
    case TTransitionKind::ColourFade:
      // Only a transition over everything wrote the transition buffer; a
      // queued one left it black, and the screen image already holds it.
      if (State_.Priority == kOverAll) CopyRows(Transition_, screen);
      break;
    default:
      break;
  }
  Cell_.InvalidateAll();
  Player_->Reset();
  State_.Elapsed = 0;
  State_.Priority = kOverAll;
  State_.Kind = static_cast<uint8_t>(TTransitionKind::None);
  State_.Duration = 0;
  State_.FadeTarget = 0;
  State_.FadeBlend = 0;
  State_.Afterimage = 0;
  Dirty_ = true;
  FillBlack(Frozen_);
  FillBlack(Transition_);
}

// ------------------------------------------------------------------ per frame

void TRukGraphic::Update(int elapsedMs) {
  if (State_.Elapsed < State_.Duration)
    State_.Elapsed =
        static_cast<int32_t>(std::min<int64_t>(int64_t{State_.Elapsed} + elapsedMs, int64_t{State_.Duration}));
  const bool reached = State_.Elapsed >= State_.Duration;
  auto finish = [&](TTransitionKind next) {
    State_.Kind = static_cast<uint8_t>(next);
    Cell_.InvalidateAll();
    Dirty_ = true;
  };
  switch (Kind()) {
    case TTransitionKind::FadeIn:
    case TTransitionKind::RuleIn:
    case TTransitionKind::In6:
      if (reached) finish(TTransitionKind::None);
      break;
    case TTransitionKind::FadeOut:
    case TTransitionKind::RuleOut:
    case TTransitionKind::Out7:
      if (reached) finish(TTransitionKind::Freeze);
      break;
    case TTransitionKind::ColourFade:
      if (reached && (State_.FadeTarget >> 24) == 0) finish(TTransitionKind::None);
      break;
    case TTransitionKind::Animation: {
      const int length = Player_->LengthMs();
      Player_->SetSpeed(
          length > 0 && State_.Duration > 0 ? static_cast<float>(static_cast<double>(length) / State_.Duration) : 1.0f);
      Player_->Update(kOverAll, elapsedMs);
      if (Player_->AllLayersEnded()) State_.Kind = static_cast<uint8_t>(TTransitionKind::None);
      break;
    }
    default:
      break;
  }
}

int TRukGraphic::Progress() const {
  // A transition of no length is at its end at once: a colour fade of 0 ms
  // shows its colour (it would otherwise hold the start colour for good).
  if (State_.Duration <= 0) return 255;
  return static_cast<int>(std::clamp<int64_t>(int64_t{State_.Elapsed} * 255 / State_.Duration, 0, 255));
}

uint32_t TRukGraphic::FadeColour(int a) const { return ARGBLerp(State_.FadeStart, State_.FadeTarget, a); }

bool TRukGraphic::PostPassKind() const {
  const auto k = Kind();
  // Without a transition the composed screen is shown as it is: no pass
  // (a whole-frame copy each frame for nothing).
  return State_.Priority == kOverAll && k != TTransitionKind::None && k != TTransitionKind::Freeze &&
         k != TTransitionKind::Animation;
}

void TRukGraphic::Render(bool alternateLines, int depthLimit, float r1, float r2, float scaleX, float scaleY) {
  Cell_.CameraDepthLimit = kCameraDepthLimit;
  const uint32_t back = State_.BackColour;
  if (FastForwarding()) {
    Cell_.Render(back, alternateLines, r1, r2, scaleX, scaleY, depthLimit);
    return;
  }
  if (State_.Afterimage) Cell_.Invalidate();
  const int a = Progress();
  const float w = static_cast<float>(W_), h = static_cast<float>(H_);
  const float depth = static_cast<float>(State_.Priority);
  const float queuedDepth = static_cast<float>(std::min(kQueuedDepthMax, State_.Priority));
  if (!PostPassKind()) {
    switch (Kind()) {
      case TTransitionKind::Freeze:
        Cell_.AddImageRect(&Frozen_, 0, 0, 0, 0, 0, w, h, queuedDepth, 255, 0, 0xFFFFFF, 1);
        break;
      case TTransitionKind::FadeIn:
      case TTransitionKind::FadeOut: {
        const int opacity = Kind() == TTransitionKind::FadeIn ? 255 - a : a;
        Cell_.AddImageRect(&Frozen_, 0, 0, 0, 0, 0, w, h, depth, opacity, 0, 0xFFFFFF, 2);
        break;
      }
      case TTransitionKind::RuleIn:
      case TTransitionKind::RuleOut: {
        const int opacity = Kind() == TTransitionKind::RuleIn ? 255 - a : a;
        Cell_.AddRuleTransition(&Frozen_, opacity, 0, 0, 0, 0, w, h, depth, 0, 0xFFFFFF, 2, State_.Vagueness);
        break;
      }
      case TTransitionKind::ColourFade:
        Cell_.AddColourRect(FadeColour(a), 2 + State_.FadeBlend, 0, 0, w, h, depth);
        break;
      case TTransitionKind::Animation:
        Player_->Draw(Cell_, queuedDepth);
        break;
      default:
        break;
    }
  }
  Cell_.Render(back, alternateLines, r1, r2, scaleX, scaleY, depthLimit);
  if (PostPassKind()) {
    TARGBAlternateLineScope scope(alternateLines);
    ApplyPostPass(a);
  }
}

void TRukGraphic::ApplyPostPass(int a) {
  const TARGB8888& screen = Cell_.Screen();
  switch (Kind()) {
    case TTransitionKind::FadeIn:
    case TTransitionKind::FadeOut:
      Frozen_.CrossfadeTo(&Transition_, &screen, 0, 0, 0, 0, W_, H_, Kind() == TTransitionKind::FadeIn ? 255 - a : a);
      break;
    case TTransitionKind::RuleIn:
    case TTransitionKind::RuleOut: {
      const int progress = Kind() == TTransitionKind::RuleIn ? 255 - a : a;
      // The dissolve writes nothing at progress 0, where none of the frozen
      // picture shows: the frame is then the screen itself.
      if (progress < 1)
        CopyRows(screen, Transition_);
      else
        Frozen_.RuleDissolveTo(&Transition_, &screen, 0, 0, 0, 0, W_, H_, progress, State_.Vagueness);
      break;
    }
    case TTransitionKind::ColourFade:
      screen.ColourBlendTo(&Transition_, 0, 0, W_, H_, FadeColour(a),
                           static_cast<TBlendMode>(static_cast<uint8_t>(2 + State_.FadeBlend)));
      break;
    default:
      // Kinds 6 and 7 run their clock but draw nothing: the frame shows as
      // composed.
      CopyRows(screen, Transition_);
      break;
  }
  Transition_.Changed();
}

TARGB8888& TRukGraphic::GetScreenBuffer() {
  const auto k = State_.Kind;
  if (!FastForwarding() && State_.Priority == kOverAll && k >= 2 && k <= 8) return Transition_;
  return Cell_.Screen();
}

void TRukGraphic::Present(TDDDD7* display, int x, int y, bool whole, bool alternateLines) {
  if (FastForwarding()) {
    Cell_.PresentToSurface(display, x, y, whole, alternateLines);
  } else if (&GetScreenBuffer() != &Cell_.Screen()) {
    bool written;
    {
      TARGBAlternateLineScope scope(alternateLines);
      written = Transition_.CopyToSurface(display, x, y, 0, 0, Transition_.GetWidth(), Transition_.GetHeight());
    }
    if (written) display->Present(true);
  } else {
    Cell_.PresentToSurface(display, x, y, whole || Dirty_, alternateLines);
  }
  Dirty_ = false;
}

bool TRukGraphic::SaveScreenshot(TStream* stream) {
  if (!stream) return false;
  const TARGB8888& shown = GetScreenBuffer();
  if (&shown == &Cell_.Screen()) return Cell_.SaveScreenshot(stream);
  TARGB8888 copy(false);
  copy.Assign(&shown);
  if (copy.HasPixels()) copy.SetAlphaRect(0, 0, copy.GetWidth(), copy.GetHeight(), 255);
  return copy.SaveToStream(stream);
}

}  // namespace vnrun
