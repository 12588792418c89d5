/*
 * Converts between setting values and the dialog's combo items and track-bar positions, builds
 * font style bits from the check boxes, and produces the message preview. Rounding goes through
 * NearestInt, and the bar conversions return 0 when max is zero or negative.
 */
#include "shell/config_mappings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/settings_files.h"
#include "shell/config_messages.h"

namespace vnrun {

int32_t NearestInt(double x) {
  const double r = std::round(x);
  // The negated comparisons also catch NaN, which gives the minimum; values at or past either
  // limit give that limit.
  if (!(r > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(r < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

int32_t CacheSizeOfItem(std::string_view item) {
  // Everything from the first "M" on is cut, so "120M" reads 120 and gives 125829120 bytes.
  if (const size_t m = item.find('M'); m != std::string_view::npos) item = item.substr(0, m);
  const std::optional<int32_t> mb = ParseSettingInt(item);
  // The largest item is 200M; anything past what 32 bits hold is no size.
  if (!mb || *mb < 0 || *mb > 2047) return 0;
  return *mb * 1048576;
}

int CacheSizeItem(const std::vector<std::string>& items, int32_t cacheSize) {
  for (size_t i = 0; i < items.size(); ++i)
    if (CacheSizeOfItem(items[i]) == cacheSize) return static_cast<int>(i);
  return -1;
}

int FpsItem(int32_t fpsLimit, int itemCount) {
  // Delphi's div truncates toward zero, so 10..39 all show the first item.
  const int64_t item = (static_cast<int64_t>(fpsLimit) - 20) / 20;
  return item >= 0 && item < itemCount ? static_cast<int>(item) : -1;
}

int32_t FpsOfItem(int item) { return item * 20 + 20; }

int DirectItem(int32_t value, int itemCount) { return value >= 0 && value < itemCount ? value : -1; }

int BarPosition(int32_t value, int max, int scale) {
  if (max <= 0 || scale <= 0) return 0;
  return std::clamp(NearestInt(static_cast<double>(value) * max / scale), 0, max);
}

int32_t VolumeOfPosition(int position, int max) {
  if (max <= 0) return 0;
  // Truncates, unlike ScaledOfPosition: position 1 on a bar of 10 gives 25, not 26.
  return static_cast<int32_t>(static_cast<int64_t>(position) * kVolumeScale / max);
}

int32_t ScaledOfPosition(int position, int max, int scale) {
  if (max <= 0) return 0;
  return NearestInt(static_cast<double>(position) * scale / max);
}

int32_t VolumePercent(int32_t value) { return NearestInt(static_cast<double>(value) * 100 / kVolumeScale); }

int32_t FontStyleOfBoxes(int32_t oldStyle, bool bold, bool shadow, bool outline) {
  int32_t style = 0;
  if (bold) style |= kConfigStyleBold;
  if (shadow) style |= kConfigStyleShadow;
  if (outline) style |= kConfigStyleOutline | (oldStyle & kConfigStyleThick);
  return style;
}

namespace {
int64_t Longest(int32_t speed, int32_t autoWait) {
  return std::max<int64_t>({static_cast<int64_t>(speed), static_cast<int64_t>(autoWait), 1});
}
}  // namespace

int64_t MessagePreviewPeriod(int32_t speed, int32_t autoWait, int32_t autoClick) {
  // Fifteen steps of the longer of speed and auto wait, plus the auto-click time; e.g. speed 40,
  // wait 100 and click 1000 give 2500 ms.
  return std::max<int64_t>(Longest(speed, autoWait) * 15 + autoClick, 1);
}

std::string MessagePreviewText(int64_t counter, int32_t speed, int32_t autoWait) {
  const std::string marks = config_msg::kPreviewText;
  // One mark per speed ms, capped at 15; e.g. counter 130 at speed 40 shows 3 marks.
  const int64_t n = std::min<int64_t>(counter / std::max<int64_t>(speed, 1), 15);
  std::string text = marks.substr(0, static_cast<size_t>(std::max<int64_t>(n, 0)));
  const int64_t r = std::max<int64_t>(counter - Longest(speed, autoWait) * 15, 0);
  // A blinking '.' appears once all 15 marks are out but before Longest*15 ms; a blinking '_'
  // appears after that. Each is on for the first 250 ms of every 500.
  if (r == 0 && n == 15 && counter % 500 < 250) text += '.';
  if (r > 1 && r % 500 < 250) text += '_';
  return text;
}

}  // namespace vnrun
