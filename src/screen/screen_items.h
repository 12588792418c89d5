// The buttons and images a menu or file-select layout lists as
// "btn[%d].<key>" and "img[%d].<key>", and the screen objects the built-in
// screens make. Each item is placed at once at 100 %, plays its sounds on the
// last effect channel at volume 255 and is shown; its action word (lower
// case, at most 63 bytes) is its first user text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/button_lib.h"
#include "screen/image_lib.h"

namespace vnrun {

class TARGB8888CellDraw;
class TInput;
class TScreenLayout;
class TScreenPort;

// The most buttons and images one layout may list.
inline constexpr int32_t kMostScreenItems = 1024;

// The screen objects of the built-in screens, made with the port's services.
std::unique_ptr<TButtonLib> NewScreenButton(TScreenPort& port);
std::unique_ptr<TImageLib> NewScreenImage(TScreenPort& port);
// Places an object at once at 100 %, on the last effect channel at volume
// 255, and shows it.
void PlaceScreenObject(TImageLib& item, TScreenPort& port, int32_t x, int32_t y, int32_t depth);
// The action text of a layout: lower case, cut to 63 bytes at a whole
// character.
std::string ScreenAction(std::string_view text);

class TScreenItems {
 public:
  explicit TScreenItems(TScreenPort& port) : port_(port) {}

  void Clear();
  // ButtonCount and ImageCount (0..1024), then each item's Action, Filename
  // (one or two names relative to folder), Position and HitSize; with text
  // areas each button's TextSize too.
  void Load(const TScreenLayout& layout, std::string_view folder, bool textAreas);

  std::vector<std::unique_ptr<TButtonLib>>& Buttons() { return buttons_; }
  std::vector<std::unique_ptr<TImageLib>>& Images() { return images_; }
  static std::string Action(const TImageLib& item);

  // The mouse of the input to every button (and image, with images).
  void Input(const TInput& input, bool images);
  void Update(int elapsedMs);
  // Every image, then every button, with the whole layer mask.
  void Draw(TARGB8888CellDraw& target);
  void Disable();

 private:
  void LoadItem(TImageLib& item, const TScreenLayout& layout, const char* prefix, int index, std::string_view folder);

  TScreenPort& port_;
  std::vector<std::unique_ptr<TButtonLib>> buttons_;
  std::vector<std::unique_ptr<TImageLib>> images_;
};

}  // namespace vnrun
