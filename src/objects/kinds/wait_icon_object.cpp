/*
 * Lets image commands reach an interpreter's wait icon by looking it up through the interpreter's
 * current target each time Image() is called.
 */
#include "objects/kinds/wait_icon_object.h"

#include "objects/object_space.h"
#include "script/ruk_script.h"

namespace vnrun {

TRukObjectDataWaitIcon::TRukObjectDataWaitIcon(std::string name, TObjectKindNumber kind, uint8_t layer,
                                               TRukScript& script, int icon)
    : TRukImageLikeObject(std::move(name), kind, layer), script_(script), icon_(icon) {}

TRukObjectDataWaitIcon::~TRukObjectDataWaitIcon() = default;

TImageLib& TRukObjectDataWaitIcon::Image() {
  if (TImageLib* icon = WaitIconOf(script_.Target(), icon_)) return *icon;
  // The spare is made once, with no sound, and is reused whenever no icon is found.
  if (!spare_) spare_ = std::make_unique<TImageLib>(script_.Settings(), nullptr);
  return *spare_;
}

}  // namespace vnrun
