// The flash vocabulary: the Flash player. As with movies, a load, a play and
// a reset let two frames pass before the script goes on.
#include "graphics/flash_player.h"
#include "objects/commands/arguments.h"
#include "objects/commands/movie_commands.h"
#include "objects/commands/movie_messages.h"
#include "script/return_value.h"

namespace vnrun {

namespace {

using TCall = TMovieCall;

// Each handler below checks this pointer first. With no Flash player in the engine, action
// commands do nothing and queries answer an empty text or zeros.
TRukFlashLib* Player(const TCall& c) { return c.Engine.Flash; }

bool Load(const TCall& c) {
  const std::string file = args::Text(c, 1);
  // A missing player and a failed open report the same load failure, naming the file as it was
  // given.
  if (!Player(c) || !Player(c)->Open(file)) args::Fail(movie_msg::kFlashLoadFailed, file);
  c.Script.SetFrameWait(0);
  return true;
}

bool FileName(const TCall& c) {
  // Without a player the answer is the empty text.
  args::AnswerStr(c, Player(c) ? Player(c)->Record().Name : std::string());
  return true;
}

bool Play(const TCall& c) {
  if (Player(c)) Player(c)->Play();
  c.Script.SetFrameWait(0);
  return true;
}

bool State(const TCall& c) {
  // The ?p query answers the player's State() as an integer, or 0 without a player.
  args::AnswerInt(c, Player(c) ? Player(c)->State() : 0);
  return true;
}

bool Stop(const TCall& c) {
  if (Player(c)) Player(c)->Stop();
  return true;
}

bool Reset(const TCall& c) {
  if (Player(c)) Player(c)->Reset();
  c.Script.SetFrameWait(0);
  return true;
}

bool SetPosition(const TCall& c) {
  // Both numbers are read even without a player, so their expressions are still evaluated in
  // order.
  const auto [x, y] = args::Ints<2>(c);
  if (Player(c)) Player(c)->SetPosition(x, y);
  return true;
}

bool Position(const TCall& c) {
  if (Player(c))
    args::AnswerInts(c, {Player(c)->Record().Left, Player(c)->Record().Top});
  else
    args::AnswerInts(c, {0, 0});
  return true;
}

bool SetSize(const TCall& c) {
  const auto [w, h] = args::Ints<2>(c);
  if (Player(c)) Player(c)->SetSize(w, h);
  return true;
}

bool Size(const TCall& c) {
  if (Player(c))
    args::AnswerInts(c, {Player(c)->Record().Width, Player(c)->Record().Height});
  else
    args::AnswerInts(c, {0, 0});
  return true;
}

bool GotoFrame(const TCall& c) {
  const int32_t frame = args::Int(c, 1);
  if (Player(c)) Player(c)->GotoFrame(frame);
  return true;
}

bool Playing(const TCall& c) {
  // The answer is 1 only when a player exists and reports that it is playing.
  args::AnswerInt(c, Player(c) && Player(c)->IsPlaying() ? 1 : 0);
  return true;
}

// Both the "tt" and "?tt" rows use this handler, so each answers the total frame count.
bool TotalFrames(const TCall& c) {
  args::AnswerInt(c, Player(c) ? Player(c)->TotalFrames() : 0);
  return true;
}

// The "v" command reads no argument and changes nothing. Its query ?v always answers 0.
bool Volume(const TCall&) { return true; }

bool SetVariable(const TCall& c) {
  // Name and value are read in order before the player check.
  const std::string name = args::Text(c, 1);
  const std::string value = args::Text(c, 2);
  if (Player(c)) Player(c)->SetVariable(name, value);
  return true;
}

bool Variable(const TCall& c) {
  // Argument 1 is read only when a player exists. Without one, its expression is never evaluated
  // and the answer is the empty text.
  const std::string value = Player(c) ? Player(c)->GetVariable(args::Text(c, 1)) : std::string();
  // The answer holds the text and its integer reading together; a variable holding "12" answers 12
  // and "12".
  args::AnswerIntStr(c, TextToIntReading(value), value);
  return true;
}

bool VolumeQuery(const TCall& c) {
  args::AnswerInt(c, 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Load},
    {"?l", FileName},
    {"p", Play},
    {"?p", State},
    {"s", Stop},
    {"i", Reset},
    {"pp", SetPosition},
    {"?pp", Position},
    {"ss", SetSize},
    {"?ss", Size},
    {"sk", GotoFrame},
    {"?sk", Playing},
    {"tt", TotalFrames},
    {"?tt", TotalFrames},
    {"v", Volume},
    {"vv", SetVariable},
    {"?vv", Variable},
    {"?v", VolumeQuery},
});

}  // namespace

constinit const TVocabulary<TMovieCall> kFlashVocabulary{"flash", kRows};

}  // namespace vnrun
