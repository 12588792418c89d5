// The butterfly stages of the transform from length 8 up: a plain version and
// an AVX2/FMA one, chosen once by what the processor has.
#pragma once

#include <cstddef>

namespace vnrun {

// stageCos/stageSin: the twiddles of the stage of length len start at
// len / 2 - 1; sign is -1 for the forward transform, +1 for the inverse.
using TFFTStagesFn = void (*)(float* re, float* im, const float* stageCos, const float* stageSin, size_t n, float sign);

void FFTStagesScalar(float* re, float* im, const float* stageCos, const float* stageSin, size_t n, float sign);
// Only on processors with AVX2 and FMA.
void FFTStagesAVX2(float* re, float* im, const float* stageCos, const float* stageSin, size_t n, float sign);
TFFTStagesFn SelectedFFTStages();

}  // namespace vnrun
