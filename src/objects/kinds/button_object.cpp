/*
 * Builds the btn and sbtn kinds around a button library fed by the engine's settings, auto-play
 * timer and sound.
 */
#include "objects/kinds/button_object.h"

#include <memory>

namespace vnrun {

TRukObjectDataButton::TRukObjectDataButton(std::string name, TEngine& engine, TObjectKindNumber kind, uint8_t layer)
    : TRukImageObjectOf(std::move(name), kind, layer,
                        std::make_unique<TButtonLib>(engine.Settings, engine.AutoPlayTimer, engine.Sound)) {}

// The click is taken exactly when the button library reports it as handled.
bool TRukObjectDataButton::Click(int32_t kindMask, int32_t x, int32_t y) { return Lib().Click(kindMask, x, y); }

bool SwapButtonObjects(TRukObjectDataButton& a, TRukObjectDataButton& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
