#include "objects/kinds/button_object.h"

#include <memory>
#include <type_traits>

namespace vnrun {

namespace {

// A button keeps no backlog: when it is built on the message window, that
// window is made without the store.
template <class TLib>
std::unique_ptr<TLib> MakeButton(TSound* sound) {
  if constexpr (std::is_constructible_v<TLib, TSound*>)
    return std::make_unique<TLib>(sound);
  else
    return std::make_unique<TLib>(sound, nullptr);
}

}  // namespace

TRukObjectDataButton::TRukObjectDataButton(std::string name, TSound* sound, TObjectKindNumber kind, uint8_t layer)
    : TRukImageObjectOf(std::move(name), kind, layer, MakeButton<TButtonLib>(sound)) {}

bool TRukObjectDataButton::Click(int32_t kindMask, int32_t x, int32_t y) { return Lib().Click(kindMask, x, y); }

bool SwapButtonObjects(TRukObjectDataButton& a, TRukObjectDataButton& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
