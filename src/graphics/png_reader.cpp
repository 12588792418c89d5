// PNG through libpng, decoded straight into the picture's rows as B, G, R, A.
// libpng reports errors by longjmp to the setjmp below; that function keeps
// nothing with a destructor in its frame.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "graphics/image_loading.h"

namespace vnrun {

namespace {

constexpr char kPngFailed[] = "PNG";
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// Deflate expands one byte into at most 1032.
constexpr uint64_t kInflateRatio = 1032;

struct TPngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->pos) png_error(png, "truncated");
  std::memcpy(out, source->data + source->pos, count);
  source->pos += count;
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

struct TPngJob {
  TPngSource source;
  TPngAlpha alpha;
  // Owned by the caller; filled here. Kept outside the setjmp frame.
  std::unique_ptr<TARGBBitmap>* bitmap;
  std::vector<png_bytep>* rows;
  bool opaque;  // every alpha written is 255
};

// 0 done, 1 rejected by libpng or by the size checks.
int RunPng(TPngJob& job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return 1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  png_set_read_fn(png, &job.source, ReadFromMemory);
  // A picture without an alpha channel shows every pixel, whatever
  // transparent colour it names: libpng is told to drop that chunk unread.
  static const png_byte kTransparency[] = {'t', 'R', 'N', 'S', 0};
  if (job.alpha != TPngAlpha::Transparency) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTransparency, 1);
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const uint64_t rawBytes = static_cast<uint64_t>(png_get_rowbytes(png, info) + 1) * height;
  const uint64_t compressed = job.source.size - job.source.pos;
  if (width == 0 || height == 0 || pixels > kMaxPixels || rawBytes > (compressed + 1) * kInflateRatio) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  job.opaque = !(colourType & PNG_COLOR_MASK_ALPHA);
  if (job.alpha == TPngAlpha::Transparency && png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    job.opaque = false;
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "layout");
  // Allocation may throw; that must not cross libpng, so it is caught here
  // and turned into a libpng error.
  bool allocated = false;
  try {
    *job.bitmap =
        std::make_unique<TARGBBitmap>(static_cast<int>(width), static_cast<int>(height), TARGBBitmap::TUninitialised{});
    job.rows->resize(height);
    allocated = true;
  } catch (...) {
  }
  if (!allocated) png_error(png, "memory");
  for (png_uint_32 y = 0; y < height; ++y)
    (*job.rows)[y] = reinterpret_cast<png_bytep>((*job.bitmap)->ScanLine(static_cast<int>(y)));
  // The chunks after the picture are not read: a file cut after its last
  // row still shows.
  png_read_image(png, job.rows->data());
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

}  // namespace

std::unique_ptr<TARGBBitmap> DecodePngBitmap(const uint8_t* data, size_t size, TPngAlpha alpha) {
  static const uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
  if (!data || size < 4) throw EImageDecodeError(kPngFailed);
  // Four bytes other than the signature are a prefix before the PNG.
  const size_t start = std::memcmp(data, kSignature, 4) == 0 ? 0 : 4;
  std::unique_ptr<TARGBBitmap> bitmap;
  std::vector<png_bytep> rows;
  TPngJob job{{data, size, start}, alpha, &bitmap, &rows, false};
  if (RunPng(job) != 0 || !bitmap) throw EImageDecodeError(kPngFailed);
  if (alpha == TPngAlpha::Clear) {
    uint32_t* p = bitmap->Bits();
    for (size_t i = 0, n = bitmap->PixelCount(); i < n; ++i) p[i] &= 0x00FFFFFFu;
  }
  bitmap->KnownOpaque = alpha != TPngAlpha::Clear && job.opaque;
  return bitmap;
}

}  // namespace vnrun
