// cfg: each plain setting is one row of kFields (its keywords, its field,
// how a value is brought into range, whether the running engine applies
// it); its setter, its "?" query and its d-form are made from the row. The
// indexed families follow: the sixteen sound groups, the eight font slots
// and the 32 actor voices.
//
// A setter stores a value only when it differs from the stored one, and
// only then calls the interpreter's settings callback: a script may set the
// same value every frame without the engine applying anything.
#include "objects/commands/config_commands.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "graphics/ruk_graphic.h"
#include "objects/commands/arguments.h"
#include "objects/commands/config_messages.h"
#include "objects/engine.h"
#include "objects/kinds/list_object.h"
#include "objects/object_space.h"

namespace vnrun {

namespace {

using TCall = TConfigCall;
using TField = int32_t TSystemData::*;
using TSlotValues = std::array<int32_t, kFontSlotCount> TSystemData::*;
using TActorValues = std::array<int32_t, kActorCount> TSystemData::*;

// How a setter brings a value into range: a flag (any value but 0 gives 1)
// or a clamp to [Low, High].
struct TRule {
  bool Flag = false;
  int32_t Low = INT32_MIN;
  int32_t High = INT32_MAX;
  constexpr int32_t Apply(int32_t v) const { return Flag ? (v != 0 ? 1 : 0) : std::clamp(v, Low, High); }
};
constexpr TRule kFlag{true};
constexpr TRule kAsGiven{};
constexpr TRule AtLeast(int32_t low) { return {false, low, INT32_MAX}; }
constexpr TRule AtMost(int32_t high) { return {false, INT32_MIN, high}; }
constexpr TRule Between(int32_t low, int32_t high) { return {false, low, high}; }

// Whether a change reaches the running engine through the settings
// callback, and whether the whole frame is drawn again.
enum class TApply { No, Yes, YesAndRedraw };

struct TConfigField {
  std::string_view Set, Query, Default;  // Default empty: the row has no d-form
  TField Field;
  TRule Rule;
  TApply Apply;
};

constexpr TConfigField kFields[] = {
    {"fs", "?fs", "dfs", &TSystemData::FullScreen, kFlag, TApply::Yes},
    {"a43", "?a43", "", &TSystemData::Force43AspectMode, kFlag, TApply::Yes},
    // Interlacing touches every line of the frame.
    {"il", "?il", "dil", &TSystemData::Interlace, kFlag, TApply::YesAndRedraw},
    {"cm", "?cm", "dcm", &TSystemData::ColorMode, kAsGiven, TApply::Yes},
    {"fps", "?fps", "dfps", &TSystemData::FPSLimit, AtLeast(10), TApply::No},
    {"cs", "?cs", "dcs", &TSystemData::CacheSize, kAsGiven, TApply::Yes},
    {"md", "?md", "dmd", &TSystemData::MovieDecoder, kFlag, TApply::No},
    {"crc", "?crc", "dcrc", &TSystemData::CRCCheck, kFlag, TApply::Yes},
    {"sb", "?sb", "dsb", &TSystemData::StreamLength, AtLeast(8192), TApply::No},
    {"sm", "?sm", "dsm", &TSystemData::SurfaceMemory, kAsGiven, TApply::No},
    {"ttm", "?ttm", "dttm", &TSystemData::TaskTrayMode, AtMost(3), TApply::No},
    {"sfs", "?sfs", "", &TSystemData::ScriptFrameSkip, Between(0, 10), TApply::No},
    {"vb", "?vb", "dvb", &TSystemData::BGMVolume, Between(0, 255), TApply::Yes},
    {"vv", "?vv", "dvv", &TSystemData::VOICEVolume, Between(0, 255), TApply::Yes},
    {"vs", "?vs", "dvs", &TSystemData::SEVolume, Between(0, 255), TApply::Yes},
    {"vbm", "?vbm", "dvbm", &TSystemData::BGMMute, kAsGiven, TApply::Yes},
    {"vvm", "?vvm", "dvvm", &TSystemData::VOICEMute, kAsGiven, TApply::Yes},
    {"vsm", "?vsm", "dvsm", &TSystemData::SEMute, kAsGiven, TApply::Yes},
    {"ms", "?ms", "dms", &TSystemData::MessageSpeed, kAsGiven, TApply::No},
    {"ma", "?ma", "dma", &TSystemData::MessageAlpha, Between(0, 255), TApply::Yes},
    {"mtw", "?mtw", "dmtw", &TSystemData::AutoPlayWaitTime, kAsGiven, TApply::No},
    {"mcw", "?mcw", "dmcw", &TSystemData::AutoPlayClickTime, kAsGiven, TApply::No},
};

TSystemData& Live(const TCall& call) { return call.Engine.Settings; }

// The defaults record; an engine without one reads as an empty record.
const TSystemData& Defaults(const TCall& call) {
  static const TSystemData kNone{};
  return call.Engine.Defaults ? *call.Engine.Defaults : kNone;
}

// The running engine applies the settings as they now are.
void Apply(const TCall& call) {
  if (call.Script.OnSettingsChanged) call.Script.OnSettingsChanged(call.Script);
}

// Stores the value when it differs; true when it did.
template <class T>
bool Store(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

// Font face names are the same whatever the letter case.
bool StoreName(std::string& field, std::string value) {
  if (LowerCaseMBCS(field) == LowerCaseMBCS(value)) return false;
  field = std::move(value);
  return true;
}

// A message that names its command: "\" and the keyword before the text.
std::string Keyworded(std::string_view keyword, std::string_view text) {
  std::string out;
  out.reserve(1 + keyword.size() + text.size());
  out += '\\';
  out.append(keyword);
  out.append(text);
  return out;
}

// ---- the plain settings ----

template <size_t I>
bool SetField(const TCall& call) {
  constexpr const TConfigField& f = kFields[I];
  if (!Store(Live(call).*f.Field, f.Rule.Apply(args::Int(call, 1)))) return true;
  if constexpr (f.Apply == TApply::YesAndRedraw)
    if (TRukGraphic* graphic = ThreadGraphic(call.Engine, call.Script)) graphic->CellDraw().InvalidateAll();
  if constexpr (f.Apply != TApply::No) Apply(call);
  return true;
}

template <size_t I>
bool QueryField(const TCall& call) {
  args::AnswerInt(call, Live(call).*kFields[I].Field);
  return true;
}

template <size_t I>
bool DefaultField(const TCall& call) {
  args::AnswerInt(call, Defaults(call).*kFields[I].Field);
  return true;
}

constexpr size_t kFieldKeywords = [] {
  size_t n = 0;
  for (const TConfigField& f : kFields) n += f.Default.empty() ? 2 : 3;
  return n;
}();

template <size_t... I>
constexpr std::array<TCommandRow<TCall>, kFieldKeywords> FieldRows(std::index_sequence<I...>) {
  std::array<TCommandRow<TCall>, kFieldKeywords> rows{};
  size_t n = 0;
  const auto add = [&](std::string_view keyword, TCommandHandler<TCall> handler) {
    if (!keyword.empty()) rows[n++] = {keyword, handler};
  };
  (add(kFields[I].Set, SetField<I>), ...);
  (add(kFields[I].Query, QueryField<I>), ...);
  (add(kFields[I].Default, DefaultField<I>), ...);
  return rows;
}

// ---- the sixteen sound groups ----

// 0 BGM, 1 voice, 2 effects, 3..15 the extra groups; nullptr outside 0..15.
int32_t* GroupVolume(TSystemData& s, int32_t group) {
  if (group == 0) return &s.BGMVolume;
  if (group == 1) return &s.VOICEVolume;
  if (group == 2) return &s.SEVolume;
  return args::InRange(group, 3, 15) ? &s.ExVolume[static_cast<size_t>(group - 3)] : nullptr;
}

int32_t* GroupMute(TSystemData& s, int32_t group) {
  if (group == 0) return &s.BGMMute;
  if (group == 1) return &s.VOICEMute;
  if (group == 2) return &s.SEMute;
  return args::InRange(group, 3, 15) ? &s.ExMute[static_cast<size_t>(group - 3)] : nullptr;
}

bool SetGroupVolume(const TCall& call) {
  const auto [group, volume] = args::Ints<2>(call);
  if (int32_t* field = GroupVolume(Live(call), group); field && Store(*field, std::clamp(volume, 0, 255))) Apply(call);
  return true;
}

bool SetGroupMute(const TCall& call) {
  const auto [group, flag] = args::Ints<2>(call);
  if (int32_t* field = GroupMute(Live(call), group); field && Store(*field, flag)) Apply(call);
  return true;
}

bool QueryGroupVolume(const TCall& call) {
  if (const int32_t* field = GroupVolume(Live(call), args::Int(call, 1)))
    args::AnswerInt(call, *field);
  else
    call.Script.ClearResults();
  return true;
}

bool QueryGroupMute(const TCall& call) {
  if (const int32_t* field = GroupMute(Live(call), args::Int(call, 1)))
    args::AnswerInt(call, *field);
  else
    call.Script.ClearResults();
  return true;
}

// ---- the eight font slots ----

// Arguments 1..8 name the slots 0..7; an empty one leaves its slot, and
// arguments past the eighth are not read.
bool SetFontNames(const TCall& call) {
  bool changed = false;
  for (int i = 0; i < kFontSlotCount; ++i) {
    std::string name = args::Text(call, static_cast<size_t>(i) + 1);
    if (!name.empty()) changed = StoreName(Live(call).FontName[static_cast<size_t>(i)], std::move(name)) || changed;
  }
  if (changed) Apply(call);
  return true;
}

template <TSlotValues Values>
bool SetFontValues(const TCall& call) {
  bool changed = false;
  for (int i = 0; i < kFontSlotCount; ++i) {
    if (!args::Given(call, static_cast<size_t>(i) + 1)) continue;
    changed =
        Store((Live(call).*Values)[static_cast<size_t>(i)], args::Int(call, static_cast<size_t>(i) + 1)) || changed;
  }
  if (changed) Apply(call);
  return true;
}

void AnswerFontNames(const TCall& call, const TSystemData& s) {
  call.Script.ClearResults();
  for (int i = 0; i < kFontSlotCount; ++i) call.Script.SetGameStr("ResultStr", i, s.FontName[static_cast<size_t>(i)]);
}

void AnswerFontValues(const TCall& call, const std::array<int32_t, kFontSlotCount>& values) {
  call.Script.ClearResults();
  for (int i = 0; i < kFontSlotCount; ++i) call.Script.SetGameInt("ResultInt", i, values[static_cast<size_t>(i)]);
}

bool QueryFontNames(const TCall& call) {
  AnswerFontNames(call, Live(call));
  return true;
}

bool DefaultFontNames(const TCall& call) {
  AnswerFontNames(call, Defaults(call));
  return true;
}

template <TSlotValues Values>
bool QueryFontValues(const TCall& call) {
  AnswerFontValues(call, Live(call).*Values);
  return true;
}

template <TSlotValues Values>
bool DefaultFontValues(const TCall& call) {
  AnswerFontValues(call, Defaults(call).*Values);
  return true;
}

// The slot of a command that names one (fn2, faa2, ...); a number outside
// 0..7 is reported with the command's keyword.
bool FontSlot(const TCall& call, std::string_view keyword, size_t& slot) {
  const int32_t n = args::Int(call, 1);
  if (!args::InRange(n, 0, kFontSlotCount - 1)) {
    args::Fail(Keyworded(keyword, config_msg::kNoSuchFontSlot), std::to_string(n));
    return false;
  }
  slot = static_cast<size_t>(n);
  return true;
}

bool SetFontName(const TCall& call) {
  size_t slot = 0;
  if (FontSlot(call, "fn2", slot) && StoreName(Live(call).FontName[slot], args::Text(call, 2))) Apply(call);
  return true;
}

template <TSlotValues Values>
bool SetFontValue(const TCall& call, std::string_view keyword) {
  size_t slot = 0;
  if (FontSlot(call, keyword, slot) && Store((Live(call).*Values)[slot], args::Int(call, 2))) Apply(call);
  return true;
}

bool SetFontAA(const TCall& call) { return SetFontValue<&TSystemData::FontAA>(call, "faa2"); }
bool SetFontStyle(const TCall& call) { return SetFontValue<&TSystemData::FontStyle>(call, "fst2"); }
bool SetFontStyleColor(const TCall& call) { return SetFontValue<&TSystemData::FontStyleColor>(call, "fsc2"); }

// \fnl, n, list: the faces offered for slot n go into the list object.
bool CopyFontList(const TCall& call) {
  const int32_t n = args::Int(call, 1);
  const std::string name = args::Value(call, 2).Text();
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  TRukObjectDataCustom* object = manager ? manager->Find(name) : nullptr;
  if (!object) {
    args::Fail(config_msg::kNoSuchListObject, name);
    return true;
  }
  if (object->Kind() != TObjectKindNumber::StringList) {
    std::fprintf(stderr, "vnrun: \\fnl: %s is not a list\n", SJISToUTF8(name).c_str());
    return true;
  }
  if (!args::InRange(n, 0, kFontSlotCount - 1)) {
    std::fprintf(stderr, "vnrun: \\fnl: there is no font list %d\n", n);
    return true;
  }
  static_cast<TRukObjectDataStringList&>(*object).Lines() = Live(call).FontNameList[static_cast<size_t>(n)];
  return true;
}

// ---- the 32 actor voices ----

// The actor group of the name; an unregistered name is reported with the
// command's keyword.
bool ActorGroup(const TCall& call, std::string_view keyword, size_t& group) {
  const std::string name = args::Text(call, 1);
  const int g = call.Script.FindActorGroup(name);
  if (g < 0) {
    args::Fail(Keyworded(keyword, config_msg::kActorNotRegistered), name);
    return false;
  }
  group = static_cast<size_t>(g);
  return true;
}

template <TActorValues Values>
bool SetActor(const TCall& call, std::string_view keyword) {
  size_t g = 0;
  if (ActorGroup(call, keyword, g)) Store((Live(call).*Values)[g], args::Int(call, 2));
  return true;
}

template <TActorValues Values>
bool AnswerActor(const TCall& call, std::string_view keyword, const TSystemData& record) {
  size_t g = 0;
  if (ActorGroup(call, keyword, g))
    args::AnswerInt(call, (record.*Values)[g]);
  else
    call.Script.ClearResults();
  return true;
}

bool SetActorVolume(const TCall& call) { return SetActor<&TSystemData::ActorVolume>(call, "cvv"); }
bool SetActorMute(const TCall& call) { return SetActor<&TSystemData::ActorMute>(call, "cvm"); }
bool QueryActorVolume(const TCall& call) { return AnswerActor<&TSystemData::ActorVolume>(call, "?cvv", Live(call)); }
bool QueryActorMute(const TCall& call) { return AnswerActor<&TSystemData::ActorMute>(call, "?cvm", Live(call)); }
bool DefaultActorVolume(const TCall& call) {
  return AnswerActor<&TSystemData::ActorVolume>(call, "dcvv", Defaults(call));
}
bool DefaultActorMute(const TCall& call) { return AnswerActor<&TSystemData::ActorMute>(call, "dcvm", Defaults(call)); }

constexpr TCommandRow<TCall> kFamilyRows[] = {
    {"vtv", SetGroupVolume},
    {"?vtv", QueryGroupVolume},
    {"vtm", SetGroupMute},
    {"?vtm", QueryGroupMute},
    {"fn", SetFontNames},
    {"faa", SetFontValues<&TSystemData::FontAA>},
    {"fst", SetFontValues<&TSystemData::FontStyle>},
    {"fsc", SetFontValues<&TSystemData::FontStyleColor>},
    {"?fn", QueryFontNames},
    {"?faa", QueryFontValues<&TSystemData::FontAA>},
    {"?fst", QueryFontValues<&TSystemData::FontStyle>},
    {"?fsc", QueryFontValues<&TSystemData::FontStyleColor>},
    {"dfn", DefaultFontNames},
    {"dfaa", DefaultFontValues<&TSystemData::FontAA>},
    {"dfst", DefaultFontValues<&TSystemData::FontStyle>},
    {"dfsc", DefaultFontValues<&TSystemData::FontStyleColor>},
    {"fn2", SetFontName},
    {"faa2", SetFontAA},
    {"fst2", SetFontStyle},
    {"fsc2", SetFontStyleColor},
    {"fnl", CopyFontList},
    {"cvv", SetActorVolume},
    {"cvm", SetActorMute},
    {"?cvv", QueryActorVolume},
    {"?cvm", QueryActorMute},
    {"dcvv", DefaultActorVolume},
    {"dcvm", DefaultActorMute},
};

template <size_t A, size_t B>
constexpr std::array<TCommandRow<TCall>, A + B> Joined(const std::array<TCommandRow<TCall>, A>& a,
                                                       const TCommandRow<TCall> (&b)[B]) {
  std::array<TCommandRow<TCall>, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

constexpr auto kRows = MakeVocabulary(Joined(FieldRows(std::make_index_sequence<std::size(kFields)>()), kFamilyRows));

}  // namespace

constinit const TVocabulary<TConfigCall> kConfigVocabulary{"cfg", kRows};

}  // namespace vnrun
