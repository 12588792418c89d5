// A radix-2 complex transform over two work arrays, with the window the
// equaliser uses. Two real signals travel in one transform: left in the real
// array, right in the imaginary one.
#pragma once

#include <utility>
#include <vector>

namespace vnrun {

class TFFT {
 public:
  explicit TFFT(int n = 256);

  int Size() const { return n_; }
  std::vector<float>& Re() { return re_; }
  std::vector<float>& Im() { return im_; }
  const std::vector<float>& GainCurve() const { return gain_; }
  const std::vector<float>& Window() const { return window_; }
  const std::vector<float>& InverseWindow() const { return inverseWindow_; }

  // Forward: negative sine, every result divided by n. Inverse: neither.
  void Forward() {
    Transform(true);
    Scale(1.0f / static_cast<float>(n_));
  }
  // The forward transform without the division by n, for callers that fold
  // it into their own multiply.
  void ForwardUnscaled() { Transform(true); }
  void Inverse() { Transform(false); }
  void ApplyWindow();
  void ApplyInverseWindow();
  // Limits both arrays to -32767..32767.
  void Clamp();

 private:
  void Transform(bool forward);
  void Scale(float factor);

  std::vector<float> sine_;  // 3n/4 entries: sin(2 pi i / n)
  // Per stage of the butterflies, its twiddles laid out contiguously.
  std::vector<float> stageCos_;
  std::vector<float> stageSin_;
  std::vector<int> reverse_;                // bit-reversal permutation
  std::vector<std::pair<int, int>> swaps_;  // its exchanges, each pair once
  std::vector<float> window_;
  std::vector<float> inverseWindow_;
  std::vector<float> gain_;
  int n_;
  std::vector<float> re_;
  std::vector<float> im_;
};

}  // namespace vnrun
