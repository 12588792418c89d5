// The row copy that keeps the start-up banner's picture: the SSE2 version
// against the plain one, on rows of every length around its four-pixel
// steps, with changes at the ends, inside, nowhere and only in the alpha.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shell/opaque_rows.h"

namespace vnrun {
namespace {

TEST(OpaqueRows, TheSse2CopyMatchesThePlainOne) {
  std::mt19937 random(7);
  for (int n = 0; n <= 37; ++n)
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<uint32_t> src(n), dst(n);
      for (int i = 0; i < n; ++i) {
        src[i] = random() & 0x00FFFFFFu;  // the compositor leaves any alpha
        dst[i] = src[i] | 0xFF000000u;
      }
      // Trial 0 changes nothing; the others change a few pixels, some of
      // them only in a value the opaque alpha hides.
      for (int k = 0; trial > 0 && n > 0 && k < trial % 4 + 1; ++k) {
        const int at = trial % 3 == 0 ? (k % 2 ? n - 1 : 0) : static_cast<int>(random() % n);
        if (trial % 5 == 0)
          src[at] ^= 0xFF000000u;
        else
          src[at] ^= 1u << (random() % 24);
      }
      std::vector<uint32_t> plain = dst, simd = dst;
      const TRowSpan a = SyncOpaqueRowScalar(src.data(), plain.data(), n);
      const TRowSpan b = SyncOpaqueRow(src.data(), simd.data(), n);
      ASSERT_EQ(plain, simd) << n << " " << trial;
      ASSERT_EQ(a.Empty(), b.Empty()) << n << " " << trial;
      if (!a.Empty()) {
        ASSERT_EQ(a.First, b.First) << n << " " << trial;
        ASSERT_EQ(a.Last, b.Last) << n << " " << trial;
      }
      for (int i = 0; i < n; ++i) ASSERT_EQ(plain[i], src[i] | 0xFF000000u);
      if (!a.Empty())
        for (int i = 0; i < n; ++i)
          if (i < a.First || i > a.Last) ASSERT_EQ(dst[i], plain[i]) << "changed outside the span";
    }
}

}  // namespace
}  // namespace vnrun
