/*
 * Builds a layout's buttons and images and passes input, timing, drawing and disabling to each of
 * them. Load clears both lists and reads the two counts, then makes each item with NewScreenButton
 * or NewScreenImage and fills it in LoadItem. LoadItem stores the action word, loads one or two
 * image names, sets the hit area and places the item through PlaceScreenObject. Draw queues images
 * before buttons.
 */
#include "screen/screen_items.h"

#include <algorithm>
#include <array>

#include "foundation/sjis.h"
#include "screen/input_device.h"
#include "screen/screen_layout.h"
#include "screen/screen_port.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

constexpr size_t kActionBytes = 63;
constexpr int kAllLayers = -1;

}  // namespace

std::unique_ptr<TButtonLib> NewScreenButton(TScreenPort& port) {
  return std::make_unique<TButtonLib>(port.Settings(), port.AutoPlayTimer(), port.Sound(), port.Input());
}

std::unique_ptr<TImageLib> NewScreenImage(TScreenPort& port) {
  return std::make_unique<TImageLib>(port.Settings(), port.Sound(), port.Input());
}

void PlaceScreenObject(TImageLib& item, TScreenPort& port, int32_t x, int32_t y, int32_t depth) {
  item.SetPosition(x, y, depth, 100, 100, 0, 0);
  TSound* sound = port.Sound();
  // The last effect channel is Count − 1, held at 0 when there are no channels or no sound object;
  // with 4 channels it is 3.
  item.SetEffectChannel(sound ? std::max(sound->Effects().Count() - 1, 0) : 0);
  item.SetVolume(255);
  item.Show();
}

// Lowercasing comes first, so the 63-byte cut counts the lowercased bytes.
std::string ScreenAction(std::string_view text) { return std::string(CutMBCSBytes(LowerCaseMBCS(text), kActionBytes)); }

void TScreenItems::Clear() {
  buttons_.clear();
  images_.clear();
}

std::string TScreenItems::Action(const TImageLib& item) { return item.UserText(0); }

void TScreenItems::LoadItem(TImageLib& item, const TScreenLayout& layout, const char* prefix, int index,
                            std::string_view folder) {
  // The action word is kept as user text 0, which Action reads back.
  item.SetUserText(0, ScreenAction(layout.Text(TScreenLayout::ItemKey(prefix, index, "Action"))));
  // One or two names: the main image and its second image.
  const std::string files = layout.Text(TScreenLayout::ItemKey(prefix, index, "Filename"));
  std::array<std::string, kImageNameCount> names;
  // Text before the first comma is the main name and text after it the second, each prefixed with
  // folder. An empty part leaves that name empty. Without a main name no image is loaded, but the
  // hit area and placement are still applied.
  const size_t comma = files.find(',');
  const std::string first = files.substr(0, comma);
  if (!first.empty()) names[0] = std::string(folder) + first;
  if (comma != std::string::npos) {
    const std::string second = files.substr(comma + 1);
    if (!second.empty()) names[1] = std::string(folder) + second;
  }
  if (!names[0].empty()) item.LoadImage(names, true);
  const auto at = layout.Ints<3>(TScreenLayout::ItemKey(prefix, index, "Position"));
  const auto hit = layout.Ints<4>(TScreenLayout::ItemKey(prefix, index, "HitSize"));
  item.SetHitArea(hit[0], hit[1], hit[2], hit[3]);
  PlaceScreenObject(item, port_, at[0], at[1], at[2]);
}

void TScreenItems::Load(const TScreenLayout& layout, std::string_view folder, bool textAreas) {
  Clear();
  // Count clamps to 0..1024, so a missing or negative count makes no items.
  const int32_t buttons = layout.Count("ButtonCount", kMostScreenItems);
  const int32_t images = layout.Count("ImageCount", kMostScreenItems);
  for (int i = 0; i < buttons; ++i) {
    std::unique_ptr<TButtonLib> button = NewScreenButton(port_);
    // The text area is set before LoadItem places the button; the TextSize key uses the same btn
    // index as the other keys.
    if (textAreas) {
      const auto area = layout.Ints<4>(TScreenLayout::ItemKey("btn", i, "TextSize"));
      button->SetTextArea(area[0], area[1], area[2], area[3]);
    }
    LoadItem(*button, layout, "btn", i, folder);
    buttons_.push_back(std::move(button));
  }
  for (int i = 0; i < images; ++i) {
    std::unique_ptr<TImageLib> image = NewScreenImage(port_);
    LoadItem(*image, layout, "img", i, folder);
    images_.push_back(std::move(image));
  }
}

// Each item gets the modifier state and mouse position with every layer; images get them only when
// images is true.
void TScreenItems::Input(const TInput& input, bool images) {
  const int buttons = input.Modifiers();
  for (auto& b : buttons_) b->Input(kAllLayers, buttons, input.MouseX(), input.MouseY());
  if (images)
    for (auto& i : images_) i->Input(kAllLayers, buttons, input.MouseX(), input.MouseY());
}

void TScreenItems::Update(int elapsedMs) {
  for (auto& b : buttons_) b->Update(kAllLayers, elapsedMs);
  for (auto& i : images_) i->Update(kAllLayers, elapsedMs);
}

void TScreenItems::Draw(TARGB8888CellDraw& target) {
  for (auto& i : images_) i->Draw(target, kAllLayers, kIdentityView);
  for (auto& b : buttons_) b->Draw(target, kAllLayers, kIdentityView);
}

void TScreenItems::Disable() {
  for (auto& b : buttons_) b->Disable(false);
  for (auto& i : images_) i->Disable(false);
}

}  // namespace vnrun
