/*
 * Runs the game screen's transitions around the cell-draw compositor. A script call starts a
 * freeze, a fade, a rule wipe, a colour fade or a ".b" animation, and Update advances its clock
 * each frame. Render composes the frame and either queues the transition as one more draw or, at
 * priority kOverAll, blends the composed screen into transition_ afterwards; Present then shows
 * whichever buffer GetScreenBuffer picks. Everything shares state_ (the saved record) and the
 * frozen_ and transition_ buffers, which SetScreenSize sizes and EndTransition blacks out. While
 * the settings' SceneSkipping is on, freezing and every transition pass are skipped.
 */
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

// True only when the last dot lies in the final path part and is followed by exactly one
// character, b or B: "fade.b" qualifies, while "fade.bmp" and "dir.b\x" do not.
bool IsAnimationFile(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || file.find_first_of("\\/", dot) != std::string::npos) return false;
  return file.size() - dot == 2 && (file[dot + 1] == 'b' || file[dot + 1] == 'B');
}

// The same rule the saved record's Read applies: 9 or -1 becomes 3, and 7 stays 7.
int ClampedVagueness(int v) { return v < 0 || v > 7 ? 3 : v; }

std::string ClampedName(const std::string& file) {
  // Names longer than kNameMax (127) bytes are cut so they fit the record's name field.
  return file.substr(0, std::min<size_t>(file.size(), TRukGraphicState::kNameMax));
}

// Rows of the source written into the destination, obeying the
// alternate-line switch.
void CopyRows(const TARGB8888& from, TARGB8888& to) {
  // Nothing is copied when either image has no pixels.
  if (!from.HasPixels() || !to.HasPixels()) return;
  // Only the overlap of the two sizes is copied, at 4 bytes a pixel; rows that ARGBRowVisible
  // rejects keep what the destination held.
  const int w = std::min(from.GetWidth(), to.GetWidth()), h = std::min(from.GetHeight(), to.GetHeight());
  for (int y = 0; y < h; ++y)
    if (ARGBRowVisible(y)) std::memcpy(to.ScanLine(y), from.ScanLine(y), static_cast<size_t>(w) * 4);
  to.Changed();
}

}  // namespace

TRukGraphic::TRukGraphic(std::unique_ptr<TTransitionPlayer> player) : player_(std::move(player)) {
  // The channels start at the player's defaults, but Reset later returns them to the record's 0.
  state_.EffectChannel = static_cast<uint8_t>(player_->DefaultEffectChannel());
  state_.LipSyncChannel = static_cast<uint8_t>(player_->DefaultLipSyncChannel());
  const TSystemData& settings = GSystemData();
  SetScreenSize(settings.ScreenWidth, settings.ScreenHeight);
  // dirty_ makes the first cell present cover the whole frame.
  dirty_ = true;
}

TRukGraphic::~TRukGraphic() = default;

// Read from the global settings at each call, so it can change between frames.
bool TRukGraphic::FastForwarding() { return GSystemData().SceneSkipping; }

void TRukGraphic::SetScreenSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The rebuild is skipped when the size is unchanged and frozen_ already has a bitmap; otherwise
  // both buffers are resized and blacked, which drops any frozen picture.
  if (width == w_ && height == h_ && frozen_.Bitmap()) return;
  w_ = width;
  h_ = height;
  cell_.SetScreenSize(width, height);
  frozen_.SetSize(width, height);
  transition_.SetSize(width, height);
  FillBlack(frozen_);
  FillBlack(transition_);
}

void TRukGraphic::FillBlack(TARGB8888& image) {
  if (image.HasPixels()) image.FillRect(0, 0, image.GetWidth(), image.GetHeight(), 0xFF000000u);
  image.Changed();
}

void TRukGraphic::Reset() {
  state_ = TRukGraphicState{};
  state_.BackColour = 0;
  EndTransition();
  cell_.Reset();
  // The kind is cleared by the record reset above, so EndTransition copies nothing onto the screen
  // here.
  player_->Reset();
  SetScreenSize(w_, h_);
  state_.BackColour = 0xFF000000u;
}

// ------------------------------------------------------------------ starting

void TRukGraphic::BeginStart(int duration, int priority) {
  // Shared first step of the start calls: the clock restarts at 0 of duration. The kind is left to
  // the caller, so a call that sets none keeps the previous kind with the new clock.
  player_->Reset();
  state_.FileName.clear();
  state_.Priority = priority;
  state_.Elapsed = 0;
  state_.Duration = duration;
  dirty_ = true;
}

void TRukGraphic::Freeze(int priority) {
  player_->Reset();
  // A freeze already in place keeps its first picture, and nothing is captured while
  // fast-forwarding.
  if (FastForwarding() || Kind() == TTransitionKind::Freeze) return;
  TARGB8888& screen = cell_.Screen();
  // Below kOverAll, the tree is first drawn up to the priority so the capture holds only what lies
  // below it, then redrawn whole.
  if (priority != kOverAll) {
    if (RedrawCallback) RedrawCallback(priority);
    frozen_.Assign(&screen);
    if (RedrawCallback) RedrawCallback(kOverAll);
  } else {
    if (RedrawCallback) RedrawCallback(kOverAll);
    frozen_.Assign(&screen);
  }
  // The capture is made fully opaque.
  if (frozen_.HasPixels()) frozen_.SetAlphaRect(0, 0, w_, h_, 255);
  frozen_.Changed();
  state_.Kind = static_cast<uint8_t>(TTransitionKind::Freeze);
  state_.Priority = priority;
  state_.Elapsed = state_.Duration = 0;
  // A colour fade started after this begins from opaque black, since StartColorFade takes
  // FadeStart from FadeTarget.
  state_.FadeTarget = 0xFF000000u;
  state_.FadeBlend = 0;
  dirty_ = true;
}

void TRukGraphic::StartTransitionIn(int duration, int priority, int vagueness, const std::string& file) {
  BeginStart(duration, priority);
  if (file.empty()) {
    // No file: the frozen picture fades away over the new screen.
    state_.Kind = static_cast<uint8_t>(TTransitionKind::FadeIn);
  } else if (IsAnimationFile(file)) {
    // The animation's bank image 0 is the frozen picture, so nothing starts when frozen_ has no
    // pixels.
    if (!frozen_.HasPixels()) return;
    state_.Kind = static_cast<uint8_t>(TTransitionKind::Animation);
    state_.FileName = ClampedName(file);
    player_->LoadFile(state_.FileName);
    player_->Place(0, 0, kAnimationDepth);
    player_->SetBankImage0(frozen_);
    player_->StartState0();
    player_->SetChannels(state_.EffectChannel, state_.LipSyncChannel);
    player_->Show();
  } else {
    // The file's blue channel becomes frozen_'s alpha, which the rule dissolve reads at the stored
    // vagueness.
    state_.Kind = static_cast<uint8_t>(TTransitionKind::RuleIn);
    state_.Vagueness = ClampedVagueness(vagueness);
    state_.FileName = ClampedName(file);
    LoadScreenMask(state_.FileName);
  }
}

void TRukGraphic::StartTransitionOut(int duration, int priority, int vagueness, const std::string& file) {
  BeginStart(duration, priority);
  if (file.empty()) {
    state_.Kind = static_cast<uint8_t>(TTransitionKind::FadeOut);
  } else if (!IsAnimationFile(file)) {
    state_.Kind = static_cast<uint8_t>(TTransitionKind::RuleOut);
    state_.Vagueness = ClampedVagueness(vagueness);
    state_.FileName = ClampedName(file);
    LoadScreenMask(state_.FileName);
  }
}

void TRukGraphic::StartColorFade(int duration, int priority, int blend, uint32_t argb) {
  BeginStart(duration, priority);
  // Successive fades chain: after a fade to 0x80FF0000, the next one begins at that colour.
  state_.FadeStart = state_.FadeTarget;
  state_.Kind = static_cast<uint8_t>(TTransitionKind::ColourFade);
  state_.FadeTarget = argb;
  // Render and ApplyPostPass use blend mode 2 + FadeBlend.
  state_.FadeBlend = static_cast<uint8_t>(blend);
}

bool TRukGraphic::LoadScreenMask(const std::string& file) {
  std::unique_ptr<TMemoryStream> stream = OpenGameFile(file, ImageEntryNeed(file));
  if (!stream) return false;
  TARGB8888 mask(false);
  // Either load exception becomes false, leaving frozen_'s alpha as it was.
  try {
    if (!mask.LoadFromStream(stream.get(), file) || !mask.HasPixels()) return false;
  } catch (const EARGBLoadError&) {
    return false;
  } catch (const EStreamError&) {
    return false;
  }
  frozen_.CopyBlueToAlpha(&mask);
  frozen_.Changed();
  return true;
}

void TRukGraphic::EndTransition() {
  TARGB8888& screen = cell_.Screen();
  switch (Kind()) {
    case TTransitionKind::Freeze:
      // The freeze's picture is written onto the screen so the screen still shows it once the
      // freeze ends.
      CopyRows(frozen_, screen);
      break;
    case TTransitionKind::FadeOut:
    case TTransitionKind::RuleOut:
    case TTransitionKind::ColourFade:
      // Only a transition over everything wrote the transition buffer; a
      // queued one left it black, and the screen image already holds it.
      if (state_.Priority == kOverAll) CopyRows(transition_, screen);
      break;
    default:
      break;
  }
  // The next render redraws everything; the record returns to no transition at kOverAll, and both
  // buffers are blacked.
  cell_.InvalidateAll();
  player_->Reset();
  state_.Elapsed = 0;
  state_.Priority = kOverAll;
  state_.Kind = static_cast<uint8_t>(TTransitionKind::None);
  state_.Duration = 0;
  state_.FadeTarget = 0;
  state_.FadeBlend = 0;
  state_.Afterimage = 0;
  dirty_ = true;
  FillBlack(frozen_);
  FillBlack(transition_);
}

// ------------------------------------------------------------------ per frame

void TRukGraphic::Update(int elapsedMs) {
  // Elapsed advances in 64 bits and stops at Duration: Elapsed 900, Duration 1000 and a 250 ms
  // step give 1000, not 1150. A Duration of 0 counts as reached at once.
  if (state_.Elapsed < state_.Duration)
    state_.Elapsed =
        static_cast<int32_t>(std::min<int64_t>(int64_t{state_.Elapsed} + elapsedMs, int64_t{state_.Duration}));
  const bool reached = state_.Elapsed >= state_.Duration;
  auto finish = [&](TTransitionKind next) {
    state_.Kind = static_cast<uint8_t>(next);
    cell_.InvalidateAll();
    dirty_ = true;
  };
  switch (Kind()) {
    case TTransitionKind::FadeIn:
    case TTransitionKind::RuleIn:
    case TTransitionKind::In6:
      // In-kinds end with nothing shown over the screen.
      if (reached) finish(TTransitionKind::None);
      break;
    case TTransitionKind::FadeOut:
    case TTransitionKind::RuleOut:
    case TTransitionKind::Out7:
      // Out-kinds end as a freeze, so the covering picture stays until EndTransition.
      if (reached) finish(TTransitionKind::Freeze);
      break;
    case TTransitionKind::ColourFade:
      // A colour fade ends by itself only when its target alpha is 0; a fade to an opaque colour
      // holds that colour.
      if (reached && (state_.FadeTarget >> 24) == 0) finish(TTransitionKind::None);
      break;
    case TTransitionKind::Animation: {
      const int length = player_->LengthMs();
      player_->SetSpeed(
          length > 0 && state_.Duration > 0 ? static_cast<float>(static_cast<double>(length) / state_.Duration) : 1.0f);
      player_->Update(kOverAll, elapsedMs);
      // Ended without finish, so no full invalidate follows.
      if (player_->AllLayersEnded()) state_.Kind = static_cast<uint8_t>(TTransitionKind::None);
      break;
    }
    default:
      break;
  }
}

int TRukGraphic::Progress() const {
  // A transition of no length is at its end at once: a colour fade of 0 ms
  // shows its colour (it would otherwise hold the start colour for good).
  if (state_.Duration <= 0) return 255;
  // For example, 250 of 1000 ms gives 250*255/1000 = 63.75, truncated to 63.
  return static_cast<int>(std::clamp<int64_t>(int64_t{state_.Elapsed} * 255 / state_.Duration, 0, 255));
}

uint32_t TRukGraphic::FadeColour(int a) const { return ARGBLerp(state_.FadeStart, state_.FadeTarget, a); }

bool TRukGraphic::PostPassKind() const {
  const auto k = Kind();
  // Without a transition the composed screen is shown as it is: no pass
  // (a whole-frame copy each frame for nothing).
  return state_.Priority == kOverAll && k != TTransitionKind::None && k != TTransitionKind::Freeze &&
         k != TTransitionKind::Animation;
}

void TRukGraphic::Render(bool alternateLines, float r1, float r2, float scaleX, float scaleY, int depthLimit) {
  cell_.CameraDepthLimit = kCameraDepthLimit;
  const uint32_t back = state_.BackColour;
  if (FastForwarding()) {
    cell_.Render(back, alternateLines, r1, r2, scaleX, scaleY, depthLimit);
    return;
  }
  // With Afterimage set, the compositor is invalidated each frame.
  if (state_.Afterimage) cell_.Invalidate();
  const int a = Progress();
  const float w = static_cast<float>(w_), h = static_cast<float>(h_);
  const float depth = static_cast<float>(state_.Priority);
  // Queued freezes and animations are capped at depth 60000, below kAnimationDepth.
  const float queuedDepth = static_cast<float>(std::min(kQueuedDepthMax, state_.Priority));
  // Queued kinds are added to the draw list at the priority's depth; freezes and animations are
  // always queued.
  if (!PostPassKind()) {
    switch (Kind()) {
      case TTransitionKind::Freeze:
        cell_.AddImageRect(&frozen_, 0, 0, 0, 0, 0, w, h, queuedDepth, 255, 0, 0xFFFFFF, 1);
        break;
      case TTransitionKind::FadeIn:
      case TTransitionKind::FadeOut: {
        const int opacity = Kind() == TTransitionKind::FadeIn ? 255 - a : a;
        cell_.AddImageRect(&frozen_, 0, 0, 0, 0, 0, w, h, depth, opacity, 0, 0xFFFFFF, 2);
        break;
      }
      case TTransitionKind::RuleIn:
      case TTransitionKind::RuleOut: {
        const int opacity = Kind() == TTransitionKind::RuleIn ? 255 - a : a;
        cell_.AddRuleTransition(&frozen_, opacity, 0, 0, 0, 0, w, h, depth, 0, 0xFFFFFF, 2, state_.Vagueness);
        break;
      }
      case TTransitionKind::ColourFade:
        cell_.AddColourRect(FadeColour(a), 2 + state_.FadeBlend, 0, 0, w, h, depth);
        break;
      case TTransitionKind::Animation:
        player_->Draw(cell_, queuedDepth);
        break;
      default:
        break;
    }
  }
  cell_.Render(back, alternateLines, r1, r2, scaleX, scaleY, depthLimit);
  // Post-pass kinds blend the just-composed screen into transition_ after rendering.
  if (PostPassKind()) {
    TARGBAlternateLineScope scope(alternateLines);
    ApplyPostPass(a);
  }
}

void TRukGraphic::ApplyPostPass(int a) {
  // The composed screen is only read; the picture to show is written into transition_.
  const TARGB8888& screen = cell_.Screen();
  switch (Kind()) {
    case TTransitionKind::FadeIn:
    case TTransitionKind::FadeOut:
      frozen_.CrossfadeTo(&transition_, &screen, 0, 0, 0, 0, w_, h_, Kind() == TTransitionKind::FadeIn ? 255 - a : a);
      break;
    case TTransitionKind::RuleIn:
    case TTransitionKind::RuleOut: {
      const int progress = Kind() == TTransitionKind::RuleIn ? 255 - a : a;
      // The dissolve writes nothing at progress 0, where none of the frozen
      // picture shows: the frame is then the screen itself.
      if (progress < 1)
        CopyRows(screen, transition_);
      else
        frozen_.RuleDissolveTo(&transition_, &screen, 0, 0, 0, 0, w_, h_, progress, state_.Vagueness);
      break;
    }
    case TTransitionKind::ColourFade:
      // The fade colour is blended over the screen with blend mode 2 + FadeBlend.
      screen.ColourBlendTo(&transition_, 0, 0, w_, h_, FadeColour(a),
                           static_cast<TBlendMode>(static_cast<uint8_t>(2 + state_.FadeBlend)));
      break;
    default:
      // Kinds 6 and 7 run their clock but draw nothing: the frame shows as
      // composed.
      CopyRows(screen, transition_);
      break;
  }
  transition_.Changed();
}

TARGB8888& TRukGraphic::GetScreenBuffer() {
  const auto k = state_.Kind;
  // Kinds 2..8 are the ones PostPassKind passes, so a freeze or an animation shows the composed
  // screen.
  if (!FastForwarding() && state_.Priority == kOverAll && k >= 2 && k <= 8) return transition_;
  return cell_.Screen();
}

void TRukGraphic::Present(TDDDD7* display, int x, int y, bool whole, bool alternateLines) {
  if (FastForwarding()) {
    cell_.PresentToSurface(display, x, y, whole, alternateLines);
  } else if (&GetScreenBuffer() != &cell_.Screen()) {
    bool written;
    {
      TARGBAlternateLineScope scope(alternateLines);
      written = transition_.CopyToSurface(display, x, y, 0, 0, transition_.GetWidth(), transition_.GetHeight());
    }
    if (written) display->Present(true);
  } else {
    // A dirty frame is presented whole.
    cell_.PresentToSurface(display, x, y, whole || dirty_, alternateLines);
  }
  // dirty_ is cleared after every present, whichever path ran.
  dirty_ = false;
}

bool TRukGraphic::SaveScreenshot(TStream* stream) {
  if (!stream) return false;
  const TARGB8888& shown = GetScreenBuffer();
  if (&shown == &cell_.Screen()) return cell_.SaveScreenshot(stream);
  // A copy is made opaque so the shown buffer keeps its own alpha.
  TARGB8888 copy(false);
  copy.Assign(&shown);
  if (copy.HasPixels()) copy.SetAlphaRect(0, 0, copy.GetWidth(), copy.GetHeight(), 255);
  return copy.SaveToStream(stream);
}

}  // namespace vnrun
