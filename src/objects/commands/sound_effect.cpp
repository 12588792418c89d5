// The dsnd vocabulary: a channel of the effect layer (whole decoded sounds).
#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/sound.h"
#include "objects/commands/sound_channel.h"
#include "objects/commands/sound_messages.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

using TCall = TEffectSoundCall;

// The channel helpers, and the commands both vocabularies share.
using namespace sound_channel;

// The shared loader, with the effect layer's own failure message.
bool Load(const TCall& c) { return sound_channel::Load(c, sound_msg::kEffectLoadFailed); }

bool Play(const TCall& c) {
  // Only an argument of exactly 1 passes true; the layer's last argument is always 0 here.
  if (TDSound* s = Layer(c)) s->Play(Ch(c), args::Int(c, 1) == 1, 0);
  return true;
}

bool Stop(const TCall& c) {
  if (TDSound* s = Layer(c)) s->Stop(Ch(c));
  return true;
}

bool SetVolume(const TCall& c) {
  if (TDSound* s = Layer(c)) s->SetVolume(Ch(c), args::Int(c, 1));
  return true;
}

bool Volume(const TCall& c) {
  // Record returns null whenever Layer does, so a record found here means Layer(c) is not null
  // when GetVolume is called.
  const TEffectRecord* r = Record(c);
  args::AnswerInt(c, r ? Layer(c)->GetVolume(Ch(c)) : 0);
  return true;
}

bool Free(const TCall& c) {
  if (TDSound* s = Layer(c)) s->FreeChannel(Ch(c));
  return true;
}

// Several commands have two names: ?l and gf, v and mv, ?v and gv, t and vtn, ?t and ?vtn each
// share one function.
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

constinit const TVocabulary<TEffectSoundCall> kEffectSoundVocabulary{"effect sound", kRows};

}  // namespace vnrun
