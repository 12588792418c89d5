// The settings dialog's controls and the settings they stand for, both ways:
// the item or slider position a setting shows, and the setting a player's
// choice writes. A value that matches no item shows no selection (-1); the
// dialog then writes nothing until the player touches the control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

// Full scales of the settings the track bars move.
inline constexpr int kVolumeScale = 255;
inline constexpr int kMessageSpeedScale = 100;
inline constexpr int kAutoWaitScale = 200;
inline constexpr int kAutoClickScale = 5000;

// x to the nearest integer, halves away from zero.
int32_t NearestInt(double x);

// The cache-size combo ("なし", "40M" ... "200M"): the item whose number of
// megabytes equals the size, "なし" counting as 0; -1 for none.
int CacheSizeItem(const std::vector<std::string>& items, int32_t cacheSize);
// The item's number before "M" in megabytes (0 for "なし" or no number).
int32_t CacheSizeOfItem(std::string_view item);
// ComboBox19: (FPSLimit - 20) div 20, and item * 20 + 20 back.
int FpsItem(int32_t fpsLimit, int itemCount);
int32_t FpsOfItem(int item);
// Combos whose item is the value itself: -1 when it is out of the list.
int DirectItem(int32_t value, int itemCount);

// A setting of full scale `scale` on a bar of `max`: N(value * max / scale),
// kept within 0..max so that a value out of range still shows.
int BarPosition(int32_t value, int max, int scale);
// The volumes, the opacity: position * 255 div max.
int32_t VolumeOfPosition(int position, int max);
// The message speed and auto-play waits (and a voice row's volume):
// N(position * scale / max).
int32_t ScaledOfPosition(int position, int max, int scale);
// "%d ％" with N(value * 100 / 255).
int32_t VolumePercent(int32_t value);

// Font style bits as the font page's three check boxes show them. The thick
// outline bit stays while the outline is ticked.
inline constexpr int32_t kConfigStyleBold = 1;
inline constexpr int32_t kConfigStyleShadow = 2;
inline constexpr int32_t kConfigStyleOutline = 4;
inline constexpr int32_t kConfigStyleThick = 8;
int32_t FontStyleOfBoxes(int32_t oldStyle, bool bold, bool shadow, bool outline);

// The message preview: the mark text after `counter` ms of the cycle.
std::string MessagePreviewText(int64_t counter, int32_t speed, int32_t autoWait);
// The length of the preview's cycle in ms (at least 1).
int64_t MessagePreviewPeriod(int32_t speed, int32_t autoWait, int32_t autoClick);

}  // namespace vnrun
