/*
 * Saves and loads the engine's parts of a saved game, and wraps the serialized game in a save
 * file. Save writes each part from its live component. Where that component is missing, it writes
 * a default-constructed one, so every record keeps the layout the loader expects. Loading goes
 * through TEngineGameLoad. Read checks each part against throwaway objects and keeps the part's
 * raw bytes, and Commit later replays those bytes into the live components in a fixed order.
 * WriteSaveFile adds the header texts, a date and an optional thumbnail, ReadSaveFile hands back
 * the data block, and AfterLoad invalidates the drawn screen so the next redraw paints the loaded
 * state.
 */
#include "objects/game_parts.h"

#include <cstdio>
#include <vector>

#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"
#include "graphics/argb8888.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "graphics/flash_player.h"
#include "graphics/movie_records.h"
#include "graphics/ruk_direct_show.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/object_space.h"
#include "screen/image_lib.h"
#include "screen/input_device.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_save_data.h"
#include "script/ruk_script.h"
#include "sound/sound.h"
#include "sound/sound_records.h"

namespace vnrun {

namespace {

// WriteSaveFile and ReadSaveFile both build their TRukSaveData with this value from the engine
// settings.
uint32_t CodeKey(const TEngine& engine) { return static_cast<uint32_t>(engine.Settings.CodeKey); }

// Negative counts and counts past the end are rejected before seeking, so a corrupt length throws
// EStreamError instead of moving the stream outside the data; with 10 bytes remaining, n = 12
// throws.
void SkipBytes(TStream& in, int64_t n) {
  if (n < 0 || n > in.Remaining()) throw EStreamError("record runs past the end of the save data");
  in.Seek(n, TSeekOrigin::Current);
}

// The text-input dialog's record as a dialog that was never used saves it.
void WriteDefaultTextDialog(TStream& out) {
  WriteShortString(out, "");
  WriteShortString(out, "");
  WriteShortString(out, "");
  out.WriteI32(-1);
}

// One compositor snapshot: the name, the byte count and the picture, which
// is only decoded when the compositor takes the record over.
void SkipSnapshot(TStream& in) {
  // A 16-bit name length, then a 32-bit picture size; both pass through SkipBytes, so an oversized
  // length throws rather than overrunning.
  SkipBytes(in, in.ReadU16());
  SkipBytes(in, in.ReadU32());
}

// A load of the engine's parts. Each part's record is checked by reading it
// into a scratch copy of its component; the live component reads the same
// bytes again at Commit, when nothing can fail any more.
class TEngineGameLoad : public TGameStreamLoad {
 public:
  // scratch_ is null when the scratch space is not a TRukObjectSpace; Check then rejects the
  // WaitIcons part.
  TEngineGameLoad(TEngineGameParts& parts, TRukScript& script, TScriptObjectSpace& scratch)
      : parts_(parts), engine_(parts.Engine()), script_(script), scratch_(dynamic_cast<TRukObjectSpace*>(&scratch)) {}

  // Check leaves the stream after the part's record; the span from start to there is read again
  // into the part's slot, so the stream ends at the same place. Example: start 100, Check stops at
  // 160, so 60 bytes are kept and the stream ends at 160. A second Read of the same part replaces
  // the earlier bytes.
  bool Read(TGamePart part, TStream& in) override {
    const int64_t start = in.Position();
    if (!Check(part, in)) return false;
    const int64_t end = in.Position();
    std::vector<uint8_t>& bytes = records_[Slot(part)];
    bytes.resize(static_cast<size_t>(end - start));
    in.SetPosition(start);
    if (!bytes.empty()) in.ReadBuffer(bytes.data(), bytes.size());
    return true;
  }

  // Parts are applied in this order from the bytes that Read kept; a part that Read never saw gets
  // a stream over its empty slot.
  void Commit() override {
    Apply(TGamePart::Backlog, [&](TStream& s) {
      if (engine_.Backlog) engine_.Backlog->LoadFromStream(s);
    });
    Apply(TGamePart::Sound, [&](TStream& s) {
      if (engine_.Sound) engine_.Sound->LoadState(s);
    });
    // Each thread keeps its own compositor's state.
    Apply(TGamePart::Screen, [&](TStream& s) {
      if (TRukGraphic* screen = ThreadGraphic(engine_, script_)) screen->LoadFromStream(s);
    });
    Apply(TGamePart::SystemKeys, [&](TStream& s) {
      if (TRukSystemKey* keys = parts_.SystemKeys(script_)) keys->LoadFromStream(s);
    });
    Apply(TGamePart::Camera, [&](TStream& s) {
      if (TCamera* camera = ThreadCamera(engine_, script_)) camera->LoadFromStream(s);
    });
    // Always handed to the hook, whose default ignores the record.
    Apply(TGamePart::TextDialog, [&](TStream& s) { parts_.LoadTextDialog(script_, s); });
    // The players reopen their movies last, when nothing else can fail.
    Apply(TGamePart::Movie, [&](TStream& s) {
      if (engine_.Movie) engine_.Movie->LoadFromStream(s);
    });
    Apply(TGamePart::Flash, [&](TStream& s) {
      if (engine_.Flash) engine_.Flash->LoadFromStream(s);
    });
  }

 private:
  // The part's enum value indexes records_, so every part value must stay below its 64 slots.
  static size_t Slot(TGamePart part) { return static_cast<size_t>(part); }

  // An EStreamError is reported and swallowed, so one part's failure does not stop the parts
  // applied after it; other exceptions propagate out of Commit.
  template <class F>
  void Apply(TGamePart part, F&& load) {
    TMemoryStream s(records_[Slot(part)]);
    try {
      load(s);
    } catch (const EStreamError&) {
      // Checked while decoding: only a component that changed its mind on
      // the same bytes gets here.
      std::fputs("vnrun: a checked part of the saved game failed to load\n", stderr);
    }
  }

  // Each case reads into its own temporary object, so no live state changes during the check.
  // Parts whose readers return no result are accepted once the read finishes.
  bool Check(TGamePart part, TStream& in) {
    switch (part) {
      case TGamePart::Backlog: {
        TRukLogData log;
        return log.LoadFromStream(in);
      }
      case TGamePart::Sound: {
        // With no sound service Save writes nothing for this part, so nothing is read here either.
        // Otherwise the record is one effect record per effect channel, then one stream record per
        // stream, as many as the live service has.
        if (!engine_.Sound) return true;
        for (int i = 0; i < engine_.Sound->Effects().Count(); ++i) {
          TEffectRecord r;
          if (!r.Read(in)) return false;
        }
        for (int i = 0; i < engine_.Sound->Streams().Count(); ++i) {
          TStreamRecord r;
          if (!r.Read(in)) return false;
        }
        return true;
      }
      case TGamePart::WaitIcons:
        if (!scratch_) return false;
        return scratch_->WaitIcon(0).LoadState(in) && scratch_->WaitIcon(1).LoadState(in);
      case TGamePart::Screen: {
        // The graphic state, an image-lib state, then a capture and a buffer snapshot, each
        // present only when the state's flag says so; the snapshots are skipped, not decoded.
        TRukGraphicState state;
        state.Read(in);
        TImageLib player(engine_.Settings, nullptr);
        if (!player.LoadState(in)) return false;
        if (state.HasCapture) SkipSnapshot(in);
        if (state.HasBuffer) SkipSnapshot(in);
        return true;
      }
      case TGamePart::SystemKeys: {
        TRukSystemKey keys;
        return keys.LoadFromStream(in);
      }
      case TGamePart::Camera: {
        TCamera camera;
        camera.LoadFromStream(in);
        return true;
      }
      case TGamePart::Movie: {
        TMovieRecord record;
        record.Read(in);
        return true;
      }
      case TGamePart::TextDialog:
        for (int i = 0; i < 3; ++i) ReadShortString(in);
        in.ReadI32();
        return true;
      case TGamePart::Flash: {
        TFlashRecord record;
        record.Read(in);
        return true;
      }
    }
    // Reached only for a part value no case covers; its record is rejected.
    return false;
  }

  TEngineGameParts& parts_;
  TEngine& engine_;
  TRukScript& script_;
  TRukObjectSpace* scratch_;
  // Each part's raw record bytes, held between Read and Commit.
  std::vector<uint8_t> records_[64];
};

}  // namespace

// The default ignores the script and saves an unused dialog's record; a shell that owns a dialog
// overrides this.
void TEngineGameParts::SaveTextDialog(TRukScript&, TStream& out) { WriteDefaultTextDialog(out); }

void TEngineGameParts::Save(TRukScript& script, TGamePart part, TStream& out) {
  switch (part) {
    case TGamePart::Backlog:
      if (engine_.Backlog) {
        engine_.Backlog->SaveToStream(out);
      } else {
        TRukLogData().SaveToStream(out);
      }
      return;
    case TGamePart::Sound:
      if (engine_.Sound) engine_.Sound->SaveState(out);
      return;
    case TGamePart::WaitIcons:
      // Always two icon records, index 0 then 1, matching Check's WaitIcon(0) and WaitIcon(1).
      for (int i = 0; i < 2; ++i) {
        if (TImageLib* icon = WaitIconOf(script, i)) {
          icon->SaveState(out);
        } else {
          TImageLib(engine_.Settings, nullptr).SaveState(out);
        }
      }
      return;
    case TGamePart::Screen:
      if (TRukGraphic* screen = ThreadGraphic(engine_, script)) {
        screen->SaveToStream(out);
      } else {
        TRukGraphicState().Write(out);
        TImageLib(engine_.Settings, nullptr).SaveState(out);
      }
      return;
    case TGamePart::SystemKeys:
      if (TRukSystemKey* keys = SystemKeys(script)) {
        keys->SaveToStream(out);
      } else {
        TRukSystemKey().SaveToStream(out);
      }
      return;
    case TGamePart::Camera:
      if (TCamera* camera = ThreadCamera(engine_, script)) {
        camera->SaveToStream(out);
      } else {
        TCamera().SaveToStream(out);
      }
      return;
    case TGamePart::Movie:
      if (engine_.Movie) {
        engine_.Movie->SaveToStream(out);
      } else {
        TMovieRecord().Write(out);
      }
      return;
    case TGamePart::TextDialog:
      SaveTextDialog(script, out);
      return;
    case TGamePart::Flash:
      if (engine_.Flash) {
        engine_.Flash->SaveToStream(out);
      } else {
        TFlashRecord().Write(out);
      }
      return;
  }
}

// The load object keeps references to this object, the script and the scratch space, so all three
// must outlive it.
std::unique_ptr<TGameStreamLoad> TEngineGameParts::BeginLoad(TRukScript& script, TScriptObjectSpace& scratchObjects) {
  return std::make_unique<TEngineGameLoad>(*this, script, scratchObjects);
}

bool TEngineGameParts::WriteSaveFile(TRukScript& script, const std::string& path, const TSaveFileHeader& header,
                                     TMemoryStream& data, bool compress) {
  TRukSaveData save(CodeKey(engine_));
  const std::string text5 = engine_.Backlog ? engine_.Backlog->GetPlainText(0) : std::string();
  // A pinned date replaces the clock, so repeated saves of the same state write the same date.
  const double date = PinnedDate ? *PinnedDate : TRukSaveData::CurrentDate();
  save.SetHeaderAt(date, header.Texts[0], header.Texts[1], header.Texts[2], header.Texts[3], text5);
  // The thumbnail: one frame drawn, the composed screen scaled down.
  const int w = engine_.Settings.ThumWidth, h = engine_.Settings.ThumHeight;
  TRukGraphic* graphic = ThreadGraphic(engine_, script);
  // A thumbnail is only made for sizes from 1 to 4096 on each side and when something can be
  // drawn, preferring the thread's compositor over the engine's cell draw. Example: a 160×120
  // thumbnail of an 800×600 screen stretches the whole source rectangle into 0,0,160,120. A screen
  // without pixels leaves the save without a thumbnail.
  if (w > 0 && h > 0 && w <= 4096 && h <= 4096 && (graphic || engine_.CellDraw)) {
    script.Redraw(false, true, 65535);
    const TARGB8888& screen = graphic ? graphic->GetScreenBuffer() : engine_.CellDraw->Screen();
    if (screen.HasPixels()) {
      TARGB8888 thumb(false);
      thumb.SetSize(w, h);
      screen.StretchCopy(&thumb, 0, 0, w, h, 0, 0, screen.GetWidth(), screen.GetHeight());
      save.SetThumbnail(thumb);
    }
  }
  data.SetPosition(0);
  save.SetData(data);
  return save.SaveToFile(path, true, compress);
}

// Null when the file fails to load or holds no data block; otherwise the caller takes ownership of
// the data stream.
std::unique_ptr<TMemoryStream> TEngineGameParts::ReadSaveFile(TRukScript&, const std::string& path) {
  TRukSaveData save(CodeKey(engine_));
  if (!save.LoadFromFile(path, true, false) || !save.Data()) return nullptr;
  return save.TakeData();
}

// Invalidates every cell of the thread's compositor, or of the engine's cell draw when there is
// none, so the next redraw repaints the whole loaded screen.
void TEngineGameParts::AfterLoad(TRukScript& script) {
  if (TRukGraphic* graphic = ThreadGraphic(engine_, script))
    graphic->CellDraw().InvalidateAll();
  else if (engine_.CellDraw)
    engine_.CellDraw->InvalidateAll();
}

}  // namespace vnrun
