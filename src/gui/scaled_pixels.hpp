// The sizes of the window's controls at the screen's scale.
#pragma once

#include <cmath>

namespace tapsmith::gui {

// A size of `pixels` at scale 1, at `scale`, rounded to the nearest pixel.
inline int scaled_pixels(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

}  // namespace tapsmith::gui
