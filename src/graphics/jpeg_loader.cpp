// JPEG decoding through libjpeg(-turbo). libjpeg reports errors by calling
// error_exit, which by default ends the process; ours jumps back to the one
// function below that drives the decompressor, so a damaged file is a failed
// decode. Nothing with a destructor lives in that function's frame, and the
// row sinks never throw, so the jump skips only libjpeg's own frames.
#include "graphics/jpeg_loader.h"

#include <csetjmp>
#include <cstdio>
#include <iostream>
#include <new>

#include <jpeglib.h>

#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "graphics/image_loading.h"
#include "graphics/loader_messages.h"

namespace vnrun {

extern const char* const kJpegFailureMessage = loader_msg::kJpegFailure;

namespace {

TJpegFailureReporter& Reporter() {
  static TJpegFailureReporter reporter;
  return reporter;
}

struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1); }
void SilentJpegMessage(j_common_ptr) {}

// Where the decoded rows go. Every call answers false to stop the decode
// (an oversized header, a failed allocation) and never throws.
class TJpegSink {
 public:
  virtual ~TJpegSink() = default;
  // Sets the output colour space; info->image_width/height are known.
  virtual bool Header(jpeg_decompress_struct* info) noexcept = 0;
  virtual JSAMPROW Row(int y) noexcept = 0;
  virtual void RowDone(int y) noexcept {}
};

struct TJpegState {
  jpeg_decompress_struct info;
  TJpegError error;
};

enum class TJpegResult { Done, Rejected, Stopped };

// No object with a destructor may live in this frame (see the top of the file).
TJpegResult RunJpeg(const uint8_t* data, size_t size, TJpegSink& sink) {
  TJpegState state;
  state.info.err = jpeg_std_error(&state.error.mgr);
  state.error.mgr.error_exit = OnJpegError;
  state.error.mgr.output_message = SilentJpegMessage;
  if (setjmp(state.error.jump)) {
    jpeg_destroy_decompress(&state.info);
    return TJpegResult::Rejected;
  }
  jpeg_create_decompress(&state.info);
  state.info.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(&state.info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&state.info, TRUE);
  state.info.scale_num = 1;
  state.info.scale_denom = 1;
  const uint64_t pixels = static_cast<uint64_t>(state.info.image_width) * state.info.image_height;
  if (pixels > JpegPixelLimit(size) || !sink.Header(&state.info)) {
    jpeg_destroy_decompress(&state.info);
    return TJpegResult::Stopped;
  }
  jpeg_start_decompress(&state.info);
  while (state.info.output_scanline < state.info.output_height) {
    const int y = static_cast<int>(state.info.output_scanline);
    JSAMPROW row = sink.Row(y);
    if (!row) {
      jpeg_destroy_decompress(&state.info);
      return TJpegResult::Stopped;
    }
    jpeg_read_scanlines(&state.info, &row, 1);
    sink.RowDone(y);
  }
  jpeg_finish_decompress(&state.info);
  jpeg_destroy_decompress(&state.info);
  return TJpegResult::Done;
}

// The loader's callbacks; a callback that throws stops the decode and the
// exception is raised again once libjpeg is gone.
class TLoaderSink : public TJpegSink {
 public:
  explicit TLoaderSink(TJpegLoader& loader, TJpegLoader::TPixelFormat& format, int& width, int& height, bool& grey,
                       std::vector<uint8_t>& row)
      : loader_(loader), format_(format), width_(width), height_(height), grey_(grey), row_(row) {}

  bool Header(jpeg_decompress_struct* info) noexcept override {
    try {
      width_ = static_cast<int>(info->image_width);
      height_ = static_cast<int>(info->image_height);
      grey_ = info->num_components == 1;
      format_ = grey_ ? TJpegLoader::TPixelFormat::Grey8 : TJpegLoader::TPixelFormat::Bgr24;
      info->out_color_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_BGR;
      row_.assign(static_cast<size_t>(width_) * (grey_ ? 1 : 3), 0);
      if (loader_.OnHeader) loader_.OnHeader(width_, height_, format_);
      return true;
    } catch (...) {
      error_ = std::current_exception();
      return false;
    }
  }
  JSAMPROW Row(int) noexcept override { return error_ ? nullptr : row_.data(); }
  void RowDone(int y) noexcept override {
    try {
      const TJpegLoader::TRowEvent& event = grey_ ? loader_.OnGreyRow : loader_.OnColourRow;
      if (event) event(row_.data(), y);
    } catch (...) {
      error_ = std::current_exception();
    }
  }
  std::exception_ptr error_;

 private:
  TJpegLoader& loader_;
  TJpegLoader::TPixelFormat& format_;
  int& width_;
  int& height_;
  bool& grey_;
  std::vector<uint8_t>& row_;
};

// Straight into the bitmap's rows as B, G, R, 255.
class TBitmapSink : public TJpegSink {
 public:
  bool Header(jpeg_decompress_struct* info) noexcept override {
    try {
      info->out_color_space = JCS_EXT_BGRA;
      bitmap_ = std::make_unique<TARGBBitmap>(static_cast<int>(info->image_width), static_cast<int>(info->image_height),
                                              TARGBBitmap::TUninitialised{});
      return true;
    } catch (...) {
      return false;
    }
  }
  JSAMPROW Row(int y) noexcept override { return reinterpret_cast<JSAMPROW>(bitmap_->ScanLine(y)); }
  std::unique_ptr<TARGBBitmap> bitmap_;
};

}  // namespace

void SetJpegFailureReporter(TJpegFailureReporter reporter) { Reporter() = std::move(reporter); }

void ReportJpegFailure() {
  if (Reporter()) {
    Reporter()(kJpegFailureMessage);
    return;
  }
  std::cerr << SJISToUTF8(kJpegFailureMessage) << std::endl;
}

size_t JpegPixelLimit(size_t size) {
  // A plain-coloured picture needs well under a byte per 64 pixels of each
  // component; 4096 pixels per byte leaves room for that and stays far below
  // what a damaged header could claim.
  constexpr size_t kMaxPixels = size_t{1} << 28;
  return size > kMaxPixels / 4096 ? kMaxPixels : size * 4096;
}

TJpegLoader::TJpegLoader() = default;
TJpegLoader::~TJpegLoader() = default;

bool TJpegLoader::Decode(TStream* stream) {
  if (!stream) return false;
  TStreamBytes bytes(*stream);
  return Decode(bytes.Data(), bytes.Size());
}

bool TJpegLoader::Decode(const uint8_t* data, size_t size) {
  if (!data || size == 0) return false;
  width_ = height_ = 0;
  grey_ = false;
  TLoaderSink sink(*this, format_, width_, height_, grey_, row_);
  const TJpegResult result = RunJpeg(data, size, sink);
  if (sink.error_) std::rethrow_exception(sink.error_);
  if (result == TJpegResult::Done) return true;
  ReportJpegFailure();
  return false;
}

std::unique_ptr<TARGBBitmap> DecodeJpegBitmap(const uint8_t* data, size_t size, TAlphaFill fill) {
  TBitmapSink sink;
  if (!data || size == 0 || RunJpeg(data, size, sink) != TJpegResult::Done) {
    ReportJpegFailure();
    return nullptr;
  }
  if (fill == TAlphaFill::Clear) {
    uint32_t* p = sink.bitmap_->Bits();
    for (size_t i = 0, n = sink.bitmap_->PixelCount(); i < n; ++i) p[i] &= 0x00FFFFFFu;
  }
  sink.bitmap_->KnownOpaque = fill == TAlphaFill::Opaque;
  return std::move(sink.bitmap_);
}

}  // namespace vnrun
