// TImageTransitionPlayer: the screen compositor's ".b" transitions played by
// a screen object.
#pragma once

#include <memory>
#include <string>

#include "graphics/transition_player.h"
#include "screen/image_lib.h"

namespace vnrun {

// Adapts one TImageLib object to the transition player interface. Loading, placement, the first
// state, channels, update, showing and save state are forwarded straight to it; the picture,
// length, speed and drawing are implemented in the source file.
class TImageTransitionPlayer : public TTransitionPlayer {
 public:
  TImageTransitionPlayer(const TSystemData& settings, TSound* sound) : image_(settings, sound) {}

  void Reset() override { image_.Reset(); }
  bool LoadFile(const std::string& file) override { return image_.LoadImage(file, true); }
  // Places at x, y and depth with the two 100 arguments and the two zeros fixed, whatever the
  // image held before.
  void Place(int x, int y, int depth) override { image_.SetPosition(x, y, depth, 100, 100, 0, 0); }
  bool SetBankImage0(const TARGB8888& image) override;
  // Starts label 0 with the forcing flag set.
  void StartState0() override { image_.SetLabelIndex(0, true); }
  // The channels the loaded image chose for itself, which the caller can keep or replace through
  // SetChannels.
  int DefaultEffectChannel() const override { return image_.State().EffectChannel; }
  int DefaultLipSyncChannel() const override { return image_.State().StreamChannel; }
  void SetChannels(int effectChannel, int lipSyncChannel) override {
    image_.SetEffectChannel(effectChannel);
    image_.SetStreamChannel(lipSyncChannel);
  }
  void Show() override { image_.Show(); }
  int LengthMs() const override;
  void SetSpeed(float speed) override;
  void Update(int priority, int elapsedMs) override { image_.Update(priority, elapsedMs); }
  bool AllLayersEnded() const override;
  void Draw(TARGB8888CellDraw& cell, float depth) override;
  void SaveState(TStream& stream) override { image_.SaveState(stream); }
  bool LoadState(TStream& stream) override { return image_.LoadState(stream); }

  // Direct access to the wrapped object, for callers that need more than the player interface.
  TImageLib& Image() { return image_; }

 private:
  TImageLib image_;
};

}  // namespace vnrun
