// The queue rounds every corner it takes (positions and source corners, four
// at a time) half up as RoundHalfUp does; SSE2 handles the four together.
#pragma once

namespace vnrun {

// v[0..3] = RoundHalfUp(v[i]) as floats.
void RoundFourHalfUp(float* v);
// The same for count rows of four (a quad's x, y, u and v corners).
void RoundFourHalfUp(float* const* rows, int count);
// The plain version the SSE2 one is tested against.
void RoundFourHalfUpScalar(float* v);
// Rows of four read from in and written rounded to out (rows <= 6: a
// quad's corners lie in one block); the range test that picks the short
// path is made once for all of them.
void RoundRowsHalfUp(const float* in, float* out, int rows);
void RoundRowsHalfUpScalar(const float* in, float* out, int rows);

}  // namespace vnrun
