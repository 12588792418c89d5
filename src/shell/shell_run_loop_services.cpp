#include "shell/shell_run_loop_services.h"

#include <algorithm>

#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/kinds/image_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "screen/input_device.h"
#include "sound/sound.h"
#include "sound/ssound.h"

namespace vnrun {

namespace {

constexpr int32_t kAllKinds = -1;
constexpr uint16_t kObjectLayers = 0xFFE;  // layers 1..11
// TInput's modifier bit of the left button; the objects take it as bit 0.
constexpr uint8_t kLeftButtonModifier = 8;

}  // namespace

TShellRunLoopServices::TShellRunLoopServices(TEngine& engine) : engine_(engine) {
  engine_.SystemKeysOf = [this](TRukScript& script) { return &SystemKeys(script); };
}
TShellRunLoopServices::~TShellRunLoopServices() { engine_.SystemKeysOf = nullptr; }

TRukSystemKey& TShellRunLoopServices::SystemKeys(TRukScript& script) {
  auto& keys = keys_[&script];
  if (!keys) keys = std::make_unique<TRukSystemKey>(engine_.Input);
  return *keys;
}

bool TShellRunLoopServices::PollSystemKey(TRukScript& script, TSystemKeyPress& press) {
  if (!engine_.Input) return false;
  const TSystemKeyData* binding = SystemKeys(script).PressedBinding();
  if (!binding) return false;
  press.Action = binding->Action;
  press.Label = binding->Target;
  press.Value = binding->Value;
  return true;
}

void TShellRunLoopServices::MousePosition(TRukScript&, int& x, int& y) {
  x = engine_.Input ? engine_.Input->MouseX() : 0;
  y = engine_.Input ? engine_.Input->MouseY() : 0;
}

void TShellRunLoopServices::MouseInput(TRukScript& script, uint16_t layers) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  const TInput& input = *engine_.Input;
  const int32_t buttons = (input.Modifiers() & kLeftButtonModifier) ? 1 : 0;
  manager->MouseInputAll(kAllKinds, buttons, layers, input.MouseX(), input.MouseY());
}

void TShellRunLoopServices::Animate(TRukScript& script, const TAnimateRequest& request) {
  if (TRukObjectManager* manager = ObjectManagerOf(script)) {
    // In view mode layer 8 (the system buttons) stays still.
    const uint16_t layers = request.ViewMode ? static_cast<uint16_t>(kObjectLayers & ~LayerBit(8)) : kObjectLayers;
    manager->UpdateAll(kAllKinds, request.Elapsed, layers);
  }
  if (engine_.Screen) engine_.Screen->Update(request.Elapsed);
}

TObjectClick TShellRunLoopServices::ClickObjects(TRukScript& script, int layer, int x, int y) {
  TObjectClick click;
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || layer < 0 || layer > 15) return click;
  if (TRukObjectDataCustom* taken = manager->ClickAt(kAllKinds, x, y, LayerBit(layer))) {
    click.Taken = true;
    click.Name = taken->Name();
    // A button answers the button wait with its user values and texts.
    if (taken->Kind() == TObjectKindNumber::Button || taken->Kind() == TObjectKindNumber::SysButton) {
      auto& image = dynamic_cast<TRukImageLikeObject&>(*taken).Image();
      click.Button = true;
      for (int i = 0; i < 4; ++i) {
        click.Values[static_cast<size_t>(i)] = image.UserValue(i);
        click.Texts[static_cast<size_t>(i)] = image.UserText(i);
      }
    }
  }
  return click;
}

void TShellRunLoopServices::MoveFocus(TRukScript& script, TFocusMove move) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  int dx = 0, dy = 0;
  switch (move) {
    case TFocusMove::Left:
      dx = -1;
      break;
    case TFocusMove::Right:
      dx = 1;
      break;
    case TFocusMove::Up:
      dy = -1;
      break;
    case TFocusMove::Down:
      dy = 1;
      break;
  }
  TInput& input = *engine_.Input;
  const TSystemData& s = engine_.Settings;
  const TFocusPoint p =
      manager->MoveFocus(input.MouseX(), input.MouseY(), kAllKinds, s.ScreenHeight, s.ScreenWidth, dy, dx);
  input.LogicalToClient(p.X, p.Y);
}

void TShellRunLoopServices::MoveTabFocus(TRukScript& script, int step) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  TInput& input = *engine_.Input;
  const TFocusPoint p = manager->MoveTabFocus(input.MouseX(), input.MouseY(), kAllKinds, step);
  input.LogicalToClient(p.X, p.Y);
}

int TShellRunLoopServices::StreamChannelCount() { return engine_.Sound ? engine_.Sound->Streams().Count() : 0; }

int TShellRunLoopServices::StreamState(int channel) {
  return engine_.Sound ? engine_.Sound->Streams().GetState(channel) : 0;
}

double TShellRunLoopServices::StreamPosition(int channel) {
  return engine_.Sound ? engine_.Sound->Streams().GetPosition(channel) : 0;
}

void TShellRunLoopServices::Draw(TRukScript& script, const TDrawRequest& request) {
  TARGB8888CellDraw* cellDraw = engine_.CellDraw;
  if (!cellDraw) return;
  TRukObjectManager* manager = ObjectManagerOf(script);
  const bool cameraOverride =
      request.Angle != 0 || request.ScaleY != 0 || request.ScaleX != 0 || request.OffsetY != 0 || request.OffsetX != 0;
  if (manager && !request.SceneSkip) {
    if (cameraOverride)
      manager->SetCamera(request.Angle, request.ScaleY, request.ScaleX, request.OffsetY, request.OffsetX);
    manager->DrawAll(*cellDraw, request.DrawMask, kObjectLayers, request.WaitIcons);
  }
  const float scaleX = cameraOverride && request.ScaleX != 0 ? request.ScaleX : 1.0f;
  const float scaleY = cameraOverride && request.ScaleY != 0 ? request.ScaleY : 1.0f;
  if (engine_.Screen)
    engine_.Screen->Render(request.AlternateLine, request.DepthLimit, 0, 0, scaleX, scaleY);
  else
    cellDraw->Render(0, request.AlternateLine, 0, 0, scaleX, scaleY, request.DepthLimit);
}

}  // namespace vnrun
