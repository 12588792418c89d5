// JPEG output of an image through libjpeg (the colour channels; alpha is
// dropped).
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "foundation/stream.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// libjpeg keeps only a pointer to the jpeg_error_mgr, so that manager sits first and OnJpegError
// can cast the pointer back to the whole record to reach the jump buffer.
struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which does not come back to the caller, with a jump back
// to the setjmp in Compress; it must not return, because libjpeg expects error_exit never to
// return.
[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1); }

// Warnings and trace messages from libjpeg are dropped rather than printed.
void SilentJpegMessage(j_common_ptr) {}

// Compresses into out; false when libjpeg reported an error. Kept free of
// C++ objects with destructors between setjmp and the compression calls.
bool Compress(const TARGBBitmap& bitmap, int quality, unsigned char** out, unsigned long* outSize,
              std::vector<uint8_t>& rowBuffer) {
  jpeg_compress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = OnJpegError;
  error.mgr.output_message = SilentJpegMessage;
  // A nonzero setjmp result means OnJpegError jumped back here. The struct is destroyed and false
  // is returned. Whatever jpeg_mem_dest left in out is freed by the caller.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // next_scanline counts rows already written from 0, and ScanLine takes a top-based row. So the
  // JPEG gets the top row first even though the store is bottom-up.
  while (info.next_scanline < info.image_height) {
    const uint32_t* src = bitmap.ScanLine(static_cast<int>(info.next_scanline));
    for (int x = 0; x < bitmap.Width(); ++x) {
      // 0xAARRGGBB unpacks to R, G, B bytes, and alpha is not written. For example, 0x80FF2010
      // gives FF 20 10.
      rowBuffer[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      rowBuffer[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      rowBuffer[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW row = rowBuffer.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool TARGB8888::SaveJpegToStream(TStream* stream, int quality) const {
  if (!stream || !HasPixels()) return false;
  // The row buffer is owned here and lent to Compress by reference, so no object with a destructor
  // is created inside Compress after setjmp.
  std::vector<uint8_t> rowBuffer(static_cast<size_t>(GetWidth()) * 3);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Quality is clamped into 0..100 before libjpeg sees it, so 150 becomes 100 and -5 becomes 0.
  const bool ok = Compress(*Bitmap(), quality < 0 ? 0 : quality > 100 ? 100 : quality, &out, &outSize, rowBuffer);
  bool written = false;
  if (ok && out) {
    try {
      // Success needs every encoded byte accepted by the stream. An exception thrown by the stream
      // counts as failure.
      written = stream->Write(out, outSize) == outSize;
    } catch (const std::exception&) {
      written = false;
    }
  }
  // Runs on every path: the memory destination allocates with malloc, and free(nullptr) does
  // nothing.
  std::free(out);
  return written;
}

}  // namespace vnrun
