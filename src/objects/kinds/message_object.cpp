#include "objects/kinds/message_object.h"

#include <memory>

namespace vnrun {

namespace {

std::unique_ptr<TMessageLib> MakeWindow(TSound* sound, TRukLogData* backlog, const TInput* input) {
  auto window = std::make_unique<TMessageLib>(sound, backlog, input);
  // Kept through the window's resets, and saved with it.
  window->SetUseSettingsSpeed(true);
  return window;
}

}  // namespace

TRukObjectDataMessage::TRukObjectDataMessage(std::string name, TSound* sound, TRukLogData* backlog, const TInput* input)
    : TRukImageObjectOf(std::move(name), TObjectKindNumber::Message, 2, MakeWindow(sound, backlog, input)) {}

bool TRukObjectDataMessage::Click(int32_t kindMask, int32_t, int32_t) {
  Lib().Click(kindMask);
  return false;
}

bool SwapMessageObjects(TRukObjectDataMessage& a, TRukObjectDataMessage& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
