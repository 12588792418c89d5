// The one table of object kinds. A kind's own implementation replaces its
// stand-in factory, vocabularies and swap rule in its row.
#include "objects/kinds.h"

#include <array>
#include <list>

#include "foundation/sjis.h"
#include "objects/commands/clipboard_commands.h"
#include "objects/commands/config_commands.h"
#include "objects/commands/data_commands.h"
#include "objects/commands/dialog_commands.h"
#include "objects/commands/extension_commands.h"
#include "objects/commands/image_commands.h"
#include "objects/commands/input_commands.h"
#include "objects/commands/message_commands.h"
#include "objects/commands/misc_commands.h"
#include "objects/commands/movie_commands.h"
#include "objects/commands/registry_commands.h"
#include "objects/commands/scroll_bar_commands.h"
#include "objects/commands/sound.h"
#include "objects/commands/stand_in.h"
#include "objects/commands/system_commands.h"
#include "objects/commands/system_key_commands.h"
#include "objects/commands/view_commands.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/file_object.h"
#include "objects/kinds/image_object.h"
#include "objects/kinds/list_object.h"
#include "objects/kinds/math_object.h"
#include "objects/kinds/message_object.h"
#include "objects/kinds/movie_objects.h"
#include "objects/kinds/scroll_bar_object.h"
#include "objects/kinds/sound_objects.h"
#include "objects/kinds/system_objects.h"
#include "objects/kinds/wait_icon_object.h"
#include "objects/object_stand_in.h"

namespace vnrun {

namespace {

using K = TObjectKindNumber;

std::unique_ptr<TRukObjectDataCustom> MakeStandIn(const TObjectKind& kind, const std::string& name, TRukScript&,
                                                  TEngine&) {
  return std::make_unique<TRukObjectStandIn>(name, kind.Number, kind.Layer);
}

// The object receives the engine's Sound member as it stands.
template <class T>
std::unique_ptr<TRukObjectDataCustom> MakeWithSound(const TObjectKind&, const std::string& name, TRukScript&,
                                                    TEngine& engine) {
  return std::make_unique<T>(name, engine.Sound);
}

template <class T>
std::unique_ptr<TRukObjectDataCustom> MakeWithEngine(const TObjectKind&, const std::string& name, TRukScript&,
                                                     TEngine& engine) {
  return std::make_unique<T>(name, engine);
}

// One class serves both show and flash; the row's kind number tells them apart.
std::unique_ptr<TRukObjectDataCustom> MakeMovie(const TObjectKind& kind, const std::string& name, TRukScript&,
                                                TEngine&) {
  return std::make_unique<TRukObjectDataMovie>(name, kind.Number);
}

// One class serves many rows; the row's number and layer are what set each object apart, and its
// commands come from the row's vocabularies.
std::unique_ptr<TRukObjectDataCustom> MakeSystemControl(const TObjectKind& kind, const std::string& name, TRukScript&,
                                                        TEngine&) {
  return std::make_unique<TRukObjectSystemControl>(name, kind.Number, kind.Layer);
}

// Used by the cursor kinds, whose objects need the declaring script.
template <class T>
std::unique_ptr<TRukObjectDataCustom> MakeWithScript(const TObjectKind&, const std::string& name, TRukScript& script,
                                                     TEngine&) {
  return std::make_unique<T>(name, script);
}

// For kinds whose objects need only their name.
template <class T>
std::unique_ptr<TRukObjectDataCustom> MakeData(const TObjectKind&, const std::string& name, TRukScript&, TEngine&) {
  return std::make_unique<T>(name);
}

// Each list is the row's vocabularies in the order they are tried; the button list extends the
// message list, which extends the image list.
constexpr TKindVocabulary kStandIn[] = {KindVocabulary(kStandInVocabulary)};
constexpr TKindVocabulary kSystemKeyKind[] = {KindVocabulary(kSystemKeyVocabulary)};
constexpr TKindVocabulary kImageKinds[] = {KindVocabulary(kImageVocabulary), KindVocabulary(kHitVocabulary)};
// The cursor kinds use the image vocabulary without the hit vocabulary.
constexpr TKindVocabulary kWaitIconKinds[] = {KindVocabulary(kImageVocabulary)};
constexpr TKindVocabulary kScrollBarKinds[] = {KindVocabulary(kScrollBarVocabulary)};
constexpr TKindVocabulary kMessageKind[] = {KindVocabulary(kImageVocabulary), KindVocabulary(kHitVocabulary),
                                            KindVocabulary(kMessageVocabulary)};
constexpr TKindVocabulary kButtonKind[] = {KindVocabulary(kImageVocabulary), KindVocabulary(kHitVocabulary),
                                           KindVocabulary(kMessageVocabulary), KindVocabulary(kButtonVocabulary)};
constexpr TKindVocabulary kStreamSound[] = {KindVocabulary(kStreamSoundVocabulary)};
constexpr TKindVocabulary kEffectSound[] = {KindVocabulary(kEffectSoundVocabulary)};
constexpr TKindVocabulary kMovie[] = {KindVocabulary(kMovieVocabulary)};
constexpr TKindVocabulary kFlash[] = {KindVocabulary(kFlashVocabulary)};
constexpr TKindVocabulary kSystem[] = {KindVocabulary(kSystemVocabulary)};
constexpr TKindVocabulary kGameData[] = {KindVocabulary(kGameDataVocabulary)};
constexpr TKindVocabulary kSystemData[] = {KindVocabulary(kSystemDataVocabulary)};
constexpr TKindVocabulary kEffect[] = {KindVocabulary(kEffectVocabulary)};
constexpr TKindVocabulary kBacklog[] = {KindVocabulary(kBacklogVocabulary)};
constexpr TKindVocabulary kCamera[] = {KindVocabulary(kCameraVocabulary)};
constexpr TKindVocabulary kReplace[] = {KindVocabulary(kReplaceVocabulary)};
constexpr TKindVocabulary kPath[] = {KindVocabulary(kPathVocabulary)};
constexpr TKindVocabulary kFile[] = {KindVocabulary(kFileVocabulary)};
constexpr TKindVocabulary kSkipLog[] = {KindVocabulary(kSkipLogVocabulary)};
constexpr TKindVocabulary kFileLog[] = {KindVocabulary(kFileLogVocabulary)};
constexpr TKindVocabulary kMath[] = {KindVocabulary(kMathVocabulary)};
constexpr TKindVocabulary kList[] = {KindVocabulary(kListVocabulary)};
constexpr TKindVocabulary kConfig[] = {KindVocabulary(kConfigVocabulary)};
constexpr TKindVocabulary kMisc[] = {KindVocabulary(kMiscVocabulary)};
constexpr TKindVocabulary kInput[] = {KindVocabulary(kInputVocabulary)};
constexpr TKindVocabulary kClipboard[] = {KindVocabulary(kClipboardVocabulary)};
constexpr TKindVocabulary kDialogs[] = {KindVocabulary(kDialogsVocabulary)};
constexpr TKindVocabulary kTextDialog[] = {KindVocabulary(kTextDialogVocabulary)};
constexpr TKindVocabulary kExtension[] = {KindVocabulary(kExtensionVocabulary)};
constexpr TKindVocabulary kRegistry[] = {KindVocabulary(kRegistryVocabulary)};
// Shared by the img/simg and btn/sbtn rows. SwapAs casts both sides to the named class, so these
// rules must only be given objects built as that class or one derived from it.
constexpr TObjectSwap kImageSwap = SwapAs<TRukObjectDataImage, SwapImageObjects>;
constexpr TObjectSwap kButtonSwap = SwapAs<TRukObjectDataButton, SwapButtonObjects>;

// Keywords are matched against NormalizeName's output, so they must be written in normalized form.
// Each row's Number must be unique, since kByNumber maps a number to one row and a later duplicate
// would hide an earlier one. Context is left null for every static row.
constexpr TObjectKind kKinds[] = {
    {"sys", K::System, 0, MakeSystemControl, kSystem, nullptr},
    {"dat", K::GameData, 0, MakeSystemControl, kGameData, nullptr},
    {"sdat", K::SystemData, 0, MakeSystemControl, kSystemData, nullptr},
    {"snd", K::Sound, 0, MakeWithSound<TRukObjectDataSound>, kStreamSound,
     SwapAs<TRukObjectDataSound, SwapSoundObjects<TRukObjectDataSound>>},
    {"dsnd", K::DirectSound, 0, MakeWithSound<TRukObjectDataDirectSound>, kEffectSound,
     SwapAs<TRukObjectDataDirectSound, SwapSoundObjects<TRukObjectDataDirectSound>>},
    {"eff", K::Effect, 4, MakeSystemControl, kEffect, nullptr},
    {"scsr", K::SysCursor, 5, MakeWithScript<TRukObjectDataSysCursor>, kWaitIconKinds, nullptr},
    {"csr", K::Cursor, 6, MakeWithScript<TRukObjectDataCursor>, kWaitIconKinds, nullptr},
    {"log", K::Log, 0, MakeSystemControl, kBacklog, nullptr},
    {"cam", K::Camera, 10, MakeSystemControl, kCamera, nullptr},
    {"rep", K::Replace, 0, MakeSystemControl, kReplace, nullptr},
    {"path", K::Path, 0, MakeSystemControl, kPath, nullptr},
    {"show", K::DirectShow, 11, MakeMovie, kMovie, nullptr},
    {"flash", K::Flash, 11, MakeMovie, kFlash, nullptr},
    {"tcp", K::Tcp, 0, MakeStandIn, kStandIn, nullptr},
    {"dlg", K::Dialog, 0, MakeSystemControl, kTextDialog, nullptr},
    {"slog", K::SkipLog, 0, MakeSystemControl, kSkipLog, nullptr},
    {"flog", K::FileLog, 0, MakeSystemControl, kFileLog, nullptr},
    {"math", K::Math, 0, MakeData<TRukObjectMath>, kMath, nullptr},
    {"cfg", K::Config, 0, MakeSystemControl, kConfig, nullptr},
    {"misc", K::Misc, 0, MakeSystemControl, kMisc, nullptr},
    {"inp", K::Input, 0, MakeSystemControl, kInput, nullptr},
    {"skey", K::SystemKey, 0, MakeStandIn, kSystemKeyKind, nullptr},
    {"clip", K::Clipboard, 0, MakeSystemControl, kClipboard, nullptr},
    {"dlgs", K::Dialogs, 0, MakeSystemControl, kDialogs, nullptr},
    {"reg", K::Registry, 0, MakeSystemControl, kRegistry, nullptr},
    {"ext", K::Extend, 9, MakeSystemControl, kExtension, nullptr},
    {"img", K::Image, 1, MakeWithEngine<TRukObjectDataImage>, kImageKinds, kImageSwap},
    {"msg", K::Message, 2, MakeWithEngine<TRukObjectDataMessage>, kMessageKind,
     SwapAs<TRukObjectDataMessage, SwapMessageObjects>},
    {"btn", K::Button, 3, MakeWithEngine<TRukObjectDataButton>, kButtonKind, kButtonSwap},
    {"bar", K::ScrollBar, 3, MakeWithEngine<TRukObjectDataScrollBar>, kScrollBarKinds,
     SwapAs<TRukObjectDataScrollBar, SwapScrollBarObjects>},
    {"simg", K::SysImage, 7, MakeWithEngine<TRukObjectDataSysImage>, kImageKinds, kImageSwap},
    {"sbtn", K::SysButton, 8, MakeWithEngine<TRukObjectDataSysButton>, kButtonKind, kButtonSwap},
    {"file", K::File, 0, MakeData<TRukObjectDataFile>, kFile, SwapAs<TRukObjectDataFile, SwapFileObjects>},
    {"list", K::StringList, 0, MakeData<TRukObjectDataStringList>, kList,
     SwapAs<TRukObjectDataStringList, SwapStringLists>},
};

// Row of each kind number (-1: none), for the per-command lookup.
constexpr auto kByNumber = [] {
  // Built at compile time: 256 entries indexed by the kind number cast to uint8_t, each holding a
  // row index, so the table can hold at most 127 rows. Example: "img" is row 27, so at[Image] is
  // 27.
  std::array<int8_t, 256> at{};
  for (int8_t& i : at) i = -1;
  for (size_t i = 0; i < std::size(kKinds); ++i) at[static_cast<uint8_t>(kKinds[i].Number)] = static_cast<int8_t>(i);
  return at;
}();

// The run-time kinds, each with the keyword its row views.
struct TRuntimeKind {
  // Owns the normalized keyword; the stored Kind.Keyword views this string.
  std::string Keyword;
  TObjectKind Kind;
};
// A std::list never moves its elements, so the Keyword views and the pointers FindObjectKind
// returns stay valid while other kinds are added or removed, until their own entry goes.
std::list<TRuntimeKind>& RuntimeKinds() {
  static std::list<TRuntimeKind> kinds;
  return kinds;
}

}  // namespace

// Only the static rows; run-time kinds are reached through the Find functions alone.
std::span<const TObjectKind> ObjectKinds() { return kKinds; }

// The keyword is normalized, and an empty or already known one is refused, against the table and
// earlier registrations alike. A copy of kind is stored, so the caller's object need not outlive
// the call.
bool RegisterRuntimeKind(std::string_view keyword, const TObjectKind& kind) {
  const std::string key = NormalizeName(keyword);
  if (key.empty() || FindObjectKind(key)) return false;
  TRuntimeKind& added = RuntimeKinds().emplace_back(TRuntimeKind{key, kind});
  // Repointed after the element is in the list, so the view refers to the stored string and not to
  // key, which dies on return.
  added.Kind.Keyword = added.Keyword;
  return true;
}

// Removes the entry with that normalized keyword; an unknown keyword changes nothing. Pointers
// returned earlier for the removed kind dangle afterwards.
void UnregisterRuntimeKind(std::string_view keyword) {
  const std::string key = NormalizeName(keyword);
  RuntimeKinds().remove_if([&](const TRuntimeKind& k) { return k.Keyword == key; });
}

// The table is searched first, so a run-time kind can never shadow a table keyword; both searches
// are linear.
const TObjectKind* FindObjectKind(std::string_view keyword) {
  const std::string key = NormalizeName(keyword);
  for (const TObjectKind& k : kKinds)
    if (k.Keyword == key) return &k;
  for (const TRuntimeKind& k : RuntimeKinds())
    if (k.Keyword == key) return &k.Kind;
  return nullptr;
}

// Run-time kinds are searched only for numbers no table row holds, and the first registered match
// is returned; null when nothing matches.
const TObjectKind* FindObjectKindByNumber(TObjectKindNumber number) {
  const int8_t i = kByNumber[static_cast<uint8_t>(number)];
  if (i >= 0) return &kKinds[static_cast<size_t>(i)];
  // Run-time kinds of one number share their vocabularies and swap rule.
  for (const TRuntimeKind& k : RuntimeKinds())
    if (k.Kind.Number == number) return &k.Kind;
  return nullptr;
}

}  // namespace vnrun
