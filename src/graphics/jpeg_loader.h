// TJpegLoader: row-by-row JPEG decoding through callbacks (the motion-movie
// reader's frame decoder), and the reporter of rejected JPEG files.
//
// libjpeg's errors return to Decode (its default handler would end the
// process): a rejected file reports kJpegFailureMessage once and Decode
// answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vnrun {

class TStream;

// "規格外のJPEGを読み込みました。読み込みを中断します。" in Shift-JIS.
extern const char* const kJpegFailureMessage;

// Shows the JPEG failure message to the player. Until a dialog host fills it
// in, the message goes to standard error. nullptr restores that default.
using TJpegFailureReporter = std::function<void(const std::string& message)>;
void SetJpegFailureReporter(TJpegFailureReporter reporter);
void ReportJpegFailure();

class TJpegLoader {
 public:
  enum class TPixelFormat { Grey8, Bgr24 };
  using THeaderEvent = std::function<void(int width, int height, TPixelFormat format)>;
  // row: width bytes (grey) or width x 3 bytes blue, green, red; y from 0 (top).
  using TRowEvent = std::function<void(const uint8_t* row, int y)>;

  TJpegLoader();
  ~TJpegLoader();
  TJpegLoader(const TJpegLoader&) = delete;
  TJpegLoader& operator=(const TJpegLoader&) = delete;

  // False for a null or empty stream and for a file libjpeg rejects; else
  // the header callback, then every row; true. Reads from the stream's
  // position to its end.
  bool Decode(TStream* stream);
  bool Decode(const uint8_t* data, size_t size);

  TPixelFormat Format() const { return format_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Grey() const { return grey_; }

  THeaderEvent OnHeader;
  TRowEvent OnColourRow;
  TRowEvent OnGreyRow;

 private:
  TPixelFormat format_ = TPixelFormat::Bgr24;
  int width_ = 0;
  int height_ = 0;
  bool grey_ = false;
  std::vector<uint8_t> row_;
};

// The largest picture a JPEG of size bytes may claim. A header that claims
// more is a damaged file: libjpeg would otherwise pad a truncated stream and
// hand out a full-size picture from a few bytes.
size_t JpegPixelLimit(size_t size);

}  // namespace vnrun
