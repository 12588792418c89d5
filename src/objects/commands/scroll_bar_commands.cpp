// The scroll-bar vocabulary. A scroll bar is two lock images, thumb and
// bar; the commands that speak to "both parts" set both and the queries
// read the thumb. The four user values and texts live in the bar part's
// own fields, so a save game keeps them without a field of their own.
#include "objects/commands/scroll_bar_commands.h"

#include <array>
#include <string>

#include "objects/commands/arguments.h"
#include "objects/commands/channel_range.h"
#include "objects/commands/image_messages.h"
#include "screen/lock_image.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

namespace msg = image_msg;

// The value in and out use when their argument is absent: all eight low bits set, rather than 0.
constexpr int32_t kFullMask = 255;
// The count of user values and of user texts; CmdLoad, ui and us loop over it, while the two
// queries list indices 0 to 3 by hand.
constexpr int kUserCount = 4;

TImageScrollBar& Bar(const TScrollBarCall& call) { return call.Target.Bar(); }
// Read-only state for the queries: names, position, depth, alpha, easing, masks and lock.
const TScrollBarState& State(const TScrollBarCall& call) { return call.Target.Bar().State(); }
// Where the user values and texts are kept.
TImageLib& UserPart(const TScrollBarCall& call) { return call.Target.Bar().Bar(); }

// Bar image, thumb image, vertical flag. Loading resets the bar; the user
// values and texts are the script's and survive it.
bool CmdLoad(const TScrollBarCall& call) {
  // Both names are read before the bar is touched; the bar name is argument 1 although the bar's
  // Load takes the thumb first.
  const std::string barName = args::File(call, 1);
  const std::string thumbName = args::File(call, 2);
  TImageLib& user = UserPart(call);
  // Copies of the user values and texts, taken because the load resets the bar part that holds
  // them.
  std::array<int32_t, kUserCount> values{};
  std::array<std::string, kUserCount> texts;
  for (int i = 0; i < kUserCount; ++i) {
    values[static_cast<size_t>(i)] = user.UserValue(i);
    texts[static_cast<size_t>(i)] = user.UserText(i);
  }
  TImageScrollBar& bar = Bar(call);
  bar.Load(thumbName, barName, args::Int(call, 3) != 0);
  // Written back after the load, so the reset cannot clear what the script stored.
  for (int i = 0; i < kUserCount; ++i) {
    user.SetUserValue(i, values[static_cast<size_t>(i)]);
    user.SetUserText(i, texts[static_cast<size_t>(i)]);
  }
  // The bar loads whatever it can; a named picture that did not load is
  // reported all the same, as the image command reports it.
  const bool barFailed = !barName.empty() && bar.Bar().ImageName(0).empty();
  // A name that is empty asks for no picture and so never counts as failed.
  const bool thumbFailed = !thumbName.empty() && bar.Thumb().ImageName(0).empty();
  // The message joins both names with ':', so bar "a" and thumb "b" give "a:b" even when only one
  // of them failed.
  if (barFailed || thumbFailed) args::Fail(msg::kLoadFailed, barName + ":" + thumbName);
  return true;
}

bool CmdLoadQuery(const TScrollBarCall& call) {
  // In the order l takes them: bar name first, thumb name second.
  args::AnswerStrs(call, {State(call).BarName, State(call).ThumbName});
  return true;
}

bool CmdPosition(const TScrollBarCall& call) {
  const auto [x, y, depth, ms] = args::Ints<4>(call);  // in their order: an expression may assign
  Bar(call).SetPosition(x, y, depth, ms);
  return true;
}

bool CmdPositionQuery(const TScrollBarCall& call) {
  // Three answers, x, y and depth; the time given to p is not answered.
  args::AnswerInts(call, {State(call).X, State(call).Y, State(call).Z});
  return true;
}

bool CmdAlpha(const TScrollBarCall& call) {
  const auto [alpha, ms] = args::Ints<2>(call);
  Bar(call).SetAlpha(alpha, ms);
  return true;
}

bool CmdAlphaQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, State(call).Alpha);
  return true;
}

bool CmdEasing(const TScrollBarCall& call) {
  Bar(call).SetEasing(args::Int(call, 1));
  return true;
}

bool CmdEasingQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, State(call).EaseKind);
  return true;
}

bool CmdValue(const TScrollBarCall& call) {
  Bar(call).SetValue(args::Int(call, 1));
  return true;
}

bool CmdValueQuery(const TScrollBarCall& call) {
  // Value and Max come from the bar itself rather than from State, unlike most of the other
  // queries.
  args::AnswerInt(call, Bar(call).Value());
  return true;
}

bool CmdMax(const TScrollBarCall& call) {
  Bar(call).SetMax(args::Int(call, 1));
  return true;
}

bool CmdMaxQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, Bar(call).Max());
  return true;
}

bool CmdEnable(const TScrollBarCall& call) {
  Bar(call).Enable(false);
  return true;
}

bool CmdDisable(const TScrollBarCall& call) {
  Bar(call).Disable(false);
  return true;
}

bool CmdEnabledQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, Bar(call).GetEnabled() ? 1 : 0);
  return true;
}

bool CmdReset(const TScrollBarCall& call) {
  Bar(call).Reset();
  return true;
}

bool CmdInputMask(const TScrollBarCall& call) {
  // Without an argument the mask becomes the full 255, so in with no argument reopens every bit.
  Bar(call).SetInputMask(args::IntOr(call, 1, kFullMask));
  return true;
}

bool CmdDrawMask(const TScrollBarCall& call) {
  Bar(call).SetDrawMask(args::IntOr(call, 1, kFullMask));
  return true;
}

bool CmdInputMaskQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, State(call).InputMask);
  return true;
}

bool CmdDrawMaskQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, State(call).DrawMask);
  return true;
}

bool CmdUserValues(const TScrollBarCall& call) {
  // Only the given arguments change their slot: with arguments 1 and 3 given, slots 0 and 2 change
  // and slots 1 and 3 keep their values.
  for (int i = 0; i < kUserCount; ++i)
    if (args::Given(call, static_cast<size_t>(i) + 1)) UserPart(call).SetUserValue(i, args::Int(call, i + 1));
  return true;
}

bool CmdUserValuesQuery(const TScrollBarCall& call) {
  const TImageLib& user = UserPart(call);
  args::AnswerInts(call, {user.UserValue(0), user.UserValue(1), user.UserValue(2), user.UserValue(3)});
  return true;
}

// As for images: all four texts are set (an absent one is empty), each cut
// to its 63-byte field at a whole character.
bool CmdUserTexts(const TScrollBarCall& call) {
  for (int i = 0; i < kUserCount; ++i) UserPart(call).SetUserText(i, args::Text(call, i + 1));
  return true;
}

bool CmdUserTextsQuery(const TScrollBarCall& call) {
  const TImageLib& user = UserPart(call);
  args::AnswerStrs(call, {user.UserText(0), user.UserText(1), user.UserText(2), user.UserText(3)});
  return true;
}

bool CmdStreamChannel(const TScrollBarCall& call) {
  // The channel is checked against the engine's stream channels before the bar is touched, so an
  // out-of-range channel leaves the old one in place.
  const int32_t channel = args::Int(call, 1);
  if (!args::StreamChannelInRange(call.Engine, channel)) {
    args::Fail(msg::kStreamChannelRange);
    return true;
  }
  Bar(call).SetStreamChannel(channel);
  return true;
}

bool CmdStreamChannelQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, Bar(call).Thumb().State().StreamChannel);
  return true;
}

bool CmdEffectChannel(const TScrollBarCall& call) {
  // The same check as sc, but against the effect channels and with its own message.
  const int32_t channel = args::Int(call, 1);
  if (!args::EffectChannelInRange(call.Engine, channel)) {
    args::Fail(msg::kEffectChannelRange);
    return true;
  }
  Bar(call).SetEffectChannel(channel);
  return true;
}

bool CmdEffectChannelQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, Bar(call).Thumb().State().EffectChannel);
  return true;
}

bool CmdVolumeType(const TScrollBarCall& call) {
  const int32_t type = args::Int(call, 1);
  // The volume type is set on each part by hand, thumb and then bar, with the same value; the
  // query reads the thumb's.
  Bar(call).Thumb().SetVolumeType(type);
  Bar(call).Bar().SetVolumeType(type);
  return true;
}

bool CmdVolumeTypeQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, Bar(call).Thumb().State().VolumeType);
  return true;
}

bool CmdHitBlock(const TScrollBarCall& call) {
  // Only 1 sets the flag; any other value, 2 included, clears it. The flag is a field of the
  // object itself rather than of the bar.
  call.Target.HitBlock = args::Int(call, 1) == 1;
  return true;
}

bool CmdHitBlockQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, call.Target.HitBlock ? 1 : 0);
  return true;
}

bool CmdLock(const TScrollBarCall& call) {
  // Unlike mi, any non-zero value locks.
  Bar(call).SetLock(args::Int(call, 1) != 0);
  return true;
}

bool CmdLockQuery(const TScrollBarCall& call) {
  args::AnswerInt(call, State(call).Locked ? 1 : 0);
  return true;
}

// Each query is its command's name with a leading "?", except ?e, which answers both e and d; i
// has no query.
constexpr auto kRows = MakeVocabulary<TScrollBarCall>({
    {"l", CmdLoad},
    {"?l", CmdLoadQuery},
    {"p", CmdPosition},
    {"?p", CmdPositionQuery},
    {"a", CmdAlpha},
    {"?a", CmdAlphaQuery},
    {"mm", CmdEasing},
    {"?mm", CmdEasingQuery},
    {"v", CmdValue},
    {"?v", CmdValueQuery},
    {"mv", CmdMax},
    {"?mv", CmdMaxQuery},
    {"e", CmdEnable},
    {"d", CmdDisable},
    {"?e", CmdEnabledQuery},
    {"i", CmdReset},
    {"in", CmdInputMask},
    {"out", CmdDrawMask},
    {"?in", CmdInputMaskQuery},
    {"?out", CmdDrawMaskQuery},
    {"ui", CmdUserValues},
    {"us", CmdUserTexts},
    {"?ui", CmdUserValuesQuery},
    {"?us", CmdUserTextsQuery},
    {"sc", CmdStreamChannel},
    {"dc", CmdEffectChannel},
    {"?sc", CmdStreamChannelQuery},
    {"?dc", CmdEffectChannelQuery},
    {"vtn", CmdVolumeType},
    {"?vtn", CmdVolumeTypeQuery},
    {"mi", CmdHitBlock},
    {"?mi", CmdHitBlockQuery},
    {"lk", CmdLock},
    {"?lk", CmdLockQuery},
});

}  // namespace

constinit const TVocabulary<TScrollBarCall> kScrollBarVocabulary{"scroll bar", kRows};

}  // namespace vnrun
