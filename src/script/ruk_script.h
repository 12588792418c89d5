// TRukScript: one script interpreter ("GameThread", or its child
// "SystemThread"). It owns the control-state thread, the reader and the
// calculator, turns statements into command codes and dispatches them:
// block commands, jumps and calls, label lines, the general commands, then
// every object of the top routine's object list.
//
// Statement syntax: a trimmed statement that begins with '\' or '@' is
// executed, anything else is ignored. It is split at top-level commas into
// at least 9 items: item 0 the keyword with its backslash, items 1.. the
// raw argument texts, which each handler evaluates when it uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ruk_path.h"
#include "foundation/view_transform.h"
#include "script/calculator.h"
#include "script/label_log.h"
#include "script/reader.h"
#include "script/return_value.h"
#include "script/run_state.h"
#include "script/script_bindings.h"
#include "script/script_state.h"
#include "script/text_memo.h"
#include "script/vocabulary.h"

namespace vnrun {

// The engine context (objects/engine.h): the interpreter only carries it to
// the command handlers.
struct TEngine;
struct TSystemData;
class TRunLoopServices;
class TGameStreamParts;
struct TSystemKeyPress;
// What a system key does (run_loop.cpp).
enum class TKeyAction : int;
struct TSystemButtonHit;

// A call of one of the interpreter's own stages (block, jump).
struct TScriptCall {
  TRukScript& Script;
  const TScriptCommand& Command;
};

// What an interpreter is given at initialisation besides its bindings. The
// settings record and the engine's auto-play timer come from the maker's
// engine context; every interpreter of an engine shares both.
struct TScriptInitOptions {
  TScriptInitOptions(TSystemData& settings, int32_t& autoPlayTimer)
      : Settings(settings), AutoPlayTimer(autoPlayTimer) {}

  std::reference_wrapper<TSystemData> Settings;
  std::reference_wrapper<int32_t> AutoPlayTimer;  // ms
  TRukScript* Parent = nullptr;                   // none for the root
  TEngine* Engine = nullptr;                      // reaches every command handler (not owned)
  TLabelLog* ReadLog = nullptr;                   // read-position log (not owned)
  TLabelLog* FileLog = nullptr;                   // file-view counter (not owned)
  int StreamChannels = 16;                        // one "snd" object each
  int EffectChannels = 15;                        // one "dsnd" object each
  TScriptSource Source = TScriptSource::GameFiles();
  // Shows a message box text; unset, the text goes nowhere.
  std::function<void(const std::string& text)> ShowMessage;
  // The engine's parts of a saved game (not owned); without them the
  // interpreter can neither save nor load a game.
  TGameStreamParts* GameParts = nullptr;
};

class TRukScript {
 public:
  explicit TRukScript(std::string name);
  ~TRukScript();
  TRukScript(const TRukScript&) = delete;
  TRukScript& operator=(const TRukScript&) = delete;

  // Makes sure "SaveData\" exists (false, with the SaveDirectoryERROR text
  // shown, when it cannot be made), creates the object space through the
  // bindings, registers the reserved variables and resets. A child shares
  // its root's system store.
  bool Initialize(const TScriptInitOptions& options);
  bool Initialized() const { return initialized_; }
  // Back to a fresh start: stores, objects, reader and thread emptied, one
  // routine with its base block.
  void Reset();

  // Executes one statement.
  void ExecuteCommand(std::string_view statement);
  // Executes the reader's next statement: ExecuteCommand(Reader().NextStatement())
  // without copying it, and without parsing again a statement of the file
  // that ran before.
  void ExecuteNext();
  // Executes each non-empty piece after the first of text cut at '\', with
  // the '\' put back: a way to inject commands ("\jmp,@@x").
  void ExecuteLine(std::string_view text);

  const std::string& Name() const { return name_; }
  // The engine context handed in at initialisation (nullptr without one).
  TEngine* Engine() { return options_ ? options_->Engine : nullptr; }
  // The settings record and the auto-play timer handed in at initialisation.
  TSystemData& Settings() { return options_->Settings; }
  int32_t& AutoPlayTimer() { return options_->AutoPlayTimer; }
  TRukScript* Parent() { return parent_; }
  TRukScript& Root() { return parent_ ? parent_->Root() : *this; }
  // The interpreter whose variables, routine level and reader the general
  // commands use: the root while the object-lookup switch is set.
  TRukScript& Target() { return ObjectLookup != 0 ? Root() : *this; }

  TScriptThread& Thread() { return thread_; }
  TRukReader& Reader() { return *reader_; }
  TRukCalculation& Calculator() { return *calc_; }
  // This interpreter's own objects (nullptr without bindings).
  TScriptObjectSpace* Objects() { return objects_.get(); }
  // Where object names are looked up: the root's objects while the
  // object-lookup switch is set.
  TScriptObjectSpace* LookupObjects() { return ObjectLookup != 0 ? Root().Objects() : Objects(); }
  // The running routine's level: routines - 1.
  int Level() const { return thread_.Count() - 1; }
  TScriptRoutine& TopRoutine() { return thread_.Top(); }

  // Argument evaluation at the running routine's level.
  void EvalArgument(std::string_view text, TReturnValue& out);
  // A text longer than two characters that begins "@@" is taken literally;
  // anything else is evaluated and its text part taken.
  void EvalLabelArgument(std::string_view text, std::string& out);
  // A text that begins '{' gives what the braces enclose (leading bytes
  // below 33 skipped); anything else is evaluated and its text part taken.
  void EvalTextArgument(std::string_view text, std::string& out);
  // The integer part only: an integer's text is never made.
  int32_t EvalInt(std::string_view text) {
    TReturnValue v;
    calc_->Calculate(text, Level(), v, false);
    return v.Int;
  }

  // ResultStr, ResultInt and ResultObj back to empty and 0 (with force).
  void ClearResults();
  // Write an element of a game-store variable with force.
  void SetGameInt(std::string_view name, int index, int32_t value);
  void SetGameStr(std::string_view name, int index, std::string value);
  void SetGameObj(std::string_view name, int index, std::string value);
  // The number after the comma of an object-element name; 0 without one.
  static int32_t ObjectIndex(std::string_view objectName);
  bool SwapObjects(std::string_view a, std::string_view b);
  // The first of the 32 actor lists of the settings record that holds the
  // name (compared as names are) or "*"; -1 when none does.
  int FindActorGroup(std::string_view actorName);

  // A data name through the script's path list (TRukPath.FindFile): the
  // folder of the current label's file first, then the name alone, then
  // each search folder. Empty when absent.
  std::string FindFile(std::string_view name, bool notify, bool warn = false) {
    return path_.FindFile(name, notify, warn);
  }
  TRukPath& Path() { return path_; }
  // The reader's line-visit callback: logs the line in the read-position
  // log; a line not read before ends the read-text-only skip mode.
  void OnLineVisit(const std::string& labelKey, int32_t lineOffset);
  // Counts a data name opened, in the file-view counter.
  void OnFileOpened(std::string_view name);
  // Whether the current position is in the read-position log.
  bool CurrentPositionRead();
  // The two label logs handed in at initialisation (nullptr without one).
  TLabelLog* ReadLog() { return options_ ? options_->ReadLog : nullptr; }
  TLabelLog* FileLog() { return options_ ? options_->FileLog : nullptr; }

  // Run fields the wait commands set and the run loop serves.
  void SetFrameWait(int32_t n);
  void DiscardElapsedTime() { RunState.DiscardCounter = 1; }

  // --- the run loop (run_loop.cpp, event_labels.cpp) ---
  // What the run loop reaches above the interpreter; unset, a neutral one
  // (nothing pressed, playing or drawn). Not owned.
  void SetRunLoopServices(TRunLoopServices* services) { services_ = services; }
  TRunLoopServices& RunLoopServices();
  // One frame: system keys, modes, timers, animation, the frame event
  // labels, then statements until the top routine waits, the budget is
  // used, the frame is told to wait, an action is pending, an error rises
  // or the script ends. Without run only the held time grows.
  void Frame(int32_t elapsed, bool acceptInput, bool run);
  // A click at (x, y), or a key click at kNoClickPosition, served by the
  // top routine's wait state.
  void Click(int x, int y, bool automatic);
  // Calls the first of the two labels the reader knows, with the parameter
  // as ParamStr[0] (ParamCount 1); a missing label is no error.
  void FireEvent(std::string_view label, std::string_view secondLabel, std::string_view param);
  // One frame drawn through the camera override, or through the camera's
  // own values when the override is kNoCameraOverride (all five values 0).
  void Draw(bool alternateLine, bool waitIcons, const TViewTransform& cameraOverride, int32_t depthLimit);
  // Draw without an override.
  void Redraw(bool alternateLine, bool waitIcons, int32_t depthLimit);
  // Without force nothing happens unless OldPlayModeAutoCancel is set.
  void CancelAutoSkip(bool force);
  bool CanAuto() const;
  bool CanSkip();
  bool CanLogSkip();
  bool CanView() const;
  bool CanSceneSkip() const;
  bool CanSceneReturn();
  bool SceneReturn();
  void SetMessageAlpha(int value);
  void MoveTabFocus(int step);
  // Ends a running scene skip, bringing the objects up to date first when
  // it skipped with load.
  void EndSceneSkip();

  // Saved games and the system-data file, both under "SaveData\" (save_game.cpp).
  // A save writes the whole game state; a load replaces the live game only
  // when the whole file decoded. Both answer false on failure.
  bool SaveGame(const std::string& name, bool compress);
  bool LoadGame(const std::string& name);
  bool SaveSystemData(const std::string& name);
  bool LoadSystemData(const std::string& name);
  // The application's hooks into the game stream, right after the variable
  // stores: the save hook writes, the load hook reads what it wrote. The
  // load hook runs while the save is still being decoded, before the live
  // game is replaced: it may only read and keep aside; false fails the load.
  std::function<void(TStream&)> BeforeSaveHook;
  std::function<bool(TStream&)> AfterLoadHook;

  // The first wait icon's motion for the top routine's wait state.
  std::string WaitIconMotion();

  // The interpreter's own vocabularies, in the order they are tried.
  static const TVocabulary<TScriptCall>& BlockVocabulary();
  static const TVocabulary<TScriptCall>& JumpVocabulary();

  TScriptRunState RunState;
  int32_t ObjectLookup = 0;  // the object-lookup switch (\srct)
  bool LogOff = false;
  TFilePatternBlock FilePatterns;
  // Called by the extension object's send command, after it left its text
  // as the pending action's label. Unset: the label only stays.
  std::function<void(TRukScript&)> OnExtensionSend;
  // Called first by Reset, and by the extension object's reset command.
  std::function<void(TRukScript&)> OnReset;
  // Called by the settings commands after they changed a setting the
  // running engine must apply (the display, volumes, fonts, caches); the
  // application installs it in each interpreter. Unset: nothing applies.
  std::function<void(TRukScript&)> OnSettingsChanged;

 private:
  // A statement split once, with its keyword looked up once in the
  // interpreter's own vocabularies.
  struct TParsed {
    TStringList Args;
    int32_t Code = 0;
    const TCommandEntry<TScriptCall>* Block = nullptr;
    const TCommandEntry<TScriptCall>* Jump = nullptr;
    bool Label = false;  // item 0 makes it a label line
    // The statement, owned by the cache: a handler may make the reader let
    // go of the script file the statement came from.
    std::string_view Text;
  };
  const TParsed& Parse(std::string_view statement);
  // Empties the parsed-statement cache once it is too big, when no
  // statement is running.
  void TrimParsedCache();
  // Offers a parsed statement to the stages.
  [[gnu::always_inline]] inline void Dispatch(const TParsed& p, std::string_view statement);
  // The stages of ExecuteCommand before the general commands. While the top
  // routine is inside skipped code the block stage takes every statement.
  bool BlockStage(const TScriptCall& call, const TCommandEntry<TScriptCall>* entry) {
    return entry ? entry->Handler(call) : thread_.Top().Skipping();
  }
  static bool JumpStage(const TScriptCall& call, const TCommandEntry<TScriptCall>* entry) {
    return entry && entry->Handler(call);
  }
  static bool BlockIf(const TScriptCall& call);
  static bool BlockThen(const TScriptCall& call);
  static bool BlockElse(const TScriptCall& call);
  static bool BlockFor(const TScriptCall& call);
  static bool BlockCase(const TScriptCall& call);
  static bool BlockAns(const TScriptCall& call);
  static bool BlockEnd(const TScriptCall& call);
  static bool JumpJmp(const TScriptCall& call);
  static bool JumpGo(const TScriptCall& call);
  static bool JumpSub(const TScriptCall& call);
  static bool JumpReturn(const TScriptCall& call);
  static bool JumpBreak(const TScriptCall& call);
  static bool JumpContinue(const TScriptCall& call);
  enum class TJumpKind { Jmp, Go, Sub };
  void Jump(const TScriptCommand& c, TJumpKind kind);
  void LeaveLoop(bool brk);
  bool LabelLine(const TScriptCommand& c);
  void ObjectCommands(const TScriptCommand& c);
  void WriteErrorReport();
  // Pushes a block recording the reader's position.
  TScriptBlock& PushBlock(TBlockType type);
  // Evaluates a condition; assignments are reported with message.
  int32_t EvalCondition(const std::string& text, const char* assignmentMessage, bool& ok);
  // The file argument of go, jmp and sub: "self" or a found data name.
  std::string JumpFileArgument(const std::string& item);
  void AfterJump(int routinesBefore);
  void RefreshSelfFile();
  bool Return(int routineIndex);
  void DeleteLocalsAbove(int level);
  void RegisterReserved();
  // The reader's file name, whole: the reader keeps at most 127 bytes of it.
  std::string CurrentFileName() const;
  // Enters a file through the reader and remembers its whole name.
  bool LoadFile(const std::string& file);
  // Run loop parts.
  void RunStatements();
  bool ServeWaitState(TScriptRoutine& r);
  void ApplySystemKey(TKeyAction action, const TSystemKeyPress& press);
  void SystemButtonClicked(const TSystemButtonHit& hit);
  void AnimateObjects(int32_t elapsed);
  void SetPendingAction(TRukSystemRequest action, int32_t lockBit, const TSystemKeyPress& press);
  void EndPlayMode();
  bool StreamPlaying(int channel, int& state, double& position);
  // Enters label in the current file as a call whose one parameter is param.
  bool CallEvent(const std::string& label, std::string_view param);
  // The game-store variable of that name at level 0 (nullptr when absent);
  // the indexes of the names asked for are kept while the store is unchanged.
  TValueArrayCustom* GameArray(std::string_view name);

  // Saved games (save_game.cpp).
  struct TLoadedGame;
  void WriteGameStream(TStream& out);
  bool DecodeGameStream(TStream& in, TLoadedGame& game);
  void CommitGame(TLoadedGame& game);

  std::string name_;
  bool initialized_ = false;
  bool keepStoreStorage_ = false;  // the reset of a load keeps the variables' storage and makes none
  TRukScript* parent_ = nullptr;
  std::optional<TScriptInitOptions> options_;  // set by Initialize
  TScriptThread thread_;
  TRukPath path_;
  std::string fullFileName_;  // the last file entered by name
  std::unique_ptr<TRukReader> reader_;
  TRukReader::TLabelMemo frameEventMemos_[2];  // "@@!OnFrameEvent", "@@OnFrameEvent"
  std::unique_ptr<TRukCalculation> calc_;
  std::unique_ptr<TScriptObjectSpace> objects_;
  TGeneralCommandHandler general_ = nullptr;
  std::unordered_map<std::string, TParsed, calc_detail::TextHash, std::equal_to<>> parsed_;
  TTextMemo<TParsed> parsedMemo_;  // in front of parsed_
  // Epochs of the parsed-statement caches: never 0, never given twice, so a
  // statement's memo in a file is trusted only by the cache that wrote it.
  static uint64_t NextParsedEpoch();
  uint64_t parsedEpoch_ = NextParsedEpoch();  // changes whenever parsed_ is emptied
  struct TGameIndex {
    std::string Name;
    uint64_t Generation = 0;
    int Index = -1;
  };
  std::vector<TGameIndex> gameIndexes_;
  // ResultInt, ResultStr and ResultObj, found at resultsGeneration_ of the
  // game store (0: not yet).
  TValueArrayCustom* results_[3] = {nullptr, nullptr, nullptr};
  uint64_t resultsGeneration_ = 0;
  TRunLoopServices* services_ = nullptr;
};

}  // namespace vnrun
