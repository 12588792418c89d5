/*
 * Encodes planar float samples into a whole Ogg Vorbis file held in a string. It checks the
 * channels, sets up a variable bit rate encoder, writes the three header packets onto their own
 * pages, then feeds the audio in blocks of 1024 frames and marks the end with a write of zero
 * frames. Each write is drained through analysis and the bit rate manager into pages. The
 * libvorbis and libogg state is then cleared in the reverse order of its setup.
 */
#include "ogg_vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace vnrun {

std::string EncodeOggVorbis(const std::vector<std::vector<float>>& channels, const TOggVorbisSettings& settings) {
  const int count = static_cast<int>(channels.size());
  // Indexing channels[0] below is only reached once at least one channel exists.
  if (count == 0) return {};
  const size_t frames = channels[0].size();
  for (const std::vector<float>& channel : channels)
    if (channel.size() != frames) return {};
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Only vi has been set up at this point, so it is the only state cleared on refusal.
  if (vorbis_encode_init_vbr(&vi, count, settings.rate, settings.quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : settings.comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, settings.serial);
  std::string out;
  ogg_page page;
  auto put = [&out, &page] {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  };
  ogg_packet header, headerComment, headerCode;
  // Flushing straight after these three packets puts them on pages ahead of any audio page.
  vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &headerComment);
  ogg_stream_packetin(&os, &headerCode);
  while (ogg_stream_flush(&os, &page)) put();

  // Blocks of 1024 frames, then the end of the stream (a block of none).
  size_t done = 0;
  for (bool end = false; !end;) {
    // For 2500 frames this gives 1024, 1024 and 452, then 0, which ends the stream; with no frames
    // the first pass already ends it, leaving only headers.
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
      end = true;
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int c = 0; c < count; ++c) std::copy_n(channels[static_cast<size_t>(c)].begin() + done, n, buffer[c]);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // One write can yield no block or several, and the final write drains the blocks still held
    // back.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) put();
      }
    }
  }
  while (ogg_stream_flush(&os, &page)) put();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace vnrun
