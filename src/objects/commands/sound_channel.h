// What the snd and dsnd vocabularies share: a call names a channel of one
// layer of the sound facade, and the layers answer the same questions about
// their channels. Without a sound facade commands do nothing and queries
// answer 0 and an empty text.
#pragma once

#include <string>

#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/sound.h"
#include "sound/sound.h"

namespace vnrun::sound_channel {

// The layer a vocabulary commands.
inline TSSound& LayerOf(TSound& sound, const TStreamSoundCall&) { return sound.Streams(); }
inline TDSound& LayerOf(TSound& sound, const TEffectSoundCall&) { return sound.Effects(); }

template <class TCall>
auto* Layer(const TCall& c) {
  return c.Target.Sound() ? &LayerOf(*c.Target.Sound(), c) : nullptr;
}
template <class TCall>
int Ch(const TCall& c) {
  return c.Target.Channel();
}
template <class TCall>
auto* Record(const TCall& c) {
  auto* layer = Layer(c);
  return layer ? layer->Record(Ch(c)) : nullptr;
}
template <class TCall>
int State(const TCall& c) {
  auto* layer = Layer(c);
  return layer ? layer->GetState(Ch(c)) : 0;
}

// Fails with `failed` and the name as given when the file is not found or
// the layer cannot load it.
template <class TCall>
bool Load(const TCall& c, const char* failed) {
  std::string given;
  const std::string found = args::FoundFile(c, 1, given);
  auto* layer = Layer(c);
  const auto* r = Record(c);
  // A name no path list finds fails before the layer would let go of the
  // channel: the channel keeps what it had.
  if (found.empty() || (layer && !layer->Load(Ch(c), found, r ? r->group : 0, false, 0))) args::Fail(failed, given);
  if (c.Engine.Settings.OldLoadTimeInvalidity) c.Script.DiscardElapsedTime();
  return true;
}

template <class TCall>
bool FileName(const TCall& c) {
  const auto* r = Record(c);
  args::AnswerStr(c, r ? r->name : std::string());
  return true;
}

template <class TCall>
bool Playing(const TCall& c) {
  args::AnswerInt(c, sound_answer::Playing(State(c)));
  return true;
}

template <class TCall>
bool GetState(const TCall& c) {
  const int state = State(c);
  args::AnswerIntStr(c, state, sound_answer::StateName(state));
  return true;
}

template <class TCall>
bool SetGroup(const TCall& c) {
  if (auto* s = Layer(c)) s->SetGroup(Ch(c), args::Int(c, 1));
  return true;
}

template <class TCall>
bool Group(const TCall& c) {
  const auto* r = Record(c);
  args::AnswerInt(c, r ? r->group : 0);
  return true;
}

}  // namespace vnrun::sound_channel
