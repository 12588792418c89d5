// Writes the seed corpus of fuzz_movie_demux with the tests' movie writer:
// make_movie_seeds fuzz/corpus. Its output is committed.
#include <string>
#include <vector>

#include "movies/movie_writer.h"
#include "write_seed.h"

// Exits with 2 on a wrong argument count without printing usage, and with 1 as soon as one movie
// comes back empty.
int main(int argc, char** argv) {
  using namespace vnrun::test;
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_movie_demux";
  // Pairs each file name with its movie spec; the two entries that leave Sound unset take the
  // spec's default for it.
  struct {
    const char* name;
    TMovieSpec spec;
  } seeds[] = {
      {"mpeg_ps.mpg", {.Kind = TMovieKind::MpegPs, .Width = 32, .Height = 32, .Frames = 5, .Quality = 8}},
      {"asf.wmv", {.Kind = TMovieKind::Asf, .Width = 32, .Height = 32, .Frames = 5, .Quality = 8}},
      {"no_length.mkv",
       {.Kind = TMovieKind::NoDuration, .Width = 32, .Height = 32, .Frames = 5, .Sound = false, .Quality = 8}},
      {"video_only.mpg",
       {.Kind = TMovieKind::MpegPs, .Width = 32, .Height = 32, .Frames = 5, .Sound = false, .Quality = 8}},
  };
  for (const auto& s : seeds) {
    const std::vector<uint8_t> bytes = MakeMovie(s.spec);
    // An empty result counts as failure; seeds written earlier in the loop remain on disk.
    if (bytes.empty()) return 1;
    WriteSeed(dir / s.name, std::string(bytes.begin(), bytes.end()));
  }
  return 0;
}
