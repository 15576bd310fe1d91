#pragma once

#include <cmath>

// Form geometry is given in twips; the screen works in pixels.
inline constexpr double kTwipsPerPixel = 15.0;
inline int TwipsToPixels(double twips) {
    return int(std::lround(twips / kTwipsPerPixel));
}
inline double PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}
