/*
 * Builds the msg kind around a message window fed by the engine's settings, timer, sound, backlog
 * and input, and routes the manager's click to it.
 */
#include "objects/kinds/message_object.h"

#include <memory>

namespace vnrun {

namespace {

std::unique_ptr<TMessageLib> MakeWindow(TEngine& engine) {
  auto window =
      std::make_unique<TMessageLib>(engine.Settings, engine.AutoPlayTimer, engine.Sound, engine.Backlog, engine.Input);
  // Kept through the window's resets, and saved with it.
  window->SetUseSettingsSpeed(true);
  return window;
}

}  // namespace

TRukObjectDataMessage::TRukObjectDataMessage(std::string name, TEngine& engine)
    : TRukImageObjectOf(std::move(name), TObjectKindNumber::Message, 2, MakeWindow(engine)) {}

// The position is not passed on, and the false return is what leaves the click untaken.
bool TRukObjectDataMessage::Click(int32_t kindMask, int32_t, int32_t) {
  Lib().Click(kindMask);
  return false;
}

bool SwapMessageObjects(TRukObjectDataMessage& a, TRukObjectDataMessage& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
