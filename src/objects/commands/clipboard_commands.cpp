// clip: the clipboard is the engine's (TEngine::Clipboard); without one the
// commands are taken and nothing is kept. The desktop holds no pictures for
// us (SDL 2 has no picture clipboard), so \cb loads its picture and says on
// standard error that it was not copied, and \gt never answers 2.
#include "objects/commands/clipboard_commands.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "foundation/game_file.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "objects/commands/arguments.h"
#include "objects/engine.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/clipboard.h"

namespace vnrun {

namespace {

using TCall = TClipboardCall;

constexpr int kTextOnClipboard = 1;

TClipboard* Clipboard(const TCall& call) { return call.Engine.Clipboard; }

// The list object argument i names. Anything else (no object, another kind)
// is noted on standard error, as no message exists for it.
TRukObjectDataStringList* NamedList(const TCall& call, size_t i) {
  const std::string name = args::Value(call, i).Text();
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  TRukObjectDataCustom* object = manager ? manager->Find(name) : nullptr;
  if (object && object->Kind() == TObjectKindNumber::StringList) return static_cast<TRukObjectDataStringList*>(object);
  std::fprintf(stderr, "vnrun: %s: %s is not a list object\n", SJISToUTF8(call.Arg(0)).c_str(),
               SJISToUTF8(name).c_str());
  return nullptr;
}

bool CopyText(const TCall& call) {
  const std::string text = args::Text(call, 1);
  if (TClipboard* clipboard = Clipboard(call)) clipboard->SetText(text);
  return true;
}

bool PasteText(const TCall& call) {
  TClipboard* clipboard = Clipboard(call);
  args::AnswerStr(call, clipboard ? clipboard->Text() : std::string());
  return true;
}

bool Holds(const TCall& call) {
  TClipboard* clipboard = Clipboard(call);
  args::AnswerInt(call, clipboard && clipboard->HasText() ? kTextOnClipboard : 0);
  return true;
}

// \cb, file: the picture is read as an image object would read it.
bool CopyPicture(const TCall& call) {
  const std::string name = args::File(call, 1);
  TARGB8888 picture(false);
  bool loaded = false;
  if (std::unique_ptr<TMemoryStream> stream = name.empty() ? nullptr : OpenGameFile(name)) {
    try {
      loaded = picture.LoadFromStream(stream.get(), name);
    } catch (const std::exception&) {
      loaded = false;
    }
  }
  std::fprintf(stderr, "vnrun: \\cb: %s%s; the clipboard holds no pictures here\n", SJISToUTF8(name).c_str(),
               loaded ? " is not copied" : " could not be read");
  return true;
}

// \cl, list: the list's lines joined with CR LF.
bool CopyList(const TCall& call) {
  TRukObjectDataStringList* list = NamedList(call, 1);
  TClipboard* clipboard = Clipboard(call);
  if (!list || !clipboard) return true;
  std::string text;
  const TStringList& lines = list->Lines();
  for (size_t i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  clipboard->SetText(text);
  return true;
}

// \pl, list: the clipboard's text split into lines at CR LF, LF or CR; the
// list is left alone when the clipboard holds no text.
bool PasteList(const TCall& call) {
  TRukObjectDataStringList* list = NamedList(call, 1);
  TClipboard* clipboard = Clipboard(call);
  if (!list || !clipboard || !clipboard->HasText()) return true;
  list->Lines().SetText(clipboard->Text());
  return true;
}

bool Ignore(const TCall&) { return true; }

constexpr auto kRows = MakeVocabulary<TCall>({
    {"ct", CopyText},
    {"pt", PasteText},
    {"gt", Holds},
    {"cb", CopyPicture},
    {"cl", CopyList},
    {"pl", PasteList},
    {"ci", Ignore},
});

}  // namespace

constinit const TVocabulary<TClipboardCall> kClipboardVocabulary{"clipboard", kRows};

}  // namespace vnrun
