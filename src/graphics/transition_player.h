// TTransitionPlayer: what the screen compositor needs of the screen object
// that plays ".b" transitions. The object itself belongs to the screen
// layer, which stands on graphics; the screen layer implements this
// interface over it and hands it to the compositor.
#pragma once

#include <string>

namespace vnrun {

class TARGB8888;
class TARGB8888CellDraw;
class TStream;

class TTransitionPlayer {
 public:
  virtual ~TTransitionPlayer() = default;

  virtual void Reset() = 0;
  // False when the file could not be read.
  virtual bool LoadFile(const std::string& file) = 0;
  // Position, depth; scales 100 %.
  virtual void Place(int x, int y, int depth) = 0;
  // Copies the picture into image-bank entry 0 of the animation; false (and
  // nothing changed) when the bank has no entry 0.
  virtual bool SetBankImage0(const TARGB8888& image) = 0;
  virtual void StartState0() = 0;
  virtual int DefaultEffectChannel() const = 0;
  virtual int DefaultLipSyncChannel() const = 0;
  virtual void SetChannels(int effectChannel, int lipSyncChannel) = 0;
  virtual void Show() = 0;
  // Length of the loaded animation data in ms (0 without data).
  virtual int LengthMs() const = 0;
  virtual void SetSpeed(float speed) = 0;
  virtual void Update(int priority, int elapsedMs) = 0;
  virtual bool AllLayersEnded() const = 0;
  // Queues the animation at the depth given, scale 1.
  virtual void Draw(TARGB8888CellDraw& cell, float depth) = 0;
  virtual void SaveState(TStream& stream) = 0;
  // False for a damaged record.
  virtual bool LoadState(TStream& stream) = 0;
};

}  // namespace vnrun
