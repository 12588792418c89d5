// The image vocabulary and `?hit`. Every handler reaches the image object
// through the kind's Image(), so the same rows serve images, message
// windows, buttons and the interpreter's wait icons.
//
// Indexes that come from a script (bank entries, filter slots, the layers
// of the queries) are checked before use: a query outside the range answers
// empty or 0, a setter leaves the object as it was, and only the commands
// that name a message for it report one.
#include "objects/commands/image_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "objects/commands/arguments.h"
#include "objects/commands/channel_range.h"
#include "objects/commands/image_messages.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "script/ruk_script.h"
#include "script/run_loop_services.h"

namespace vnrun {

namespace {

namespace msg = image_msg;

// Mask value that \in and \out store when they are given no argument.
constexpr int32_t kFullMask = 255;
// Upper cap on \ps; only large values are cut, so 25000 becomes 10000 while a negative speed
// passes through unchanged.
constexpr int32_t kMaxSpeedPercent = 10000;

// Every handler goes through the target's Image(), so one row serves each image-like kind; State()
// gives the queries a read-only view of that image's settings.
TImageLib& Img(const TImageCall& call) { return call.Target.Image(); }
const TImageState& State(const TImageCall& call) { return call.Target.Image().State(); }

// Inclusive range check: an entry is accepted from 0 to kImageBankSize - 1, both ends included.
bool InBank(int32_t entry) { return args::InRange(entry, 0, kImageBankSize - 1); }
// Only the layer-wait and layer-time queries use this check; their setters pass any layer on.
bool InLayers(int32_t layer) { return args::InRange(layer, 0, kImageLayerCount - 1); }

// ---- images and banks ----

bool CmdLoad(const TImageCall& call) {
  // One name per file argument, read from argument 1 upward, so name slot i comes from argument i
  // + 1.
  std::array<std::string, kImageNameCount> names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = args::File(call, i + 1);
  // The failure message shows only the first two names joined by ':', and the command still
  // returns true.
  if (!Img(call).LoadImage(names, false)) args::Fail(msg::kLoadFailed, names[0] + ":" + names[1]);
  return true;
}

bool CmdLoadQuery(const TImageCall& call) {
  const TImageLib& image = Img(call);
  // The braced list is evaluated left to right, so the answer holds the names of slots 0 to 4 in
  // that order.
  args::AnswerStrs(
      call, {image.ImageName(0), image.ImageName(1), image.ImageName(2), image.ImageName(3), image.ImageName(4)});
  return true;
}

bool CmdFillRect(const TImageCall& call) {
  // The colour is read as a signed int and reinterpreted as unsigned, so -1 arrives as 0xFFFFFFFF.
  const auto [x, y, w, h, colour] = args::Ints<5>(call);
  Img(call).LoadFillRect(x, y, w, h, static_cast<uint32_t>(colour));
  return true;
}

bool CmdLayerImage(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  const std::string file = args::File(call, 2);
  // The entry is not checked here; LoadLayerImage decides, and a refusal is reported as
  // "entry:file", for example "3:bg".
  if (!Img(call).LoadLayerImage(entry, file)) args::Fail(msg::kLayerLoadFailed, std::to_string(entry) + ":" + file);
  return true;
}

bool CmdLayerImageQuery(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  // The range check comes before the image is asked, so a bad entry never reaches
  // GetLayerImageName.
  if (!InBank(entry)) {
    args::FailQuery(call, msg::kLayerQueryRange);
    return true;
  }
  args::AnswerStr(call, Img(call).GetLayerImageName(entry));
  return true;
}

bool CmdSound(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  const std::string file = args::File(call, 2);
  // As with layer images, the sound bank's range is left to LoadSound, and its failure is reported
  // with the entry and file.
  if (!Img(call).LoadSound(entry, file)) args::Fail(msg::kSoundLoadFailed, std::to_string(entry) + ":" + file);
  return true;
}

bool CmdSoundQuery(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  if (!InBank(entry)) {
    args::FailQuery(call, msg::kSoundQueryRange);
    return true;
  }
  args::AnswerStr(call, Img(call).GetSoundName(entry));
  return true;
}

// Both arguments are read before the entry is checked: the text's
// expression runs (and may assign) even when the entry is refused.
bool CmdFilter(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  std::string filter = args::Text(call, 2);
  if (!InBank(entry)) {
    args::Fail(msg::kFilterRange);
    return true;
  }
  // The text was read into a local, so it can be moved into the image rather than copied.
  Img(call).SetImageFilter(entry, std::move(filter));
  return true;
}

bool CmdFilterQuery(const TImageCall& call) {
  const int32_t entry = args::Int(call, 1);
  if (!InBank(entry)) {
    args::FailQuery(call, msg::kFilterQueryRange);
    return true;
  }
  args::AnswerStr(call, Img(call).GetImageFilter(entry));
  return true;
}

// The default filter slots have no message of their own: a slot outside
// them changes nothing and reads empty.
bool CmdDefaultFilter(const TImageCall& call) {
  const int32_t slot = args::Int(call, 1);
  // The text argument is read only inside the check, so for an out-of-range slot its expression
  // never runs, unlike \fo.
  if (args::InRange(slot, 0, kImageDefaultFilters - 1)) Img(call).SetDefaultImageFilter(slot, args::Text(call, 2));
  return true;
}

bool CmdDefaultFilterQuery(const TImageCall& call) {
  // The slot is passed unchecked; GetDefaultImageFilter is what answers empty for a slot outside
  // the range.
  args::AnswerStr(call, Img(call).GetDefaultImageFilter(args::Int(call, 1)));
  return true;
}

// An argument that is a list object hands its lines to the animation. The
// animation player keeps no memory text yet, so only the check and the
// cleared answer remain.
bool CmdMemory(const TImageCall& call) {
  const TReturnValue v = args::Value(call, 1);
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  // A value that is not an object, or a script without an object manager, leaves list null, so
  // both cases fall into the same failure as a missing object.
  TRukObjectDataCustom* list = v.Kind == TValueKind::Object && manager ? manager->Find(v.Str) : nullptr;
  // Only a string-list object passes; any other kind gets the same message as a missing object.
  if (!list || list->Kind() != TObjectKindNumber::StringList) {
    args::Fail(msg::kMemoryNeedsList);
    return true;
  }
  call.Script.ClearResults();
  return true;
}

// ---- position, size and alpha ----

// Arguments are evaluated in their order (an expression may assign), so the
// setters below read them into locals before the call that takes them.
bool CmdPosition(const TImageCall& call) {
  const auto [x, y, depth, ms] = args::Ints<4>(call);
  // \p is \p2 with both scales fixed at 100; the 0 before the time is the same in both forms.
  Img(call).SetPosition(x, y, depth, 100, 100, 0, ms);
  return true;
}

bool CmdPosition2(const TImageCall& call) {
  const auto [x, y, depth, scaleX, scaleY, ms] = args::Ints<6>(call);
  Img(call).SetPosition(x, y, depth, scaleX, scaleY, 0, ms);
  return true;
}

bool CmdPositionQuery(const TImageCall& call) {
  const TImageLib& image = Img(call);
  // The braced list fixes the order: argument 1 is read for X, then argument 2 for Y; Z takes no
  // argument.
  args::AnswerInts(call, {image.GetAlignedX(args::Int(call, 1)), image.GetAlignedY(args::Int(call, 2)), image.GetZ()});
  return true;
}

bool CmdPosition2Query(const TImageCall& call) {
  const TImageLib& image = Img(call);
  args::AnswerInts(call, {image.GetAlignedX(args::Int(call, 1)), image.GetAlignedY(args::Int(call, 2)), image.GetZ(),
                          image.State().ScaleXTarget, image.State().ScaleYTarget});
  return true;
}

bool CmdX(const TImageCall& call) {
  args::AnswerInt(call, Img(call).GetAlignedX(args::Int(call, 1)));
  return true;
}

bool CmdY(const TImageCall& call) {
  args::AnswerInt(call, Img(call).GetAlignedY(args::Int(call, 1)));
  return true;
}

bool CmdZ(const TImageCall& call) {
  args::AnswerInt(call, Img(call).GetZ());
  return true;
}

// Without an argument the animation's size; with one, the size of that
// image-bank entry (0 and 0 for an entry the bank lacks).
bool CmdSizeQuery(const TImageCall& call) {
  TImageLib& image = Img(call);
  // With no first argument the size comes from the animation itself, not from any bank entry.
  if (!args::Given(call, 1)) {
    args::AnswerInts(call, {image.GetWidth(), image.GetHeight()});
    return true;
  }
  // Entry() returns null for an entry the bank lacks, and that case clears the results instead of
  // answering.
  const TABMPImageData10* entry = image.Animation().ImageBank().Entry(args::Int(call, 1));
  if (entry)
    args::AnswerInts(call, {entry->GetWidth(), entry->GetHeight()});
  else
    call.Script.ClearResults();
  return true;
}

bool CmdAlpha(const TImageCall& call) {
  const auto [alpha, ms] = args::Ints<2>(call);
  Img(call).SetAlpha(alpha, ms);
  return true;
}

bool CmdAlphaQuery(const TImageCall& call) {
  // The answer is the alpha target, not a value read back from the drawing.
  args::AnswerInt(call, State(call).AlphaTarget);
  return true;
}

bool CmdMoveKind(const TImageCall& call) {
  const int32_t kind = args::Int(call, 1);
  // When the strength is absent it defaults to 100.
  const int32_t strength = args::IntOr(call, 2, 100);
  Img(call).SetShake(kind, strength);
  return true;
}

bool CmdMoveKindQuery(const TImageCall& call) {
  // The query pairs the state's EaseKind with ShakeStrength, the two fields SetShake's arguments
  // are answered from.
  args::AnswerInts(call, {State(call).EaseKind, State(call).ShakeStrength});
  return true;
}

bool CmdAlign(const TImageCall& call) {
  const auto [alignX, alignY] = args::Ints<2>(call);
  Img(call).SetAlign(alignX, alignY);
  return true;
}

bool CmdAlignQuery(const TImageCall& call) {
  args::AnswerInts(call, {State(call).AlignX, State(call).AlignY});
  return true;
}

// ---- states, visibility and hits ----

bool CmdMotion(const TImageCall& call) {
  const TReturnValue v = args::Value(call, 1);
  // An integer argument selects the label by index; any other value selects it by its text.
  if (v.Kind == TValueKind::Integer)
    Img(call).SetLabelIndex(v.Int, false);
  else
    Img(call).SetLabel(v.Str, false);
  return true;
}

bool CmdMotionQuery(const TImageCall& call) {
  const TImageLib& image = Img(call);
  // One answer carries both the label's index and its name.
  args::AnswerIntStr(call, image.GetLabelIndex(), image.GetCurrentLabelName());
  return true;
}

bool CmdReset(const TImageCall& call) {
  Img(call).Reset();
  return true;
}

bool CmdEnable(const TImageCall& call) {
  // With no argument or 0, \e calls Enable(false); any other number calls Show() instead.
  if (args::IntOr(call, 1, 0) == 0)
    Img(call).Enable(false);
  else
    Img(call).Show();
  return true;
}

bool CmdDisable(const TImageCall& call) {
  // Mirror of \e: 0 or no argument calls Disable(false), and any other number calls Hide().
  if (args::IntOr(call, 1, 0) == 0)
    Img(call).Disable(false);
  else
    Img(call).Hide();
  return true;
}

bool CmdEnabledQuery(const TImageCall& call) {
  args::AnswerInt(call, Img(call).Enabled() ? 1 : 0);
  return true;
}

bool CmdEnabledText(const TImageCall& call) {
  const bool on = Img(call).Enabled();
  // The integer and the word agree: 1 with "Enable", 0 with "Disable".
  args::AnswerIntStr(call, on ? 1 : 0, on ? "Enable" : "Disable");
  return true;
}

bool CmdFileQuery(const TImageCall& call) {
  const std::string name = Img(call).ImageName(0);
  // Only name slot 0 is consulted; an empty name answers 0 together with the empty text.
  args::AnswerIntStr(call, name.empty() ? 0 : 1, name);
  return true;
}

bool CmdHitArea(const TImageCall& call) {
  const auto [x1, y1, x2, y2] = args::Ints<4>(call);
  Img(call).SetHitArea(x1, y1, x2, y2);
  return true;
}

bool CmdDrawRect(const TImageCall& call) {
  const auto [x1, y1, x2, y2] = args::Ints<4>(call);
  Img(call).SetMouseDrawRect(x1, y1, x2, y2);
  return true;
}

bool CmdClickPoint(const TImageCall& call) {
  const auto [x, y] = args::Ints<2>(call);
  Img(call).SetClickPoint(x, y);
  return true;
}

bool CmdClickPointQuery(const TImageCall& call) {
  args::AnswerInts(call, {State(call).ClickX, State(call).ClickY});
  return true;
}

bool CmdTab(const TImageCall& call) {
  // The tab number is stored on the object itself, not on its image.
  call.Target.Tab = args::Int(call, 1);
  return true;
}

bool CmdTabQuery(const TImageCall& call) {
  args::AnswerInt(call, call.Target.Tab);
  return true;
}

bool CmdHitBlock(const TImageCall& call) {
  // Only exactly 1 turns hit blocking on; 2 or -1 turn it off.
  call.Target.HitBlock = args::Int(call, 1) == 1;
  return true;
}

bool CmdHitBlockQuery(const TImageCall& call) {
  args::AnswerInt(call, call.Target.HitBlock ? 1 : 0);
  return true;
}

bool CmdInputMask(const TImageCall& call) {
  // Without an argument the mask becomes kFullMask; \out below follows the same rule.
  Img(call).SetInputMask(args::IntOr(call, 1, kFullMask));
  return true;
}

bool CmdDrawMask(const TImageCall& call) {
  Img(call).SetDrawMask(args::IntOr(call, 1, kFullMask));
  return true;
}

bool CmdInputMaskQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).InputMask);
  return true;
}

bool CmdDrawMaskQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).DrawMask);
  return true;
}

// ---- user values ----

bool CmdUserValues(const TImageCall& call) {
  // A value whose argument is not given keeps its old number, so passing only argument 3 changes
  // value 2 alone.
  for (int i = 0; i < kImageUserCount; ++i)
    if (args::Given(call, static_cast<size_t>(i) + 1)) Img(call).SetUserValue(i, args::Int(call, i + 1));
  return true;
}

bool CmdUserValuesQuery(const TImageCall& call) {
  const TImageLib& image = Img(call);
  // Four values are answered in index order from 0.
  args::AnswerInts(call, {image.UserValue(0), image.UserValue(1), image.UserValue(2), image.UserValue(3)});
  return true;
}

// Unlike the values, all four texts are set: an absent one is empty. Each
// is cut to its field at a whole character (SetUserText).
bool CmdUserTexts(const TImageCall& call) {
  for (int i = 0; i < kImageUserCount; ++i) Img(call).SetUserText(i, args::Text(call, i + 1));
  return true;
}

bool CmdUserTextsQuery(const TImageCall& call) {
  const TImageLib& image = Img(call);
  args::AnswerStrs(call, {image.UserText(0), image.UserText(1), image.UserText(2), image.UserText(3)});
  return true;
}

// ---- the animation's clock ----

bool CmdPause(const TImageCall& call) {
  // Any nonzero number pauses the animation, and 0 resumes it.
  Img(call).SetPaused(args::Int(call, 1) != 0);
  return true;
}

bool CmdPauseQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).Paused ? 1 : 0);
  return true;
}

bool CmdSpeed(const TImageCall& call) {
  // The cap is applied before the image sees the number.
  Img(call).SetSpeed(std::min(args::Int(call, 1), kMaxSpeedPercent));
  return true;
}

bool CmdSpeedQuery(const TImageCall& call) {
  // Speed is a float factor reported as a rounded percentage: 1.5 answers 150 and 0.333 answers
  // 33.
  args::AnswerInt(call, static_cast<int32_t>(std::lround(Img(call).Animation().Speed * 100.0f)));
  return true;
}

// A layer outside 0..255 sets every layer (the animation's own rule), so
// the set forms pass any layer on; only the queries check it.
bool CmdLayerWait(const TImageCall& call) {
  const auto [layer, wait] = args::Ints<2>(call);
  // The wait is passed to the animation as a float with no range check on the layer.
  Img(call).Animation().SetLayerWait(layer, static_cast<float>(wait));
  return true;
}

bool CmdLayerWaitQuery(const TImageCall& call) {
  const int32_t layer = args::Int(call, 1);
  // A layer outside the range answers 0 without touching the animation, and lround rounds halves
  // away from zero, so 2.5 answers 3.
  const float wait = InLayers(layer) ? Img(call).Animation().LayerWait(layer) : 0.0f;
  args::AnswerInt(call, static_cast<int32_t>(std::lround(wait)));
  return true;
}

bool CmdLayerTime(const TImageCall& call) {
  const auto [layer, time] = args::Ints<2>(call);
  Img(call).Animation().SetLayerTime(layer, static_cast<float>(time));
  return true;
}

bool CmdLayerTimeQuery(const TImageCall& call) {
  const int32_t layer = args::Int(call, 1);
  const float time = InLayers(layer) ? Img(call).Animation().LayerTime(layer) : 0.0f;
  args::AnswerInt(call, static_cast<int32_t>(std::lround(time)));
  return true;
}

bool CmdTotalTimeQuery(const TImageCall& call) {
  // The total time is the animation data's LengthMs, answered as stored.
  args::AnswerInt(call, Img(call).Animation().Data().LengthMs);
  return true;
}

// ---- sound ----

bool CmdStreamChannel(const TImageCall& call) {
  const int32_t channel = args::Int(call, 1);
  // The channel is checked against the engine's stream channels before the image is changed, so a
  // refused channel leaves the old one set.
  if (!args::StreamChannelInRange(call.Engine, channel)) {
    args::Fail(msg::kStreamChannelRange);
    return true;
  }
  Img(call).SetStreamChannel(channel);
  return true;
}

bool CmdStreamChannelQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).StreamChannel);
  return true;
}

bool CmdEffectChannel(const TImageCall& call) {
  const int32_t channel = args::Int(call, 1);
  // Same check for effect channels, this time against the engine's effect channel range.
  if (!args::EffectChannelInRange(call.Engine, channel)) {
    args::Fail(msg::kEffectChannelRange);
    return true;
  }
  Img(call).SetEffectChannel(channel);
  return true;
}

bool CmdEffectChannelQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).EffectChannel);
  return true;
}

bool CmdVolume(const TImageCall& call) {
  Img(call).SetVolume(args::Int(call, 1));
  return true;
}

bool CmdVolumeQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).Volume);
  return true;
}

bool CmdVolumeType(const TImageCall& call) {
  Img(call).SetVolumeType(args::Int(call, 1));
  return true;
}

bool CmdVolumeTypeQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).VolumeType);
  return true;
}

bool CmdSoundSync(const TImageCall& call) {
  const auto [on, loopStart, loopLength] = args::Ints<3>(call);
  // Any nonzero first argument turns sound sync on, and the loop start and length are stored as
  // given.
  Img(call).SetSoundSync(on != 0, loopStart, loopLength);
  return true;
}

bool CmdSoundSyncQuery(const TImageCall& call) {
  const TImageState& s = State(call);
  args::AnswerInts(call, {s.SoundSync ? 1 : 0, s.SyncLoopStart, s.SyncLoopLength});
  return true;
}

bool CmdLipSync(const TImageCall& call) {
  Img(call).SetLipSyncGain(args::Int(call, 1));
  return true;
}

bool CmdLipSyncQuery(const TImageCall& call) {
  args::AnswerInt(call, State(call).LipSyncGain);
  return true;
}

// ---- ?hit ----

// Whether the object is among those under the point (the mouse without
// one) on layers 1 to 11 of the interpreter's objects.
bool CmdHit(const TImageCall& call) {
  TRukScript& target = call.Script.Target();
  // Both coordinates start at 0 so that each branch below leaves them set.
  int x = 0, y = 0;
  // If either coordinate is given both are read, so a missing one still goes through args::Int.
  if (args::Given(call, 1) || args::Given(call, 2)) {
    x = args::Int(call, 1);
    y = args::Int(call, 2);
  } else {
    // Without coordinates the point is the mouse position the run-loop services report.
    call.Script.RunLoopServices().MousePosition(call.Script, x, y);
  }
  // The results are cleared before the lookup, so a miss or a missing manager answers with cleared
  // results.
  call.Script.ClearResults();
  TRukObjectManager* manager = ObjectManagerOf(target);
  if (!manager) return true;
  // 0xFFE has bits 1 through 11 set and bit 0 clear (4094 = 2^12 - 2).
  constexpr uint16_t kLayers1To11 = 0xFFE;
  // The lookup uses the root script's input-kind mask, and the hit is decided by comparing
  // addresses with this very object.
  for (TRukObjectDataCustom* o : manager->ObjectsAt(target.RunState.InputKindMask, x, y, kLayers1To11)) {
    if (o == &call.Target) {
      // A hit answers 1 in ResultInt slot 0, and the loop stops at the first match.
      call.Script.SetGameInt("ResultInt", 0, 1);
      break;
    }
  }
  return true;
}

// Keyword table for the image kinds; "?m" and "gm" both map to CmdMotionQuery, and "mem" is the
// only row outside the grouped sections.
constexpr auto kRows = MakeVocabulary<TImageCall>({
    {"l", CmdLoad},
    {"?l", CmdLoadQuery},
    {"fr", CmdFillRect},
    {"li", CmdLayerImage},
    {"?li", CmdLayerImageQuery},
    {"ls", CmdSound},
    {"?ls", CmdSoundQuery},
    {"fo", CmdFilter},
    {"?fo", CmdFilterQuery},
    {"flt", CmdDefaultFilter},
    {"?flt", CmdDefaultFilterQuery},
    {"p", CmdPosition},
    {"p2", CmdPosition2},
    {"?p", CmdPositionQuery},
    {"?p2", CmdPosition2Query},
    {"gx", CmdX},
    {"gy", CmdY},
    {"gz", CmdZ},
    {"?wh", CmdSizeQuery},
    {"a", CmdAlpha},
    {"?a", CmdAlphaQuery},
    {"mm", CmdMoveKind},
    {"?mm", CmdMoveKindQuery},
    {"alg", CmdAlign},
    {"?alg", CmdAlignQuery},
    {"m", CmdMotion},
    {"?m", CmdMotionQuery},
    {"gm", CmdMotionQuery},
    {"i", CmdReset},
    {"e", CmdEnable},
    {"d", CmdDisable},
    {"?e", CmdEnabledQuery},
    {"ge", CmdEnabledText},
    {"gf", CmdFileQuery},
    {"ss", CmdHitArea},
    {"ds", CmdDrawRect},
    {"sp", CmdClickPoint},
    {"?sp", CmdClickPointQuery},
    {"tab", CmdTab},
    {"?tab", CmdTabQuery},
    {"mi", CmdHitBlock},
    {"?mi", CmdHitBlockQuery},
    {"in", CmdInputMask},
    {"out", CmdDrawMask},
    {"?in", CmdInputMaskQuery},
    {"?out", CmdDrawMaskQuery},
    {"ui", CmdUserValues},
    {"?ui", CmdUserValuesQuery},
    {"us", CmdUserTexts},
    {"?us", CmdUserTextsQuery},
    {"tmp", CmdPause},
    {"?tmp", CmdPauseQuery},
    {"ps", CmdSpeed},
    {"?ps", CmdSpeedQuery},
    {"lst", CmdLayerWait},
    {"?lst", CmdLayerWaitQuery},
    {"lsk", CmdLayerTime},
    {"?lsk", CmdLayerTimeQuery},
    {"?tt", CmdTotalTimeQuery},
    {"sc", CmdStreamChannel},
    {"?sc", CmdStreamChannelQuery},
    {"dc", CmdEffectChannel},
    {"?dc", CmdEffectChannelQuery},
    {"v", CmdVolume},
    {"?v", CmdVolumeQuery},
    {"vtn", CmdVolumeType},
    {"?vtn", CmdVolumeTypeQuery},
    {"ost", CmdSoundSync},
    {"?ost", CmdSoundSyncQuery},
    {"wim", CmdLipSync},
    {"?wim", CmdLipSyncQuery},
    {"mem", CmdMemory},
});

// "?hit" has its own table so it can be listed separately from the image rows.
constexpr auto kHitRows = MakeVocabulary<TImageCall>({
    {"?hit", CmdHit},
});

}  // namespace

// constinit requires constant initialization, so both vocabularies exist before any dynamic
// initializer in another unit reads them.
constinit const TVocabulary<TImageCall> kImageVocabulary{"image", kRows};
constinit const TVocabulary<TImageCall> kHitVocabulary{"?hit", kHitRows};

}  // namespace vnrun
