// The fx family's Gaussian blur of a float plane: a direct kernel for small sigmas, three box passes for larger ones.
#pragma once

#include <atomic>
#include <vector>

namespace qv::effects::fx {

// The plan of one direction.
struct Passes
{
    int radii[3] = {0, 0, 0};
    // 0 no blur, -1 direct kernel, 3 three box passes.
    int count = 0;
    std::vector<float> kernel;
    int radius = 0;
};

Passes makePasses(double sigma);
// How far one pixel spreads; bounds functions use it.
int blurRadius(double sigma);

// In place, rows of width x channels floats; false when cancelled (the plane is then partly blurred).
bool blurPasses(float* data, int width, int height, int channels, const Passes& horizontal, const Passes& vertical,
                const std::atomic<bool>* cancel);
bool gaussianBlur(float* data, int width, int height, int channels, double sigmaX, double sigmaY,
                  const std::atomic<bool>* cancel);

// Pixels beyond the ends count as transparent; the box divisor stays 2r + 1 there, so edges fade.
void boxPassLine(const float* source, float* destination, int n, int channels, int radius);
void convolveLine(const float* source, float* destination, int n, int channels, const float* kernel, int radius);
// The same down the rows of a strip of up to 16 columns (stride floats between rows).
void boxPassStrip(const float* source, float* destination, int rows, int stride, int columns, int channels, int radius);
void convolveStrip(const float* source, float* destination, int rows, int stride, int columns, int channels,
                   const float* kernel, int radius);

} // namespace qv::effects::fx
