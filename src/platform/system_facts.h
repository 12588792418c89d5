// Facts about the machine that only the operating system or the media layer
// can tell: the kernel, a file system's space, and the names of the display
// and audio devices. Each answers false (or empty) when it cannot tell.
#pragma once

#include <cstdint>
#include <string>

namespace vnrun {

struct TKernelFacts {
  std::string SystemName;  // "Linux"
  std::string Release;     // kernel release
  std::string Version;     // kernel build text
  std::string Machine;     // "x86_64"
};
bool QueryKernelFacts(TKernelFacts& facts);

struct TFileSystemFacts {
  uint64_t AvailableBytes = 0;  // to an unprivileged user
  uint64_t TotalBytes = 0;
};
bool QueryFileSystemSpace(const std::string& path, TFileSystemFacts& facts);

struct TDisplayFacts {
  std::string Name;  // UTF-8
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0;
  int RefreshHz = 0;
};
// The desktop mode of display index; the video subsystem is brought up for
// the question when nothing else holds it.
bool QueryDisplayFacts(int index, TDisplayFacts& facts);
// The name of audio output device index (UTF-8), or the audio driver's name
// when the driver lists no devices; empty when there is no audio at all.
std::string QueryAudioDeviceName(int index);

}  // namespace vnrun
