// vnrun-demo-assets OUT_FOLDER: draws every picture and synthesises every
// sound of the demo game into OUT_FOLDER, so the game's sources hold no
// binary data. The output is the same on every run (no clock, no random
// seed from outside), which keeps the end-to-end screenshots stable.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ogg_vorbis_writer.h"
#include "support/abmp_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- pictures ----

struct TRgba {
  // Alpha defaults to 1, so TRgba{} is opaque black; the canvas passes an alpha of 0 explicitly to
  // start transparent.
  double r = 0, g = 0, b = 0, a = 1;
};

// Linear interpolation of all four channels. t is clamped, so values past either end give the end
// colour: t = 1.5 gives y.
TRgba Mix(const TRgba& x, const TRgba& y, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Splits 0xRRGGBB into channels in 0..1. For example, 0xFF8000 gives r 1, g 128/255 (about 0.502)
// and b 0.
TRgba Hex(uint32_t rgb, double a = 1) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

// A straight-alpha RGBA canvas with "over" compositing.
class TCanvas {
 public:
  // Starts fully transparent.
  TCanvas(int w, int h) : W(w), H(h), px_(static_cast<size_t>(w) * h, TRgba{0, 0, 0, 0}) {}
  int W, H;

  // No bounds check is made here, so callers must keep x in [0, W) and y in [0, H).
  TRgba& At(int x, int y) { return px_[static_cast<size_t>(y) * W + x]; }
  const TRgba& At(int x, int y) const { return px_[static_cast<size_t>(y) * W + x]; }

  // Straight-alpha "over": the new colour is weighted by a and the old by d.a * (1 - a), and both
  // are divided by the result alpha. Red at 0.5 over opaque blue gives outA = 0.5 + 0.5 = 1 and r
  // = b = 0.5. Points off the canvas, and zero coverage, change nothing.
  void Blend(int x, int y, const TRgba& c, double coverage = 1) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    const double a = std::clamp(c.a * coverage, 0.0, 1.0);
    if (a <= 0) return;
    TRgba& d = At(x, y);
    const double outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
  }

  // Overwrites instead of blending: row 0 gets top and row H-1 gets bottom, with linear steps
  // between.
  void VerticalGradient(const TRgba& top, const TRgba& bottom) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) At(x, y) = Mix(top, bottom, static_cast<double>(y) / (H - 1));
  }

  // Shapes are given by a signed distance (negative inside); one pixel of
  // soft edge keeps them smooth without supersampling.
  template <typename TDistance>
  void Shape(int x0, int y0, int x1, int y1, const TRgba& c, TDistance distance) {
    // The shape's box is clipped to the canvas, so shapes may reach past the edges.
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
        // Distance is taken at the pixel centre, and coverage is 0.5 - d. So d = -0.5 or less is
        // full, d = 0 is half, and d = 0.5 or more is skipped.
        const double d = distance(x + 0.5, y + 0.5);
        if (d < 0.5) Blend(x, y, c, std::clamp(0.5 - d, 0.0, 1.0));
      }
  }

  void Ellipse(double cx, double cy, double rx, double ry, const TRgba& c) {
    Shape(static_cast<int>(cx - rx - 2), static_cast<int>(cy - ry - 2), static_cast<int>(cx + rx + 2),
          static_cast<int>(cy + ry + 2), c, [&](double x, double y) {
            const double nx = (x - cx) / rx, ny = (y - cy) / ry;
            // The normalised radius minus 1, scaled by the smaller radius. This is exact for
            // circles and an approximation elsewhere. The box is padded by 2 so the soft edge
            // fits.
            return (std::sqrt(nx * nx + ny * ny) - 1) * std::min(rx, ry);
          });
  }

  void RoundRect(double x0, double y0, double x1, double y1, double radius, const TRgba& c) {
    Shape(static_cast<int>(x0 - 1), static_cast<int>(y0 - 1), static_cast<int>(x1 + 2), static_cast<int>(y1 + 2), c,
          [&](double x, double y) {
            // Distance from a box shrunk by radius on each side. Subtracting radius then rounds
            // the corners, and radius 0 gives a sharp rectangle.
            const double qx = std::max(std::abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius), 0.0);
            const double qy = std::max(std::abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius), 0.0);
            return std::sqrt(qx * qx + qy * qy) - radius;
          });
  }

  // A rounded outline of the given width.
  void RoundFrame(double x0, double y0, double x1, double y1, double radius, double width, const TRgba& c) {
    Shape(static_cast<int>(x0 - 1), static_cast<int>(y0 - 1), static_cast<int>(x1 + 2), static_cast<int>(y1 + 2), c,
          [&](double x, double y) {
            const double qx = std::max(std::abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius), 0.0);
            const double qy = std::max(std::abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius), 0.0);
            // The absolute value of the rounded-box distance is a band centred on the outline;
            // subtracting width / 2 gives it that width.
            return std::abs(std::sqrt(qx * qx + qy * qy) - radius) - width / 2;
          });
  }

  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, const TRgba& c) {
    const int x0 = static_cast<int>(std::min({ax, bx, cx})) - 1, x1 = static_cast<int>(std::max({ax, bx, cx})) + 2;
    const int y0 = static_cast<int>(std::min({ay, by, cy})) - 1, y1 = static_cast<int>(std::max({ay, by, cy})) + 2;
    // Signed perpendicular distance of (x, y) from the line through p towards q, normalised by the
    // edge length.
    auto edge = [](double px, double py, double qx, double qy, double x, double y) {
      const double ex = qx - px, ey = qy - py, len = std::sqrt(ex * ex + ey * ey);
      return ((x - px) * ey - (y - py) * ex) / len;
    };
    // Checks which side of edge ab point c lies on and picks the sign that makes the inside
    // negative, so triangles of either winding work.
    const double sign = edge(ax, ay, bx, by, cx, cy) > 0 ? -1 : 1;
    Shape(x0, y0, x1, y1, c, [&](double x, double y) {
      // The largest of the three edge distances is negative only when the point is inside all
      // three edges.
      return std::max(
          {sign * edge(ax, ay, bx, by, x, y), sign * edge(bx, by, cx, cy, x, y), sign * edge(cx, cy, ax, ay, x, y)});
    });
  }

  // Row-major, four bytes per pixel in R, G, B, A order, each channel clamped to 0..1 and rounded
  // to 0..255.
  std::vector<uint8_t> Rgba() const {
    std::vector<uint8_t> out(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
      out[i * 4 + 0] = static_cast<uint8_t>(std::lround(std::clamp(px_[i].r, 0.0, 1.0) * 255));
      out[i * 4 + 1] = static_cast<uint8_t>(std::lround(std::clamp(px_[i].g, 0.0, 1.0) * 255));
      out[i * 4 + 2] = static_cast<uint8_t>(std::lround(std::clamp(px_[i].b, 0.0, 1.0) * 255));
      out[i * 4 + 3] = static_cast<uint8_t>(std::lround(std::clamp(px_[i].a, 0.0, 1.0) * 255));
    }
    return out;
  }

 private:
  std::vector<TRgba> px_;
};

// A small fixed generator: the same stars and clouds on every build.
struct TLcg {
  uint32_t s;
  double Next() {
    // A linear congruential step. Next returns the top 24 bits divided by 2^24, a value in [0, 1).
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0;
  }
};

std::string EncodePng(const TCanvas& c) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  // libpng jumps back here on any error after this point; the structures are freed before the
  // exception is thrown.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  // Encoded bytes are appended to out through the callback instead of going to a file.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.W), static_cast<png_uint_32>(c.H), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<uint8_t> rgba = c.Rgba();
  // Rows are handed over one at a time at a stride of W * 4 bytes.
  for (int y = 0; y < c.H; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * c.W * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Alpha is dropped, and each pixel's straight colour is written as it stands, so it suits only
// canvases painted fully opaque.
std::string EncodeJpeg(const TCanvas& c, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size as it writes; the buffer is copied into out and then
  // freed.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(c.W);
  cinfo.image_height = static_cast<JDIMENSION>(c.H);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> rgba = c.Rgba(), row(static_cast<size_t>(c.W) * 3);
  // Each scanline is repacked from four bytes per pixel to three before it is written.
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = rgba.data() + static_cast<size_t>(cinfo.next_scanline) * c.W * 4;
    for (int x = 0; x < c.W; ++x)
      for (int k = 0; k < 3; ++k) row[static_cast<size_t>(x) * 3 + k] = src[x * 4 + k];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

// Night sky over a lake: the title screen.
TCanvas TitleBackground() {
  TCanvas c(800, 600);
  c.VerticalGradient(Hex(0x0B1030), Hex(0x3A2E6E));
  // A fixed seed, so the stars land in the same places on every run.
  TLcg rng{12345};
  for (int i = 0; i < 180; ++i) {
    // Stars are kept to the top 380 rows, above the water, with radii from 0.6 to 2.0.
    const double x = rng.Next() * 800, y = rng.Next() * 380, r = 0.6 + rng.Next() * 1.4;
    c.Ellipse(x, y, r, r, Hex(0xFFFFFF, 0.5 + rng.Next() * 0.5));
  }
  c.Ellipse(620, 120, 70, 70, Hex(0xFFF4C8, 0.15));
  c.Ellipse(620, 120, 48, 48, Hex(0xFFF4C8));
  // A dark disc offset over the moon leaves a crescent.
  c.Ellipse(640, 108, 44, 44, Hex(0x1A1A48, 0.9));  // a crescent
  // The water from row 400 down is a fully opaque gradient that hides the sky beneath it.
  for (int y = 400; y < 600; ++y)
    for (int x = 0; x < 800; ++x) c.Blend(x, y, Mix(Hex(0x101838), Hex(0x05081A), (y - 400) / 200.0), 1);
  for (int i = 0; i < 40; ++i) {  // moonlight on the water
    // Each streak is narrower than the last, with a sine wobble, and fainter: alpha falls from 0.5
    // at i = 0 to 0.071 at i = 39.
    const double y = 410 + i * 4.5, half = 60 - i * 1.2 + std::sin(i * 1.7) * 8;
    c.RoundRect(620 - half, y, 620 + half, y + 1.6, 0.8, Hex(0xFFF4C8, 0.5 - i * 0.011));
  }
  // The hills are drawn last so they sit over the water's edge.
  c.Triangle(0, 400, 160, 300, 330, 400, Hex(0x0A0F25));
  c.Triangle(220, 400, 420, 330, 560, 400, Hex(0x0D1430));
  return c;
}

// A room at dusk: the first scene (written as a JPEG).
TCanvas RoomBackground() {
  TCanvas c(800, 600);
  c.VerticalGradient(Hex(0xE8D5B5), Hex(0xC9A77C));
  c.RoundRect(0, 430, 800, 600, 0, Hex(0x7A5232));
  // Eight 1-pixel floorboard lines, 20 pixels apart.
  for (int i = 0; i < 8; ++i) c.RoundRect(0, 440 + i * 20, 800, 441 + i * 20, 0, Hex(0x5E3E25, 0.6));
  c.RoundRect(470, 70, 730, 330, 6, Hex(0x6B4A2E));
  c.RoundRect(484, 84, 716, 316, 2, Hex(0xF6A65A));
  // The window's sky gradient spans its 232 inner rows, from 84 to 316.
  for (int y = 84; y < 316; ++y)
    for (int x = 484; x < 716; ++x) c.Blend(x, y, Mix(Hex(0xFF9A4A), Hex(0xFFD9A0), (y - 84) / 232.0), 1);
  c.Ellipse(600, 250, 40, 40, Hex(0xFFF0C0, 0.9));
  // A vertical bar and a horizontal bar, drawn after the sun, divide the window into panes.
  c.RoundRect(596, 84, 604, 316, 0, Hex(0x6B4A2E));
  c.RoundRect(484, 196, 716, 204, 0, Hex(0x6B4A2E));
  c.RoundRect(60, 300, 300, 440, 8, Hex(0x8C5A3A));  // a desk
  c.RoundRect(80, 260, 150, 300, 4, Hex(0x3F6E8C));  // books
  c.RoundRect(155, 250, 185, 300, 4, Hex(0xA83A3A));
  c.RoundRect(190, 270, 260, 300, 4, Hex(0x4E8C3F));
  return c;
}

// A hill under a summer sky: the scene after the choice.
TCanvas SkyBackground() {
  TCanvas c(800, 600);
  c.VerticalGradient(Hex(0x4FA3E8), Hex(0xCDEBFF));
  TLcg rng{777};
  for (int i = 0; i < 6; ++i) {
    const double x = 80 + i * 130 + rng.Next() * 40, y = 80 + rng.Next() * 140;
    // Five puffs per cloud, widest in the middle: 34 - |k - 2| * 6 gives 22, 28, 34, 28, 22.
    for (int k = 0; k < 5; ++k)
      c.Ellipse(x + k * 22 - 44, y + std::sin(k * 1.3) * 8, 34 - std::abs(k - 2) * 6, 22, Hex(0xFFFFFF, 0.85));
  }
  // The hill centres lie below the 600-pixel canvas, so only their tops show.
  c.Ellipse(200, 720, 520, 300, Hex(0x5DAA48));
  c.Ellipse(700, 760, 480, 330, Hex(0x4A9A3C));
  c.RoundRect(620, 330, 640, 470, 4, Hex(0x6B4A2E));
  c.Ellipse(630, 320, 70, 60, Hex(0x2F7A30));
  return c;
}

// The girl who speaks: drawn from simple shapes, transparent around her.
TCanvas Character() {
  // Later shapes cover earlier ones, so the back hair goes first and the face, fringe, eyes and
  // ribbons follow.
  TCanvas c(320, 520);
  const TRgba hair = Hex(0x3B2A4A), skin = Hex(0xFBE3D2), dress = Hex(0x5A7BD8), ribbon = Hex(0xE84A6A);
  c.Ellipse(160, 150, 118, 130, hair);             // back hair
  c.RoundRect(52, 150, 268, 430, 60, hair);        // long hair
  c.Triangle(160, 250, 40, 520, 280, 520, dress);  // dress
  c.RoundRect(138, 220, 182, 270, 12, skin);       // neck
  c.Ellipse(160, 150, 88, 96, skin);               // face
  c.Ellipse(160, 78, 100, 56, hair);               // fringe
  c.Triangle(70, 90, 110, 90, 80, 170, hair);
  c.Triangle(250, 90, 210, 90, 240, 170, hair);
  c.Ellipse(124, 160, 13, 17, Hex(0x2A2050));  // eyes
  c.Ellipse(196, 160, 13, 17, Hex(0x2A2050));
  c.Ellipse(128, 154, 4, 5, Hex(0xFFFFFF));
  c.Ellipse(200, 154, 4, 5, Hex(0xFFFFFF));
  c.Ellipse(112, 190, 14, 7, Hex(0xFF8FA0, 0.5));  // cheeks
  c.Ellipse(208, 190, 14, 7, Hex(0xFF8FA0, 0.5));
  c.RoundRect(150, 200, 170, 204, 2, Hex(0xC0606A));  // mouth
  c.Triangle(160, 270, 128, 250, 128, 290, ribbon);   // ribbon
  c.Triangle(160, 270, 192, 250, 192, 290, ribbon);
  c.Ellipse(160, 270, 9, 9, ribbon);
  c.Ellipse(230, 60, 26, 16, ribbon);  // hair ribbon
  return c;
}

TCanvas MessageWindow() {
  TCanvas c(760, 170);
  // The panel is 0.78 opaque, so the scene shows through the window.
  c.RoundRect(0, 0, 760, 170, 18, Hex(0x10183A, 0.78));
  c.RoundFrame(4, 4, 756, 166, 15, 2.5, Hex(0xB8C8FF, 0.9));
  c.Triangle(726, 146, 742, 146, 734, 156, Hex(0xB8C8FF, 0.9));
  return c;
}

TCanvas NameBox() {
  TCanvas c(200, 44);
  c.RoundRect(0, 0, 200, 44, 12, Hex(0x2A3A7A, 0.9));
  c.RoundFrame(3, 3, 197, 41, 10, 2, Hex(0xFFE8A0));
  return c;
}

TCanvas Button(bool lit) {
  TCanvas c(280, 56);
  // The lit plate and the dark plate differ only in fill and outline colour.
  c.RoundRect(0, 0, 280, 56, 26, lit ? Hex(0xF0A040, 0.95) : Hex(0x1E2A5A, 0.85));
  c.RoundFrame(3, 3, 277, 53, 23, 2.5, lit ? Hex(0xFFF4D0) : Hex(0xB8C8FF));
  return c;
}

// ---- animations ----

using vnrun::test::TBEntry;
using vnrun::test::TBFile;
using vnrun::test::TBFrame;
using vnrun::test::TBLayer;
using vnrun::test::TBMotion;

TBLayer ImageLayer(const std::string& name, int image, int x = 0, int y = 0) {
  TBFrame f;
  f.kind = 2;   // the image at its natural size
  f.blend = 1;  // alpha
  f.image = static_cast<uint8_t>(image);
  f.rect = {static_cast<int16_t>(x), static_cast<int16_t>(y), 100, 100};
  // A layer with the given name holding a single frame.
  return {name, 0, {f}};
}

// The layer the window's text surface is drawn in.
TBLayer TextLayer(int x, int y) {
  // The same single frame as an image layer, with depth set to 1.
  TBLayer l = ImageLayer("*messurface", 0, x, y);
  l.frames[0].depth = 1;
  return l;
}

// A message window: its frame picture with the text over it.
std::string WindowAnimation(const std::string& name, const std::string& png, int w, int h, int textX, int textY) {
  TBFile file;
  file.name = name;
  file.width = w;
  file.height = h;
  // One *Default motion that draws the frame picture first and then the text layer over it; the
  // one image entry is the frame PNG.
  file.motions.push_back({"*Default", {ImageLayer("Frame", 0), TextLayer(textX, textY)}});
  file.images.push_back({"frame", "", 2, png});
  return vnrun::test::WriteABMP(file);
}

// Where a button takes the mouse: the opaque pixels of its plate.
TBLayer HitLayer() {
  TBLayer l = ImageLayer("Hit", 0);
  l.frames[0].kind = 8;  // an image-shaped hit area
  return l;
}

// A button: dark, lit under the mouse and while pressed.
std::string ButtonAnimation(const std::string& dark, const std::string& lit) {
  TBFile file;
  file.name = "button";
  file.width = 280;
  file.height = 56;
  // The two motions for the resting state show image 0, the dark plate.
  for (const char* motion : {"*Default", "*OffMouse"})
    file.motions.push_back({motion, {ImageLayer("Plate", 0), TextLayer(20, 12), HitLayer()}});
  // The three mouse motions show image 1, the lit plate; all five motions carry the text and hit
  // layers.
  for (const char* motion : {"*OnMouse", "*OnMouseDown", "*OnClick"})
    file.motions.push_back({motion, {ImageLayer("Plate", 1), TextLayer(20, 12), HitLayer()}});
  file.images.push_back({"dark", "", 2, dark});
  file.images.push_back({"lit", "", 2, lit});
  return vnrun::test::WriteABMP(file);
}

// ---- the built-in screens ----

// The pictograms on the screens' buttons.
enum class TIcon { None, Save, Load, Log, Title, Close, Delete, Page1, Page2, Page3 };

// Icons are centred on (cx, cy) and drawn in ink. plate cuts holes back out, such as the house's
// door and the inside of the ring.
void DrawIcon(TCanvas& c, TIcon icon, double cx, double cy, const TRgba& ink, const TRgba& plate) {
  switch (icon) {
    case TIcon::None:
      break;
    case TIcon::Save:  // an arrow down into a tray
      c.RoundRect(cx - 4, cy - 14, cx + 4, cy + 2, 2, ink);
      c.Triangle(cx - 12, cy, cx + 12, cy, cx, cy + 12, ink);
      c.RoundRect(cx - 16, cy + 14, cx + 16, cy + 18, 2, ink);
      break;
    case TIcon::Load:  // an arrow up out of a tray
      c.RoundRect(cx - 4, cy - 2, cx + 4, cy + 12, 2, ink);
      c.Triangle(cx - 12, cy, cx + 12, cy, cx, cy - 14, ink);
      c.RoundRect(cx - 16, cy + 14, cx + 16, cy + 18, 2, ink);
      break;
    case TIcon::Log:  // lines of text
      for (int i = 0; i < 3; ++i)
        c.RoundRect(cx - 16, cy - 12 + i * 10, cx + (i == 2 ? 6 : 16), cy - 8 + i * 10, 2, ink);
      break;
    case TIcon::Title:  // a house
      c.Triangle(cx - 16, cy - 2, cx + 16, cy - 2, cx, cy - 16, ink);
      c.RoundRect(cx - 11, cy - 3, cx + 11, cy + 14, 1, ink);
      c.RoundRect(cx - 4, cy + 4, cx + 4, cy + 14, 1, plate);
      break;
    case TIcon::Close:  // a ring
      c.Ellipse(cx, cy, 15, 15, ink);
      c.Ellipse(cx, cy, 10, 10, plate);
      break;
    case TIcon::Delete:  // a bin
      c.RoundRect(cx - 14, cy - 14, cx + 14, cy - 10, 2, ink);
      c.RoundRect(cx - 10, cy - 8, cx + 10, cy + 16, 3, ink);
      break;
    case TIcon::Page1:
    case TIcon::Page2:
    case TIcon::Page3: {  // one to three dots
      // Dots are 12 pixels apart and centred: n = 3 gives offsets -12, 0 and 12, and n = 2 gives
      // -6 and 6.
      const int n = icon == TIcon::Page1 ? 1 : icon == TIcon::Page2 ? 2 : 3;
      for (int i = 0; i < n; ++i) c.Ellipse(cx + (i - (n - 1) / 2.0) * 12, cy, 4.5, 4.5, ink);
      break;
    }
  }
}

// A plate in one of its three looks: 0 normal, 1 under the mouse or chosen,
// 2 locked.
TCanvas Plate(int w, int h, int look, TIcon icon, double iconX) {
  TCanvas c(w, h);
  const TRgba fill = look == 1 ? Hex(0xF0A040, 0.95) : look == 2 ? Hex(0x30354A, 0.6) : Hex(0x1E2A5A, 0.88);
  const TRgba line = look == 1 ? Hex(0xFFF4D0) : look == 2 ? Hex(0x6A7088, 0.8) : Hex(0xB8C8FF);
  // The corner radius is capped at 14 and at half the height less 2; every caller's height of 48
  // or more gives 14.
  const double r = std::min(14.0, h / 2.0 - 2);
  c.RoundRect(0, 0, w, h, r, fill);
  // The outline is inset by 2 with a radius 2 smaller, so it follows the plate's edge.
  c.RoundFrame(2, 2, w - 2, h - 2, r - 2, 2, line);
  DrawIcon(c, icon, iconX, h / 2.0, line, fill);
  return c;
}

// A screen button: its plate in the three looks for every mouse, check
// and lock state, its text over it when asked, hit where the plate is.
std::string StateButton(int w, int h, TIcon icon, double iconX, int textX = -1, int textY = 0) {
  TBFile file;
  file.name = "screenbutton";
  file.width = w;
  file.height = h;
  // Each group of motion names maps to one look index, and that index is also the plate image the
  // motion shows.
  const std::vector<std::pair<std::vector<const char*>, int>> looks = {
      {{"*Default", "*Enable", "*Continue", "*OffMouse", "*OffLock", "*OffCheck"}, 0},
      {{"*OnMouse", "*OnMouseDown", "*OnClick", "*OnCheck", "*OnCheckOnMouse", "*OnCheckOffMouse",
        "*OnCheckOnMouseDown", "*OnCheckClick"},
       1},
      {{"*OnLock", "*OnLockOnMouse", "*OnLockOffMouse", "*OnLockOnMouseDown"}, 2}};
  for (const auto& [motions, look] : looks)
    for (const char* motion : motions) {
      TBMotion m{motion, {ImageLayer("Plate", look)}};
      // The default textX of -1 leaves the text layer out.
      if (textX >= 0) m.layers.push_back(TextLayer(textX, textY));
      m.layers.push_back(HitLayer());
      file.motions.push_back(m);
    }
  // Images are pushed in look order, so image index n is look n as the motions expect.
  for (int look = 0; look < 3; ++look)
    file.images.push_back({"look" + std::to_string(look), "", 2, EncodePng(Plate(w, h, look, icon, iconX))});
  return vnrun::test::WriteABMP(file);
}

// A slot's thumbnail: whatever the screen puts into image-bank entry 0.
std::string ThumbnailFrame() {
  TBFile file;
  file.name = "thumbnail";
  file.width = 96;
  file.height = 72;
  // The layer points at image 0, but the file holds no images.
  file.motions.push_back({"*Default", {ImageLayer("Thumbnail", 0)}});
  return vnrun::test::WriteABMP(file);
}

TCanvas MenuPanel() {
  TCanvas c(300, 360);
  c.RoundRect(0, 0, 300, 360, 22, Hex(0x10183A, 0.88));
  c.RoundFrame(4, 4, 296, 356, 19, 2.5, Hex(0xB8C8FF, 0.9));
  return c;
}

TCanvas NoData() {
  TCanvas c(96, 72);
  c.RoundRect(0, 0, 96, 72, 6, Hex(0x0B1030));
  // The Close ring in dim colours on the dark tile.
  DrawIcon(c, TIcon::Close, 48, 36, Hex(0x3A4270), Hex(0x0B1030));
  return c;
}

TCanvas NewMark() {
  TCanvas c(30, 30);
  // Two overlapping triangles, one pointing up and one pointing down, make a six-pointed star.
  c.Triangle(15, 0, 26, 22, 4, 22, Hex(0xFFD860));
  c.Triangle(15, 30, 26, 8, 4, 8, Hex(0xFFD860));
  return c;
}

TCanvas ScrollPiece(int w, int h, const TRgba& colour) {
  TCanvas c(w, h);
  // A radius of half the width makes both ends fully round.
  c.RoundRect(0, 0, w, h, w / 2.0, colour);
  return c;
}

// ---- sounds ----

// Stereo float samples at 44100 Hz, encoded as Ogg Vorbis with an optional
// loop tag in its "COMMENT".
std::string EncodeOgg(const std::vector<float>& left, const std::vector<float>& right, const std::string& comment) {
  vnrun::TOggVorbisSettings settings;
  settings.quality = 0.1f;
  // A fixed serial, so the output bytes are the same on every run.
  settings.serial = 20261212;
  settings.comments = {"ENCODER=vnrun-demo-assets"};
  // The COMMENT field is added only when a loop tag is given.
  if (!comment.empty()) settings.comments.push_back("COMMENT=" + comment);
  std::string out = vnrun::EncodeOggVorbis({left, right}, settings);
  // Empty output is treated as failure of the encoder.
  if (out.empty()) throw std::runtime_error("vorbis_encode_init_vbr");
  return out;
}

// Equal temperament from A = 440 Hz at note 69. Note 60 gives about 261.63 Hz, and note 81 gives
// 880 Hz.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A soft electric-piano voice: a few harmonics under a plucked envelope.
void AddNote(std::vector<float>& l, std::vector<float>& r, double start, double length, int midi, double gain,
             double pan) {
  // Each note runs 0.6 seconds past its length so it can ring down. The loop stops at the buffer's
  // end, so notes near the end are cut off there.
  const size_t s0 = static_cast<size_t>(start * 44100), n = static_cast<size_t>((length + 0.6) * 44100);
  const double hz = NoteHz(midi);
  for (size_t i = 0; i < n && s0 + i < l.size(); ++i) {
    const double t = i / 44100.0;
    // A 10 ms linear attack, then a decay of 2.2 per second; once length has passed, an extra
    // decay of 8 per second is applied.
    const double env = std::min(1.0, t / 0.01) * std::exp(-t * 2.2) * (t > length ? std::exp(-(t - length) * 8) : 1);
    const double v = (std::sin(2 * kPi * hz * t) + 0.35 * std::sin(4 * kPi * hz * t) +
                      0.12 * std::sin(6 * kPi * hz * t) * std::exp(-t * 6)) *
                     env * gain;
    // Linear pan: 0 puts everything on the left, 1 on the right, and 0.5 half on each.
    l[s0 + i] += static_cast<float>(v * (1 - pan));
    r[s0 + i] += static_cast<float>(v * pan);
  }
}

// Eight bars at 96 beats a minute over I-vi-IV-V; the loop runs from bar 3
// to the end, after a two-bar introduction.
std::string Music() {
  // 60 / 96 = 0.625 seconds per beat, so 8 bars of 4 beats last 20 seconds, or 882000 samples.
  const double beat = 60.0 / 96;
  const int bars = 8;
  const size_t total = static_cast<size_t>(bars * 4 * beat * 44100);
  std::vector<float> l(total), r(total);
  const int roots[] = {60, 57, 53, 55, 60, 57, 53, 55};
  const int melody[] = {76, 74, 72, 74, 76, 76, 76, 0,  74, 74, 74, 0,  76, 79, 79, 0,
                        76, 74, 72, 74, 76, 76, 76, 76, 74, 74, 76, 74, 72, 0,  0,  0};
  for (int bar = 0; bar < bars; ++bar) {
    const int root = roots[bar];
    // Only root 57 is played minor, which puts its third 3 semitones up instead of 4.
    const bool minor = root == 57;
    for (int b = 0; b < 4; ++b) {
      const double t = (bar * 4 + b) * beat;
      // The root an octave down on each beat, then the third and fifth on the off-beat, panned
      // apart.
      AddNote(l, r, t, beat * 0.9, root - 12, 0.16, 0.5);
      AddNote(l, r, t + beat / 2, beat * 0.4, root + (minor ? 3 : 4), 0.07, 0.3);
      AddNote(l, r, t + beat / 2, beat * 0.4, root + 7, 0.07, 0.7);
    }
    if (bar >= 2)
      for (int k = 0; k < 4; ++k) {
        // The melody starts at bar 2, so the index runs from 0 up to 23 for bar 7.
        const int note = melody[((bar - 2) * 4 + k) % 32];
        // Zero marks a rest.
        if (note) AddNote(l, r, (bar * 4 + k) * beat, beat * 0.8, note, 0.11, 0.5);
      }
  }
  // The tail of a note that rings past the end fades out under the loop.
  const double loopStart = 2 * 4 * beat, loopEnd = bars * 4 * beat;
  char tag[96];
  // loopStart is 2 * 4 * 0.625 = 5 seconds and loopEnd is 20 seconds, giving
  // "*looptime,0,5.0000,20.0000,-1".
  std::snprintf(tag, sizeof tag, "*looptime,0,%.4f,%.4f,-1", loopStart, loopEnd);
  return EncodeOgg(l, r, tag);
}

// A bright two-note chime.
std::string Chime() {
  // 0.9 seconds is 39690 samples, which leaves room for the second note's ring-down.
  const size_t total = static_cast<size_t>(0.9 * 44100);
  std::vector<float> l(total), r(total);
  AddNote(l, r, 0.0, 0.08, 84, 0.3, 0.5);
  // The second note is 7 semitones above the first and starts just after the first one's 0.08
  // seconds.
  AddNote(l, r, 0.09, 0.2, 91, 0.3, 0.5);
  return EncodeOgg(l, r, "");
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  // Missing parent folders are created first, so nested paths under System work.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checks the stream after writing, which catches a failed open as well as a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on wrong usage and with 1 on any error thrown while building or writing.
  if (argc != 2) {
    std::fprintf(stderr, "usage: vnrun-demo-assets OUT_FOLDER\n");
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    // Every name sits at the top of the pack, so a script names it without
    // a folder.
    Write(out / "bg_title.png", EncodePng(TitleBackground()));
    // The room is written as JPEG at quality 88; its canvas is opaque everywhere, so dropping
    // alpha loses nothing.
    Write(out / "bg_room.jpg", EncodeJpeg(RoomBackground(), 88));
    Write(out / "bg_sky.png", EncodePng(SkyBackground()));
    Write(out / "chara.png", EncodePng(Character()));
    // The text surface sits 40 pixels in and 26 down inside the 760 x 170 frame.
    Write(out / "window.b", WindowAnimation("window", EncodePng(MessageWindow()), 760, 170, 40, 26));
    Write(out / "namebox.b", WindowAnimation("namebox", EncodePng(NameBox()), 200, 44, 16, 6));
    Write(out / "button.b", ButtonAnimation(EncodePng(Button(false)), EncodePng(Button(true))));
    // The system menu, the backlog and the save and load screens.
    const std::filesystem::path menu = out / "System" / "Menu", log = out / "System" / "Log",
                                files = out / "System" / "FileSelect";
    Write(menu / "panel.png", EncodePng(MenuPanel()));
    const std::pair<const char*, TIcon> menuButtons[] = {{"save.b", TIcon::Save},
                                                         {"load.b", TIcon::Load},
                                                         {"log.b", TIcon::Log},
                                                         {"title.b", TIcon::Title},
                                                         {"close.b", TIcon::Close}};
    // Menu buttons are 240 x 48 with the icon at x 120, the middle.
    for (const auto& [name, icon] : menuButtons) Write(menu / name, StateButton(240, 48, icon, 120));
    Write(log / "thumb.png", EncodePng(ScrollPiece(14, 60, Hex(0xB8C8FF, 0.9))));
    Write(log / "bar.png", EncodePng(ScrollPiece(14, 520, Hex(0x1E2A5A, 0.7))));
    // Slots have no icon and carry a text layer at 116, 14.
    Write(files / "slot.b", StateButton(360, 120, TIcon::None, 0, 116, 14));
    Write(files / "thumb.b", ThumbnailFrame());
    Write(files / "nodata.png", EncodePng(NoData()));
    Write(files / "new.png", EncodePng(NewMark()));
    const std::pair<const char*, TIcon> fileButtons[] = {{"page1.b", TIcon::Page1},
                                                         {"page2.b", TIcon::Page2},
                                                         {"page3.b", TIcon::Page3},
                                                         {"delete.b", TIcon::Delete},
                                                         {"close.b", TIcon::Close}};
    // Page and action buttons are 56 x 48 with the icon at x 28, the middle.
    for (const auto& [name, icon] : fileButtons) Write(files / name, StateButton(56, 48, icon, 28));
    Write(out / "bgm.ogg", Music());
    Write(out / "chime.ogg", Chime());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vnrun-demo-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
