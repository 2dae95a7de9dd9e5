#pragma once

// The library's own eight-lane atan of in[0..7], built for AVX2 in a file of
// its own: call it only where the processor has AVX2.
void libraryAtan8 (const float* in, float* out);
