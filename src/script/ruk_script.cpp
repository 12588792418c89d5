/*
 * Runs one script thread. Initialize builds the reader, path finder, calculator and object space
 * and points their callbacks back at this object, then Reset empties them and registers the
 * reserved variables. The remaining methods serve command handlers: evaluating arguments through
 * the calculator, writing game-store arrays by name, tracking which lines were read, and writing
 * an error report for the current position. Initialize copies the process-wide bindings, so they
 * must be set before it runs. Cached array lookups are refreshed only when the game store's
 * Generation changes.
 */
#include "script/ruk_script.h"

#include <algorithm>
#include <cstdio>

#include "foundation/error_log.h"
#include "foundation/file_pack.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "script/builtin_variables.h"
#include "script/interpreter_messages.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

// A function-local static exists on first use, whatever order statics elsewhere are set up in.
TScriptBindings& Bindings() {
  static TScriptBindings bindings;
  return bindings;
}

// NoArgument hands this out by reference, so it must outlive every caller.
const std::string kEmpty;

// The folder part of a backslash name, with its final backslash.
std::string FolderOf(std::string_view name) {
  // Trail bytes are skipped so one equal to a backslash is not taken as a separator; "sub\a.s"
  // gives "sub\", a name without a separator gives empty.
  size_t slash = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsMBCSLeadByte(name[i])) {
      ++i;
      continue;
    }
    if (name[i] == '\\' || name[i] == '/') slash = i;
  }
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

}  // namespace

const std::string& TScriptCommand::NoArgument() { return kEmpty; }

void SetScriptBindings(TScriptBindings bindings) { Bindings() = std::move(bindings); }
const TScriptBindings& ScriptBindings() { return Bindings(); }

TRukScript::TRukScript(std::string name) : name_(std::move(name)) { thread_.Name = name_; }

TRukScript::~TRukScript() {
  // The stores free their objects through the object space: empty them
  // while it still exists.
  if (calc_) {
    // System data is written only when Initialize finished.
    if (initialized_) SaveSystemData("SystemData.dat");
    calc_->OwnLocalStore().Clear();
    calc_->OwnGameStore().Clear();
    calc_->OwnSystemStore().Clear();
  }
}

bool TRukScript::Initialize(const TScriptInitOptions& options) {
  // Asking where a file inside it goes makes the folder. A folder link
  // leaving the game folder is refused (and reported) write by write: the
  // game still plays, its saves fail.
  TWriteRefusal refusal;
  // An empty path refused for any reason other than pointing outside the game folder ends
  // Initialize; a refusal for outside lets the game run.
  if (WritePathFor("SaveData\\SaveData.tmp", &refusal).empty() && refusal != TWriteRefusal::Outside) {
    if (options.ShowMessage) options.ShowMessage(MessageText("SaveDirectoryERROR"));
    return false;
  }
  options_ = options;
  parent_ = options.Parent;
  thread_.Name = name_;
  reader_ = std::make_unique<TRukReader>(options.Source);
  // The reader skips the visit of each line entered while nothing records it.
  if (options.ReadLog)
    reader_->SetLineVisit([this](const std::string& key, int32_t offset) { OnLineVisit(key, offset); });
  path_.SetExistsCallback([](const std::string& path) { return !ResolveGameFile(path).empty(); });
  path_.SetFoundCallback([this](const std::string& path) { OnFileOpened(path); });
  // Relative names are looked up from the folder of the current label's file.
  path_.SetBasePathCallback([this] { return FolderOf(reader_->GetLabelFile(reader_->GetLabelName())); });
  path_.SetQuiet(Settings().OldFileErrorLevel);
  calc_ = std::make_unique<TRukCalculation>();
  const TScriptBindings& b = ScriptBindings();
  general_ = b.GeneralCommands;
  // Without a factory objects_ stays null and the stores get no object callbacks.
  if (b.NewObjectSpace) objects_ = b.NewObjectSpace(*this);
  if (objects_) {
    // The stores reach the space through the interpreter: a loaded game
    // brings a space of its own.
    TObjectCallbacks cb;
    cb.Create = [this](const std::string& k, const std::string& n) { return objects_->Create(k, n); };
    cb.Free = [this](const std::string& n) { return objects_->Free(n); };
    cb.Save = [this](TStream& s, const std::string& n) { objects_->Save(s, n); };
    cb.Load = [this](TStream& s, const std::string& k, const std::string& n) { return objects_->Load(s, k, n); };
    calc_->OwnSystemStore().SetCallbacks(cb);
    calc_->OwnGameStore().SetCallbacks(cb);
    calc_->OwnLocalStore().SetCallbacks(cb);
  }
  // A child thread uses the root's system store, and only the root loads system data below.
  if (parent_) calc_->SetOverrides(&Root().Calculator().OwnSystemStore(), nullptr, nullptr);
  // Reset needs options_, reader_ and calc_, so it comes after them.
  Reset();
  if (!parent_) LoadSystemData("SystemData.dat");
  initialized_ = true;
  return true;
}

void TRukScript::RegisterReserved() {
  // With storage kept, the reserved variables are not registered again below.
  if (keepStoreStorage_) {
    // The manager is emptied next: the objects go all at once, not one by
    // one through the stores.
    calc_->OwnLocalStore().ClearKeepingStorage(!objects_);
    calc_->OwnGameStore().ClearKeepingStorage(!objects_);
  } else {
    calc_->OwnLocalStore().Clear();
    calc_->OwnGameStore().Clear();
  }
  if (objects_) objects_->Clear();
  // A load's stores take the place of the reserved variables at once.
  if (!keepStoreStorage_)
    RegisterReservedVariables(calc_->OwnGameStore(), options_->StreamChannels, options_->EffectChannels);
}

void TRukScript::Reset() {
  // OnReset runs first, while the old state is still in place.
  if (OnReset) OnReset(*this);
  RunState.Clear();
  RegisterReserved();
  reader_->Clear();
  reader_->ClearReplace();
  path_.Clear();
  thread_.Clear();
  // The fresh thread starts with a base block typed RoutineBase; the position lookups read a
  // routine's first block as its base.
  thread_.Push().Push().Type = TBlockType::RoutineBase;
  ObjectLookup = 0;
  LogOff = false;
  FilePatterns.Clear();
  AutoPlayTimer() = 0;
}

void TRukScript::ExecuteLine(std::string_view text) {
  // Text before the first backslash (piece 0) and empty pieces are not run; each other piece runs
  // as a command with its backslash restored.
  TStringList pieces = SplitString("\\", text, false, false, 1);
  for (size_t i = 1; i < pieces.Count(); ++i) {
    if (pieces[i].empty()) continue;
    ExecuteCommand("\\" + pieces[i]);
  }
}

void TRukScript::EvalArgument(std::string_view text, TReturnValue& out) { calc_->Calculate(text, Level(), out); }

void TRukScript::EvalLabelArgument(std::string_view text, std::string& out) {
  // A text starting "@@" and longer than that is used literally as a label; "@@" alone is
  // evaluated.
  if (text.size() > 2 && text[0] == '@' && text[1] == '@') {
    out.assign(text);
    return;
  }
  TReturnValue v;
  EvalArgument(text, v);
  out = v.Text();
}

namespace {

// A quoted text alone is its own value, which the calculator would give
// after its lookups: the text between the quotes, when no other quote byte
// stands in it (the calculator ends a quoted text at the first one, even
// where it follows a lead byte).
bool QuotedText(std::string_view text, std::string_view& inside) {
  text = TrimBlanks(text);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  const std::string_view body = text.substr(1, text.size() - 2);
  if (body.find('"') != std::string_view::npos) return false;
  inside = body;
  return true;
}

}  // namespace

void TRukScript::EvalTextArgument(std::string_view text, std::string& out) {
  if (std::string_view inside; QuotedText(text, inside)) {
    out.assign(inside);
    return;
  }
  if (text.empty() || text[0] != '{') {
    TReturnValue v;
    EvalArgument(text, v);
    // A non-integer's Str is moved out; an integer goes through Text() because its Str may be
    // empty here.
    out = v.Kind == TValueKind::Integer ? v.Text() : std::move(v.Str);
    return;
  }
  // Brace form: the text after '{' up to its matching '}' is taken literally, leading bytes below
  // 33 skipped; "{ x[1] }" gives "x[1] " with the trailing blank kept.
  size_t i = 1;
  while (i < text.size() && static_cast<uint8_t>(text[i]) < 33) ++i;
  const size_t start = i;
  int depth = 0;
  bool quoted = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsMBCSLeadByte(c)) {
      ++i;
      continue;
    }
    if (c == '"') {
      // Brackets inside quotes do not count; ']' and ')' never take the depth below zero, and '}'
      // ends the text only at depth 0.
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '{' || c == '[' || c == '(') {
        ++depth;
      } else if (c == ']' || c == ')') {
        if (depth > 0) --depth;
      } else if (c == '}') {
        if (depth == 0) break;
        --depth;
      }
    }
  }
  // Without a closing brace the rest of the text is taken; the min covers a last lead byte
  // stepping i past the end.
  out.assign(text.substr(start, std::min(i, text.size()) - start));
}

TValueArrayCustom* TRukScript::GameArray(std::string_view name) {
  TValue& game = calc_->OwnGameStore();
  for (TGameIndex& g : gameIndexes_) {
    // The names asked for differ mostly in their last byte.
    if (g.Name.size() != name.size() || (!name.empty() && g.Name.back() != name.back()) || g.Name != name) continue;
    // A cached index, -1 for a missing name included, is looked up again only after the game
    // store's variables changed.
    if (g.Generation != game.Generation()) {
      g.Index = game.IndexOf(name, 0);
      g.Generation = game.Generation();
    }
    return g.Index < 0 ? nullptr : game.Array(g.Index);
  }
  // Each new name asked for is appended to the cache, which is searched linearly.
  TGameIndex g{std::string(name), game.Generation(), game.IndexOf(name, 0)};
  gameIndexes_.push_back(g);
  return g.Index < 0 ? nullptr : game.Array(g.Index);
}

void TRukScript::ClearResults() {
  // After every text command: the three arrays are found again only when
  // the game store's variables changed.
  TValue& game = calc_->OwnGameStore();
  if (resultsGeneration_ != game.Generation()) {
    static constexpr const char* kNames[3] = {"ResultInt", "ResultStr", "ResultObj"};
    for (size_t i = 0; i < 3; ++i) {
      const int index = game.IndexOf(kNames[i], 0);
      results_[i] = index < 0 ? nullptr : game.Array(index);
    }
    resultsGeneration_ = game.Generation();
  }
  for (TValueArrayCustom* array : results_) {
    if (array) array->BlankElements();
  }
}

// Forced writes: the value takes the element kind of the variable.
void TRukScript::SetGameInt(std::string_view name, int index, int32_t value) {
  // A name the game store lacks writes nothing and reports nothing.
  if (TValueArrayCustom* array = GameArray(name)) array->StoreConverted(index, TReturnValue::Integer(value));
}

void TRukScript::SetGameStr(std::string_view name, int index, std::string value) {
  if (TValueArrayCustom* array = GameArray(name)) array->StoreConverted(index, TReturnValue::String(std::move(value)));
}

void TRukScript::SetGameObj(std::string_view name, int index, std::string value) {
  if (TValueArrayCustom* array = GameArray(name)) array->StoreConverted(index, TReturnValue::Object(std::move(value)));
}

int32_t TRukScript::ObjectIndex(std::string_view objectName) {
  // The number after the last comma: "a,3" gives 3, "a" and "a,x" give 0.
  size_t comma = objectName.rfind(',');
  if (comma == std::string_view::npos) return 0;
  return TextToIntReading(objectName.substr(comma + 1));
}

bool TRukScript::SwapObjects(std::string_view a, std::string_view b) {
  TScriptObjectSpace* space = LookupObjects();
  // False when there is no object space.
  return space && space->Swap(a, b);
}

int TRukScript::FindActorGroup(std::string_view actorName) {
  const TSystemData& settings = Settings();
  for (int g = 0; g < kActorCount; ++g) {
    // Groups are checked in order, and the first with "*" or the name wins.
    for (const std::string& entry : settings.ActorList[static_cast<size_t>(g)].Lines())
      if (entry == "*" || CompareNames(entry, actorName) == 0) return g;
  }
  return -1;
}

void TRukScript::OnLineVisit(const std::string& labelKey, int32_t lineOffset) {
  if (LogOff || !options_->ReadLog) return;
  // When the log's Add gives true while skipping read text only, skipping stops.
  if (options_->ReadLog->Add(labelKey, lineOffset, false) && RunState.PlayMode == TPlayMode::SkipReadOnly)
    RunState.PlayMode = TPlayMode::Normal;
}

void TRukScript::OnFileOpened(std::string_view name) {
  if (options_->FileLog) CountFileView(*options_->FileLog, FilePatterns, name);
}

bool TRukScript::CurrentPositionRead() {
  if (!options_->ReadLog) return false;
  std::string key;
  int32_t offset = 0;
  // The current label gives the key as its file plus name and the offset unless it is untraced;
  // otherwise routines are searched from the innermost outward for a base block whose label is not
  // untraced.
  const int label = reader_->FindLabel(reader_->GetLabelName());
  if (label >= 0 && !reader_->Label(static_cast<size_t>(label)).Untraced) {
    const TScriptLabel& l = reader_->Label(static_cast<size_t>(label));
    key = l.File + l.Name;
    offset = reader_->GetLineOffset();
  } else {
    for (int r = thread_.Count() - 1; r >= 0 && key.empty(); --r) {
      const TScriptBlock* base = thread_.Items(r)->Items(0);
      if (!base || base->Label.empty()) continue;
      const int i = reader_->FindLabel(base->Label);
      if (i >= 0 && reader_->Label(static_cast<size_t>(i)).Untraced) continue;
      key = base->File + base->Label;
      offset = base->LineOffset;
    }
  }
  // Read when the log's value for the key is above the offset.
  return !key.empty() && options_->ReadLog->Get(key) > offset;
}

void TRukScript::SetFrameWait(int32_t n) {
  const TSystemData& settings = Settings();
  if (settings.SceneSkipping) return;
  // While skipping the wait is 2; otherwise n + 1 for n of 2 or more (5 gives 6) and 2 below that.
  RunState.FrameWait = settings.Skipping ? 2 : n >= 2 ? n + 1 : 2;
}

void TRukScript::RefreshSelfFile() {
  std::string file = reader_->GetLabelFile(reader_->GetLabelName());
  std::string folder = FolderOf(file);
  TValue& game = calc_->OwnGameStore();
  game.SetStrByName("SelfFilePath", 0, true, folder);
  // For "sub\a.s", SelfFilePath becomes "sub\" and SelfFileName "a.s".
  game.SetStrByName("SelfFileName", 0, true, file.substr(folder.size()));
}

void TRukScript::DeleteLocalsAbove(int level) { calc_->Store(TScope::Local).DeleteAbove(level); }

void TRukScript::WriteErrorReport() {
  WriteErrorLogLine("");
  WriteErrorLogLine(std::string(interp_msg::kReportThreadName) + name_);
  const TRukReader& r = *reader_;
  const std::string current = r.GetFileName();
  const std::string resolved = NormalizeName(ResolveGameFile(current));
  auto inCurrent = [&](const std::string& label) {
    std::string f = r.GetLabelFile(label);
    return !f.empty() && (f == resolved || f == NormalizeName(current));
  };
  int64_t line = 1;
  const std::string label = r.GetLabelName();
  if (!label.empty() && inCurrent(label)) {
    line = int64_t{r.GetLabelLineInFile(label)} + r.GetLineOffset() + 1;
  } else {
    const TScriptRoutine& top = thread_.Top();
    for (int i = top.Count() - 1; i >= 0; --i) {
      const TScriptBlock& b = *top.Items(i);
      if (b.Label.empty() || !inCurrent(b.Label)) continue;
      line = int64_t{r.GetLabelLineInFile(b.Label)} + b.LineOffset + 1;
      break;
    }
  }
  std::string location = current;
  // Loose files are searched from the highest slot down, then packs the same way; the first found
  // names the location.
  for (int n = kPackSlotCount - 1; n >= 0; --n) {
    std::string candidate = "GameData\\Data" + std::to_string(n) + "\\" + current;
    if (LooseFileExists(candidate)) {
      location = candidate;
      break;
    }
  }
  // A packed script: the slot that served it, so the report points at a place.
  for (int n = kPackSlotCount - 1; location == current && n >= 0; --n) {
    if (const THashFilePack* pack = PackSlot(n); pack && pack->Exists(current))
      location = "GameData\\Data" + std::to_string(n) + "\\" + current;
  }
  const std::string lineText = std::to_string(line);
  char buffer[1024];
  // snprintf cuts the text at the buffer's 1024 bytes.
  std::snprintf(buffer, sizeof buffer, interp_msg::kFmtReportFileLine, location.c_str(), lineText.c_str());
  WriteErrorLogLine(std::string(interp_msg::kReportFilePosition) + buffer);
  WriteErrorLogLine(std::string(interp_msg::kReportDetailedPosition) + r.GetPositionText());
}

}  // namespace vnrun
