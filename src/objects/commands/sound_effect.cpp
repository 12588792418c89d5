// The dsnd vocabulary: a channel of the effect layer (whole decoded sounds).
#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/sound.h"
#include "objects/commands/sound_messages.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

using TCall = TEffectSoundCall;

// Null without a sound facade: commands then do nothing and queries answer
// 0 and an empty text.
TDSound* Layer(const TCall& c) { return c.Target.Sound() ? &c.Target.Sound()->Effects() : nullptr; }
int Ch(const TCall& c) { return c.Target.Channel(); }
const TEffectRecord* Record(const TCall& c) { return Layer(c) ? Layer(c)->Record(Ch(c)) : nullptr; }
int State(const TCall& c) { return Layer(c) ? Layer(c)->GetState(Ch(c)) : 0; }

bool Load(const TCall& c) {
  std::string given;
  const std::string found = args::FoundFile(c, 1, given);
  TDSound* layer = Layer(c);
  const TEffectRecord* r = Record(c);
  // A name no path list finds fails before the layer would free the
  // channel: the channel keeps what it had.
  if (found.empty() || (layer && !layer->Load(Ch(c), found, r ? r->group : 0, false, 0)))
    args::Fail(sound_msg::kEffectLoadFailed, given);
  if (c.Engine.Settings.OldLoadTimeInvalidity) c.Script.DiscardElapsedTime();
  return true;
}

bool FileName(const TCall& c) {
  const TEffectRecord* r = Record(c);
  args::AnswerStr(c, r ? r->name : std::string());
  return true;
}

bool Play(const TCall& c) {
  if (TDSound* s = Layer(c)) s->Play(Ch(c), args::Int(c, 1) == 1, 0);
  return true;
}

bool Stop(const TCall& c) {
  if (TDSound* s = Layer(c)) s->Stop(Ch(c));
  return true;
}

bool Playing(const TCall& c) {
  args::AnswerInt(c, sound_answer::Playing(State(c)));
  return true;
}

bool GetState(const TCall& c) {
  const int state = State(c);
  args::AnswerIntStr(c, state, sound_answer::StateName(state));
  return true;
}

bool SetVolume(const TCall& c) {
  if (TDSound* s = Layer(c)) s->SetVolume(Ch(c), args::Int(c, 1));
  return true;
}

bool Volume(const TCall& c) {
  const TEffectRecord* r = Record(c);
  args::AnswerInt(c, r ? Layer(c)->GetVolume(Ch(c)) : 0);
  return true;
}

bool Free(const TCall& c) {
  if (TDSound* s = Layer(c)) s->FreeChannel(Ch(c));
  return true;
}

bool SetGroup(const TCall& c) {
  if (TDSound* s = Layer(c)) s->SetGroup(Ch(c), args::Int(c, 1));
  return true;
}

bool Group(const TCall& c) {
  const TEffectRecord* r = Record(c);
  args::AnswerInt(c, r ? r->group : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Load},
    {"?l", FileName},
    {"gf", FileName},
    {"p", Play},
    {"s", Stop},
    {"?p", Playing},
    {"gp", GetState},
    {"v", SetVolume},
    {"mv", SetVolume},
    {"?v", Volume},
    {"gv", Volume},
    {"i", Free},
    {"t", SetGroup},
    {"vtn", SetGroup},
    {"?t", Group},
    {"?vtn", Group},
});

}  // namespace

constinit const TVocabulary<TEffectSoundCall> kEffectSoundCommands{"effect sound", kRows};

}  // namespace vnrun
