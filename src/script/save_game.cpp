// Saved games and the system-data file of an interpreter.
//
// A load decodes the whole game stream into scratch state first: a new
// thread, reader, path list, object space and variable stores, and the
// engine parts' scratch (TGameStreamLoad). Only when every part decoded is
// the live interpreter reset and the scratch swapped in, so a damaged save
// leaves the running game exactly as it was.
#include <cstdio>
#include <utility>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "script/game_stream.h"
#include "script/ruk_script.h"
#include "script/system_data_file.h"

namespace vnrun {

namespace {

constexpr const char* kSaveFolder = "SaveData\\";
constexpr const char* kSystemDataName = "SystemData.dat";

// A thread the interpreter can run: at least one routine, each with its
// base block, and every block type and wait state one the loop knows.
bool ThreadUsable(const TScriptThread& thread) {
  if (thread.Count() < 1) return false;
  for (int i = 0; i < thread.Count(); ++i) {
    const TScriptRoutine& r = *thread.Items(i);
    if (r.Count() < 1 || r.WaitState > TWaitState::StreamPlaying) return false;
    for (int j = 0; j < r.Count(); ++j) {
      const TBlockType type = r.Items(j)->Type;
      if (type < TBlockType::IfSkipped || type > TBlockType::RoutineBase) return false;
    }
  }
  return true;
}

}  // namespace

struct TRukScript::TLoadedGame {
  TScriptThread Thread;
  std::unique_ptr<TRukReader> Reader;
  TRukPath Path;
  std::unique_ptr<TScriptObjectSpace> Objects;
  TValue Game;
  TValue Local;
  uint8_t Settings[kSettingsBlockSize] = {};
  std::string FrameEventLabel;
  bool LogOff = false;
  TFilePatternBlock Patterns;
  std::unique_ptr<TGameStreamLoad> Parts;

  ~TLoadedGame() {
    // Objects made for a load that failed go with the scratch space.
    Local.Clear();
    Game.Clear();
  }
};

void TRukScript::WriteGameStream(TStream& out) {
  TGameStreamParts& parts = *options_->GameParts;
  thread_.SaveToStream(out);
  reader_->SaveToStream(out);
  path_.SaveToStream(out);
  parts.Save(*this, TGamePart::Backlog, out);
  parts.Save(*this, TGamePart::Sound, out);
  parts.Save(*this, TGamePart::WaitIcons, out);
  parts.Save(*this, TGamePart::Screen, out);
  parts.Save(*this, TGamePart::SystemKeys, out);
  parts.Save(*this, TGamePart::Camera, out);
  parts.Save(*this, TGamePart::Movie, out);
  parts.Save(*this, TGamePart::TextDialog, out);
  calc_->OwnGameStore().SaveToStream(out);
  calc_->OwnLocalStore().SaveToStream(out);
  if (BeforeSaveHook) BeforeSaveHook(out);
  RunState.FrameEventFlag = 1;
  RunState.FlashFlag = 1;
  uint8_t block[kSettingsBlockSize];
  WriteSettingsBlock(RunState, ObjectLookup, block);
  out.WriteBuffer(block, sizeof block);
  WriteShortString(out, RunState.FrameEventLabel);
  out.WriteU8(LogOff ? 1 : 0);
  out.WriteBuffer(FilePatterns.Bytes.data(), FilePatterns.Bytes.size());
  parts.Save(*this, TGamePart::Flash, out);
}

bool TRukScript::SaveGame(const std::string& name, bool compress) {
  if (!options_->GameParts || name.empty()) return false;
  SaveSystemData(kSystemDataName);
  TMemoryStream data;
  WriteGameStream(data);
  TSaveFileHeader header;
  header.Texts = RunState.SaveHeaders;
  return options_->GameParts->WriteSaveFile(*this, kSaveFolder + name, header, data, compress);
}

bool TRukScript::DecodeGameStream(TStream& in, TLoadedGame& game) {
  TGameStreamParts& parts = *options_->GameParts;
  const TScriptBindings& bindings = ScriptBindings();
  if (bindings.NewObjectSpace) game.Objects = bindings.NewObjectSpace(*this);
  if (!game.Objects) return false;
  TScriptObjectSpace* space = game.Objects.get();
  TObjectCallbacks cb;
  cb.Create = [space](const std::string& k, const std::string& n) { return space->Create(k, n); };
  cb.Free = [space](const std::string& n) { return space->Free(n); };
  cb.Save = [space](TStream& s, const std::string& n) { space->Save(s, n); };
  cb.Load = [space](TStream& s, const std::string& k, const std::string& n) { return space->Load(s, k, n); };
  game.Game.SetCallbacks(cb);
  game.Local.SetCallbacks(cb);
  game.Game.SetShowErrors(calc_->OwnGameStore().ShowErrors());
  game.Local.SetShowErrors(calc_->OwnLocalStore().ShowErrors());
  game.Parts = parts.BeginLoad(*this, *space);
  if (!game.Parts) return false;
  try {
    if (!game.Thread.LoadFromStream(in) || !ThreadUsable(game.Thread)) return false;
    game.Reader = std::make_unique<TRukReader>(options_->Source);
    if (!game.Reader->LoadFromStream(in)) return false;
    game.Path.LoadFromStream(in);
    for (TGamePart part : {TGamePart::Backlog, TGamePart::Sound, TGamePart::WaitIcons, TGamePart::Screen,
                           TGamePart::SystemKeys, TGamePart::Camera, TGamePart::Movie, TGamePart::TextDialog}) {
      if (!game.Parts->Read(part, in)) return false;
    }
    if (!game.Game.LoadFromStream(in) || !game.Local.LoadFromStream(in)) return false;
    if (AfterLoadHook && !AfterLoadHook(in)) return false;
    in.ReadBuffer(game.Settings, sizeof game.Settings);
    // Offsets 16 (mode), 943 and 944 (the two flags) of the settings block.
    if (game.Settings[16] > static_cast<uint8_t>(TPlayMode::SkipReadOnly) || game.Settings[943] > 1 ||
        game.Settings[944] > 1)
      return false;
    if (game.Settings[943] == 1) game.FrameEventLabel = ReadShortString(in);
    game.LogOff = in.ReadU8() != 0;
    in.ReadBuffer(game.Patterns.Bytes.data(), game.Patterns.Bytes.size());
    if (game.Settings[944] == 1 && !game.Parts->Read(TGamePart::Flash, in)) return false;
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

void TRukScript::CommitGame(TLoadedGame& game) {
  // The variables of the game being left keep their storage for the next
  // load, which reads into it instead of allocating every variable anew.
  keepStoreStorage_ = true;
  Reset();
  keepStoreStorage_ = false;
  // The reset left the stores and objects empty, without the reserved
  // variables: the loaded stores hold their saved state instead.
  std::swap(objects_, game.Objects);
  calc_->OwnGameStore().SwapContents(game.Game);
  calc_->OwnLocalStore().SwapContents(game.Local);
  thread_ = std::move(game.Thread);
  thread_.Name = name_;
  reader_ = std::move(game.Reader);
  if (options_->ReadLog)
    reader_->SetLineVisit([this](const std::string& key, int32_t offset) { OnLineVisit(key, offset); });
  static_cast<TRukStringList&>(path_) = static_cast<const TRukStringList&>(game.Path);
  path_.SetFlag(game.Path.Flag());
  ReadSettingsBlock(game.Settings, RunState, ObjectLookup);
  RunState.FrameEventLabel = std::move(game.FrameEventLabel);
  LogOff = game.LogOff;
  FilePatterns = game.Patterns;
  game.Parts->Commit();
}

bool TRukScript::LoadGame(const std::string& name) {
  if (!options_->GameParts || name.empty()) return false;
  const std::string path = kSaveFolder + name;
  if (ReadPathFor(path).empty()) return false;
  SaveSystemData(kSystemDataName);
  auto game = std::make_unique<TLoadedGame>();
  game->Game.TakeStorage(calc_->OwnGameStore());
  game->Local.TakeStorage(calc_->OwnLocalStore());
  std::unique_ptr<TMemoryStream> data = options_->GameParts->ReadSaveFile(*this, path);
  if (!data || (data->SetPosition(0), !DecodeGameStream(*data, *game))) {
    game.reset();
    std::fprintf(stderr, "vnrun: the saved game \"%s\" cannot be read\n", name.c_str());
    if (options_->ShowMessage) options_->ShowMessage(MessageText("ReadSaveFileError"));
    return false;
  }
  CommitGame(*game);
  game.reset();
  options_->GameParts->AfterLoad(*this);
  CancelAutoSkip(true);
  Redraw(false, true, 65535);
  return true;
}

bool TRukScript::SaveSystemData(const std::string& name) {
  if (parent_) return false;
  if (!initialized_) return true;
  TLabelLog noFileLog, noReadLog;
  return WriteSystemDataFile(name, calc_->OwnSystemStore(), options_->FileLog ? *options_->FileLog : noFileLog,
                             options_->ReadLog ? *options_->ReadLog : noReadLog,
                             static_cast<uint32_t>(Settings().CodeKey));
}

bool TRukScript::LoadSystemData(const std::string& name) {
  if (parent_ || !calc_) return false;
  TLabelLog noFileLog, noReadLog;
  return ReadSystemDataFile(name, calc_->OwnSystemStore(), options_->FileLog ? *options_->FileLog : noFileLog,
                            options_->ReadLog ? *options_->ReadLog : noReadLog,
                            static_cast<uint32_t>(Settings().CodeKey));
}

}  // namespace vnrun
