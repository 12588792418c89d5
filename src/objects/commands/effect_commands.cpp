// eff: the screen compositor of the interpreter (the root's while \srct is
// set): transitions in and out, colour fades, freeze, back colour, the
// whole-screen redraw switch and the sound channels a ".b" transition plays
// on. Without a compositor the commands do nothing and queries answer 0.
#include "foundation/system_data.h"
#include "graphics/ruk_graphic.h"
#include "objects/commands/arguments.h"
#include "objects/commands/channel_range.h"
#include "objects/commands/effect_messages.h"
#include "objects/commands/view_commands.h"

namespace vnrun {

namespace {

using TCall = TEnginePartCall;

constexpr int32_t kOverAll = TRukGraphic::kOverAll;
constexpr int32_t kNoVagueness = -1;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kRgb = 0x00FFFFFFu;
// A colour fade's blend selects blend modes 2 + blend.
constexpr int32_t kLastFadeBlend = 6;

TRukGraphic* Screen(const TCall& call) { return ThreadGraphic(call.Engine, call.Script.Target()); }

enum class TDirection { In, Out };

// A colour fade runs from the fade's current target colour to the new one,
// so each fade first puts its starting colour there at once: a fade in runs
// from the opaque colour to clear, a fade out from clear to the opaque
// colour. Clear is the same colour with alpha 0.
void ColourFade(TRukGraphic& screen, TDirection direction, int32_t ms, uint32_t colour, int32_t blend,
                int32_t priority) {
  const uint32_t opaque = (colour & kRgb) | kOpaque, clear = colour & kRgb;
  if (!args::InRange(blend, 0, kLastFadeBlend)) blend = 0;
  if (direction == TDirection::In) {
    screen.StartColorFade(0, priority, blend, opaque);
    screen.StartColorFade(ms, priority, blend, clear);
  } else {
    screen.StartColorFade(0, priority, blend, clear);
    screen.StartColorFade(ms, priority, blend, opaque);
  }
}

// mode, time, then by mode: 2 colour, blend, priority; 0, 1 and 3 file,
// priority, vagueness. A file no path list finds is no file: a plain fade.
template <TDirection direction>
bool Fade(const TCall& call) {
  const auto [mode, ms] = args::Ints<2>(call);
  TRukGraphic* screen = Screen(call);
  if (mode == 2) {
    const int32_t colour = args::Int(call, 3);
    const int32_t blend = args::Int(call, 4);
    const int32_t priority = args::IntOr(call, 5, kOverAll);
    if (screen) ColourFade(*screen, direction, ms, static_cast<uint32_t>(colour), blend, priority);
  } else if (mode == 0 || mode == 1 || mode == 3) {
    std::string given;
    const std::string file = args::FoundFile(call, 3, given);
    const int32_t priority = args::IntOr(call, 4, kOverAll);
    const int32_t vagueness = args::IntOr(call, 5, kNoVagueness);
    if (screen && direction == TDirection::In) screen->StartTransitionIn(ms, priority, vagueness, file);
    if (screen && direction == TDirection::Out) screen->StartTransitionOut(ms, priority, vagueness, file);
  }
  if (call.Engine.Settings.OldLoadTimeInvalidity) call.Script.DiscardElapsedTime();
  return true;
}

bool End(const TCall& call) {
  if (TRukGraphic* screen = Screen(call)) screen->EndTransition();
  return true;
}

bool Freeze(const TCall& call) {
  const int32_t priority = args::IntOr(call, 1, kOverAll);
  if (TRukGraphic* screen = Screen(call)) screen->Freeze(priority);
  return true;
}

bool Frozen(const TCall& call) {
  const TRukGraphic* screen = Screen(call);
  args::AnswerInt(call, screen && screen->Kind() == TTransitionKind::Freeze ? 1 : 0);
  return true;
}

bool Accepted(const TCall&) { return true; }

bool BackColour(const TCall& call) {
  const int32_t colour = args::Int(call, 1);
  if (TRukGraphic* screen = Screen(call)) screen->SetBackColor(static_cast<uint32_t>(colour));
  return true;
}

// The colour as the compositor keeps it: opaque, 0xFFRRGGBB.
bool AskBackColour(const TCall& call) {
  const TRukGraphic* screen = Screen(call);
  args::AnswerInt(call, screen ? static_cast<int32_t>(screen->State().BackColour) : 0);
  return true;
}

bool FullRedraw(const TCall& call) {
  const bool on = args::Flag(call, 1);
  if (TRukGraphic* screen = Screen(call)) screen->SetFullRedraw(on);
  return true;
}

bool AskFullRedraw(const TCall& call) {
  const TRukGraphic* screen = Screen(call);
  args::AnswerInt(call, screen && screen->State().Afterimage ? 1 : 0);
  return true;
}

// The compositor keeps a channel in a byte: one beyond it is outside every
// layer, whatever the engine has.
bool InByte(int32_t channel) { return args::InRange(channel, 0, 255); }

bool LipSyncChannel(const TCall& call) {
  const int32_t channel = args::Int(call, 1);
  if (!InByte(channel) || !args::StreamChannelInRange(call.Engine, channel)) {
    args::Fail(effect_msg::kLipSyncChannelOutside);
  } else if (TRukGraphic* screen = Screen(call)) {
    screen->SetTransitionLipSyncChannel(channel);
  }
  return true;
}

bool AskLipSyncChannel(const TCall& call) {
  const TRukGraphic* screen = Screen(call);
  args::AnswerInt(call, screen ? screen->State().LipSyncChannel : 0);
  return true;
}

bool SoundChannel(const TCall& call) {
  const int32_t channel = args::Int(call, 1);
  if (!InByte(channel) || !args::EffectChannelInRange(call.Engine, channel)) {
    args::Fail(effect_msg::kSoundChannelOutside);
  } else if (TRukGraphic* screen = Screen(call)) {
    screen->SetTransitionSoundChannel(channel);
  }
  return true;
}

bool AskSoundChannel(const TCall& call) {
  const TRukGraphic* screen = Screen(call);
  args::AnswerInt(call, screen ? screen->State().EffectChannel : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"fdi", Fade<TDirection::In>},
    {"fdo", Fade<TDirection::Out>},
    {"i", End},
    {"c", Freeze},
    {"?c", Frozen},
    {"cc", Accepted},
    {"bg", BackColour},
    {"?bg", AskBackColour},
    {"mb", FullRedraw},
    {"?mb", AskFullRedraw},
    {"sc", LipSyncChannel},
    {"?sc", AskLipSyncChannel},
    {"dc", SoundChannel},
    {"?dc", AskSoundChannel},
});

}  // namespace

constinit const TVocabulary<TEnginePartCall> kEffectVocabulary{"effect", kRows};

}  // namespace vnrun
