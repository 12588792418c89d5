// Decoding pictures: a 1920x1080 PNG and JPEG loaded into a TARGB8888
// against the bare libraries decoding the same files into a plain buffer
// (the reference: our conversion should cost next to nothing), and motion
// movie frames per second for an 800x600 JPEG movie and a raw BGR one.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "graphics/motion_movie.h"

using namespace vnrun;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kMovieW = 800, kMovieH = 600, kMovieFrames = 24;

// Appends v little-endian, low byte first: 800 (0x320) becomes the bytes 0x20, 0x03, 0x00, 0x00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A photograph-like picture: smooth gradients, a few shapes, a little noise;
// alpha with a soft edge so that the PNG carries a real alpha channel.
std::vector<uint8_t> PictureRGBA(int w, int h, unsigned seed) {
  // The seed fixes the noise, so a seed gives the same picture on every run and different seeds
  // give different pictures.
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      // rng() % 9 is 0 to 8, so the noise runs from -4 to +4.
      const int noise = static_cast<int>(rng() % 9) - 4;
      // True inside a circle of radius h/3 centred at (w/3, h/2); red gets 60 more there.
      const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < (h / 3) * (h / 3);
      q[0] = static_cast<uint8_t>(std::clamp(x * 255 / w + noise + (disc ? 60 : 0), 0, 255));
      q[1] = static_cast<uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
      q[2] = static_cast<uint8_t>(std::clamp(((x + y) / 7) % 256 + noise, 0, 255));
      // Alpha is 255 up to the last 200 columns and then falls toward the right edge: at x = w -
      // 100 it is 100 * 255 / 200 = 127, at x = w - 1 it is 1.
      q[3] = static_cast<uint8_t>(std::clamp((w - x) * 255 / 200, 0, 255));
    }
  return p;
}

// libpng's write callback appends each chunk of encoded bytes to the std::string given as the io
// pointer.
void Append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
// Output goes to memory, so flushing has nothing to do.
void NoFlush(png_structp) {}

std::string EncodePng(const std::vector<uint8_t>& rgba, int w, int h) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // libpng takes a non-const row pointer, hence the const_cast; each row is 4 bytes a pixel.
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * w * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeJpeg(const std::vector<uint8_t>& rgba, int w, int h, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output buffer and sets size as compression proceeds; the bytes are
  // copied into a string and the buffer released with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 4;
  // JCS_EXT_RGBX, a libjpeg-turbo extension, reads 4-byte pixels and ignores the fourth, so the
  // RGBA buffer feeds the encoder as it is.
  info.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgba[static_cast<size_t>(info.next_scanline) * w * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Encoded once, on first use, and kept for the process; seeds 1 and 2 make the PNG and the JPEG
// different pictures.
const std::string& PngFile() {
  static const std::string file = EncodePng(PictureRGBA(kW, kH, 1), kW, kH);
  return file;
}
const std::string& JpegFile() {
  static const std::string file = EncodeJpeg(PictureRGBA(kW, kH, 2), kW, kH, 90);
  return file;
}

struct TPngReader {
  const std::string* file;
  size_t pos;
};
// libpng's read callback copies the next n bytes of the file and moves pos past them, so each
// decode needs a reader starting at 0.
void ReadPng(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<TPngReader*>(png_get_io_ptr(png));
  std::memcpy(out, r->file->data() + r->pos, n);
  r->pos += n;
}

// The reference: libpng alone, rows as stored (RGBA) into one buffer.
void BM_PngBareLibrary(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  std::vector<png_bytep> rows(kH);
  // The row pointers are built once, outside the loop; every decode writes into the same buffer.
  for (int y = 0; y < kH; ++y) rows[y] = &pixels[static_cast<size_t>(y) * kW * 4];
  for (auto _ : state) {
    TPngReader reader{&PngFile(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadPng);
    png_read_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
// Seven repetitions, reported only as aggregates (mean, median, deviation) rather than each run.
BENCHMARK(BM_PngBareLibrary)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_PngIntoImage(benchmark::State& state) {
  TARGB8888 image(false);
  for (auto _ : state) {
    TMemoryStream stream(PngFile().data(), PngFile().size());
    image.LoadFromStream(&stream, "picture.png");
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  // The PNG carries alpha, so its image must report transparency; the JPEG check below requires
  // the opposite.
  if (image.GetWidth() != kW || !image.IsTransparent()) state.SkipWithError("wrong picture");
}
BENCHMARK(BM_PngIntoImage)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The reference: libjpeg alone, RGB rows into one buffer.
void BM_JpegBareLibrary(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(JpegFile().data()), JpegFile().size());
    jpeg_read_header(&info, TRUE);
    // The output colour space must be set after the header is read and before decompression
    // starts; RGB gives 3 bytes a pixel, matching the buffer's row stride.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &pixels[static_cast<size_t>(info.output_scanline) * kW * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_JpegBareLibrary)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_JpegIntoImage(benchmark::State& state) {
  TARGB8888 image(false);
  for (auto _ : state) {
    TMemoryStream stream(JpegFile().data(), JpegFile().size());
    image.LoadFromStream(&stream, "picture.jpg");
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  if (image.GetWidth() != kW || image.IsTransparent()) state.SkipWithError("wrong picture");
}
BENCHMARK(BM_JpegIntoImage)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// An 800x600 movie of distinct pictures (every frame decodes).
std::string Movie(uint32_t type) {
  std::string frames;
  std::vector<int32_t> offsets;
  for (int f = 0; f < kMovieFrames; ++f) {
    const std::vector<uint8_t> rgba = PictureRGBA(kMovieW, kMovieH, 10 + f);
    std::string data;
    // Type 0 frames hold a JPEG; any other type holds width, height and then raw pixels of 3 bytes
    // each, in B, G, R order taken from the RGBA source.
    if (type == 0) {
      data = EncodeJpeg(rgba, kMovieW, kMovieH, 85);
    } else {
      Put32(data, kMovieW);
      Put32(data, kMovieH);
      for (size_t i = 0; i < rgba.size(); i += 4)
        data += {static_cast<char>(rgba[i + 2]), static_cast<char>(rgba[i + 1]), static_cast<char>(rgba[i])};
    }
    offsets.push_back(static_cast<int32_t>(frames.size()));
    // Each frame header is seven 32-bit fields, 28 bytes, and its first field is the distance to
    // the next frame, 0 on the last: a raw 800x600 frame has 8 + 1,440,000 = 1,440,008 data bytes,
    // so next is 1,440,036.
    const int32_t next = static_cast<int32_t>(28 + data.size());
    Put32(frames, f + 1 < kMovieFrames ? next : 0);
    // The second field is the distance back to the previous frame, negative and stored in 32 bits;
    // the first frame has 0.
    Put32(frames, f > 0 ? static_cast<uint32_t>(offsets[f - 1] - offsets[f]) : 0);
    Put32(frames, f);
    Put32(frames, 0);
    Put32(frames, 0);
    Put32(frames, static_cast<uint32_t>(data.size()));
    Put32(frames, type);
    frames += data;
  }
  // The file is a run of 8-character section tags, each followed by 32-bit fields; the MOVIE
  // section's last field is the byte length of the frame block that comes after it.
  std::string s = "MMFILE  ";
  Put32(s, 0);
  s += "SOUND   ";
  for (int i = 0; i < 3; ++i) Put32(s, 0);
  s += "MOVIE   ";
  for (uint32_t v : {0u, 1000u, static_cast<uint32_t>(kMovieFrames), 0u, 0u, static_cast<uint32_t>(frames.size())})
    Put32(s, v);
  s += frames;
  s += "INDEX   ";
  Put32(s, 0);
  Put32(s, kMovieFrames);
  // The index pairs each frame number with its offset from the start of the frame block.
  for (int f = 0; f < kMovieFrames; ++f) {
    Put32(s, f);
    Put32(s, offsets[f]);
  }
  return s;
}

void MovieFrames(benchmark::State& state, uint32_t type) {
  // The memory stream is given file's data pointer and size, and file, declared before movie, is
  // destroyed after it.
  const std::string file = Movie(type);
  TARGB8888Movie movie;
  movie.LoadFromStream(std::make_unique<TMemoryStream>(file.data(), file.size()));
  int frame = 0;
  for (auto _ : state) {
    // The frame moves on before the seek, so the run decodes frames 1, 2, ..., 23, 0, ... and each
    // iteration decodes a different picture.
    frame = (frame + 1) % kMovieFrames;
    movie.Movie()->SeekFrame(frame);
    benchmark::DoNotOptimize(movie.Movie()->DecodeCurrentFrame());
  }
  if (movie.Image()->GetWidth() != kMovieW) state.SkipWithError("no picture");
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_MovieJpegFrames(benchmark::State& state) { MovieFrames(state, 0); }
// Any nonzero type builds raw frames; 16 is the value written into each frame header.
void BM_MovieBgrFrames(benchmark::State& state) { MovieFrames(state, 16); }
BENCHMARK(BM_MovieJpegFrames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieBgrFrames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
