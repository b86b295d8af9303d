#pragma once
// What a container view tells a scroll bar about one axis, in canvas units.

namespace MV2 {

struct scrollBarSpec
{
    double position = 0.0;  ///< first visible coordinate
    double minimum = 0.0;
    double maximum = 0.0;
    double largeStep = 0.0; ///< a fifth of the scrollable span
    double smallStep = 0.0; ///< a twentieth of the scrollable span
    double page = 0.0;      ///< the visible extent
};

} // namespace MV2
