// The snd vocabulary: a channel of the stream layer (music and voices with
// fades, equaliser, gain control and seeking).
#include <cmath>

#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/sound.h"
#include "objects/commands/sound_channel.h"
#include "objects/commands/sound_messages.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

using TCall = TStreamSoundCall;

// The channel helpers, and the commands both vocabularies share.
using namespace sound_channel;

bool Load(const TCall& c) { return sound_channel::Load(c, sound_msg::kStreamLoadFailed); }

bool Play(const TCall& c) {
  if (TSSound* s = Layer(c)) s->Play(Ch(c), args::Int(c, 1) == 1);
  return true;
}

bool Stop(const TCall& c) {
  TSSound* s = Layer(c);
  if (!s) return true;
  if (args::Int(c, 1) == 0) {
    s->Stop(Ch(c));
  } else {
    s->Pause(Ch(c));
  }
  return true;
}

// Arguments are evaluated in their order (an expression may assign), so
// each goes into a local before the call that takes them.
bool Fade(const TCall& c) {
  const int32_t volume = args::Int(c, 1);
  const int32_t ms = args::Int(c, 2);
  if (TSSound* s = Layer(c)) s->Fade(Ch(c), volume, ms);
  return true;
}

bool Volume(const TCall& c) {
  const TStreamRecord* r = Record(c);
  args::AnswerInt(c, r ? r->volume : 0);
  return true;
}

bool GetVolume(const TCall& c) {
  const TStreamRecord* r = Record(c);
  args::AnswerIntStr(c, r ? r->volume : 0, {});
  return true;
}

bool GetFile(const TCall& c) {
  const TStreamRecord* r = Record(c);
  args::AnswerIntStr(c, State(c) != 0 ? 1 : 0, r ? r->name : std::string());
  return true;
}

bool Length(const TCall& c) {
  args::AnswerIntStr(c, Layer(c) ? Layer(c)->GetLength(Ch(c)) : 0, {});
  return true;
}

bool Seek(const TCall& c) {
  if (TSSound* s = Layer(c)) s->Seek(Ch(c), args::Int(c, 1));
  return true;
}

bool Time(const TCall& c) {
  args::AnswerInt(c, Layer(c) ? Layer(c)->GetTime(Ch(c)) : 0);
  return true;
}

bool Position(const TCall& c) {
  args::AnswerInt(c, Layer(c) ? Layer(c)->GetPosition(Ch(c)) : 0);
  return true;
}

bool Level(const TCall& c) {
  const double level = Layer(c) ? Layer(c)->GetLevel(Ch(c), args::Int(c, 1)) : 0;
  args::AnswerInt(c, std::isfinite(level) ? static_cast<int32_t>(std::lround(level)) : 0);
  return true;
}

bool SkipSilence(const TCall& c) {
  if (TSSound* s = Layer(c)) s->SkipSilence(Ch(c), args::Int(c, 1));
  return true;
}

bool Reset(const TCall& c) {
  if (TSSound* s = Layer(c)) s->ResetChannel(Ch(c));
  return true;
}

bool Swap(const TCall& c) {
  const int32_t a = args::Int(c, 1);
  const int32_t b = args::Int(c, 2);
  if (TSSound* s = Layer(c)) s->SwapChannels(a, b);
  return true;
}

// One argument: a level with the layer's standard gain, time and floor;
// otherwise gain, time, limit and floor (a missing one is 0, which switches
// the control off).
bool AGC(const TCall& c) {
  TSSound* s = Layer(c);
  if (!s) return true;
  if (args::Count(c) <= 1) {
    s->SetAGCLevel(Ch(c), args::Int(c, 1));
  } else {
    const int32_t gain = args::Int(c, 1);
    const int32_t ms = args::Int(c, 2);
    const int32_t limit = args::Int(c, 3);
    const int32_t floor = args::Int(c, 4);
    s->SetAGC(Ch(c), gain, ms, limit, floor);
  }
  return true;
}

bool AGCValues(const TCall& c) {
  const TStreamRecord* r = Record(c);
  if (r) {
    args::AnswerInts(c, {r->agcGain, r->agcTime, r->agcLimit, r->agcFloor});
  } else {
    args::AnswerInts(c, {});
  }
  return true;
}

// Nine values: four points and a time, or (when the seventh is given)
// eight points and a time.
bool Equalizer(const TCall& c) {
  int32_t v[10] = {};
  for (size_t i = 1; i <= 9; ++i) v[i] = args::Int(c, i);
  TSSound* s = Layer(c);
  if (!s) return true;
  if (c.Arg(7).empty()) {
    const int points[4] = {v[1], v[2], v[3], v[4]};
    s->SetEQ4(Ch(c), points, v[5]);
  } else {
    const int points[8] = {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    s->SetEQ8(Ch(c), points, v[9]);
  }
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Load},     {"?l", FileName},    {"p", Play},       {"s", Stop},       {"?p", Playing}, {"gp", GetState},
    {"v", Fade},     {"?v", Volume},      {"gv", GetVolume}, {"gf", GetFile},   {"gt", Length},  {"tt", Length},
    {"?tt", Length}, {"sk", Seek},        {"?sk", Time},     {"?nt", Position}, {"?nv", Level},  {"sv", SkipSilence},
    {"i", Reset},    {"sw", Swap},        {"t", SetGroup},   {"vtn", SetGroup}, {"?t", Group},   {"?vtn", Group},
    {"agc", AGC},    {"?agc", AGCValues}, {"eq", Equalizer},
});

}  // namespace

constinit const TVocabulary<TStreamSoundCall> kStreamSoundVocabulary{"stream sound", kRows};

}  // namespace vnrun
