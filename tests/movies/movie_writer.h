// Small movies for the tests, written with FFmpeg's encoders and muxers:
// each picture shows its number as two colour blocks, and the sound is a
// tone. Nothing is stored: every test writes what it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

enum class TMovieKind {
  MpegPs,      // MPEG-1 video and MP2 sound in an MPEG program stream
  Asf,         // WMV2 video and WMA2 sound in ASF
  NoDuration,  // MPEG-1 video in Matroska written as a live stream: the
               // container does not say how long it is, and without sound
               // FFmpeg cannot estimate it
  H264,        // H.264 video (libx264) and MP2 sound in Matroska
};

struct TMovieSpec {
  TMovieKind Kind = TMovieKind::MpegPs;
  int Width = 64;
  int Height = 48;
  int Fps = 25;
  int Frames = 25;
  bool Sound = true;
  int ToneHz = 440;
  int Amplitude = 12000;
  int Quality = 2;  // the video quantiser (lower is finer)
  // Grain and a moving pattern over the colour blocks, as a real movie
  // gives its decoder work (the benchmark); the blocks' colours stay.
  bool Detail = false;
};

// The movie's bytes; empty when an encoder is missing.
std::vector<uint8_t> MakeMovie(const TMovieSpec& spec);
bool WriteMovie(const std::string& path, const TMovieSpec& spec);

// The colours of picture n: its left half shows n % 8, its right half
// n / 8 % 8, from one table of colours far apart (0xRRGGBB).
uint32_t MovieLeftColour(int frame);
uint32_t MovieRightColour(int frame);
// The picture whose two colours these are (-1: none; frames 0..63).
int MovieFrameOfColours(uint32_t left, uint32_t right, int tolerance = 40);

}  // namespace vnrun::test
