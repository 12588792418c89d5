// The show vocabulary: the movie player. A load, a play and a reset let two
// frames pass before the script goes on, as the player's window took them
// to appear.
#include "objects/commands/movie_commands.h"

#include "graphics/ruk_direct_show.h"
#include "objects/commands/arguments.h"
#include "objects/commands/movie_messages.h"

namespace vnrun {

namespace {

using TCall = TMovieCall;

TRukDirectShowPlayer* Player(const TCall& c) { return c.Engine.Movie; }

// The name is read before the player is checked, so the failure names the file as given; a missing
// player fails the load just as a file the player cannot open does.
bool Load(const TCall& c) {
  const std::string file = args::Text(c, 1);
  if (!Player(c) || !Player(c)->Open(file)) args::Fail(movie_msg::kMovieLoadFailed, file);
  c.Script.SetFrameWait(0);
  return true;
}

bool FileName(const TCall& c) {
  // Answers the name held in the player's record, or an empty text when there is no player.
  args::AnswerStr(c, Player(c) ? Player(c)->Record().Name : std::string());
  return true;
}

bool Play(const TCall& c) {
  if (Player(c)) Player(c)->Play();
  c.Script.SetFrameWait(0);
  return true;
}

bool Running(const TCall& c) {
  // 1 only when a player exists and reports that it is running; otherwise 0.
  args::AnswerInt(c, Player(c) && Player(c)->Running() ? 1 : 0);
  return true;
}

bool Pause(const TCall& c) {
  if (Player(c)) Player(c)->Pause();
  return true;
}

bool Reset(const TCall& c) {
  if (Player(c)) Player(c)->Reset();
  c.Script.SetFrameWait(0);
  return true;
}

bool SetPosition(const TCall& c) {
  // Both arguments are read in their order before the player is checked, so an assigning
  // expression among them still takes effect without a player.
  const auto [x, y] = args::Ints<2>(c);
  if (Player(c)) Player(c)->SetPosition(x, y);
  return true;
}

bool Position(const TCall& c) {
  // Left and top come from the player's record; without a player the answer is still two integers,
  // 0 and 0, so a script reading two results sees the same shape either way.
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

bool Seek(const TCall& c) {
  // The time is read even when there is no player, for the same reason as the other setters.
  const int32_t ms = args::Int(c, 1);
  if (Player(c)) Player(c)->SeekMs(ms);
  return true;
}

bool Time(const TCall& c) {
  args::AnswerInt(c, Player(c) ? Player(c)->PositionMs() : 0);
  return true;
}

bool Duration(const TCall& c) {
  args::AnswerInt(c, Player(c) ? Player(c)->DurationMs() : 0);
  return true;
}

bool Volume(const TCall& c) {
  const int32_t volume = args::Int(c, 1);
  if (Player(c)) Player(c)->SetVolume(volume);
  return true;
}

// Most queries are their command's name with a leading "?"; tt and ?tt both answer the duration.
constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Load},
    {"?l", FileName},
    {"p", Play},
    {"?p", Running},
    {"s", Pause},
    {"i", Reset},
    {"pp", SetPosition},
    {"?pp", Position},
    {"ss", SetSize},
    {"?ss", Size},
    {"sk", Seek},
    {"?sk", Time},
    {"tt", Duration},
    {"?tt", Duration},
    {"v", Volume},
    {"?v", FileName},
});

}  // namespace

constinit const TVocabulary<TMovieCall> kMovieVocabulary{"show", kRows};

}  // namespace vnrun
