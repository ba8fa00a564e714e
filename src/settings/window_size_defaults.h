#pragma once
// Defaults of the window sizes the settings hold, for the settings' table and for the code that plans a
// frame before any settings are read.

namespace qv {

// What almost maximize takes of the visible frame's width and of its height, unless the user chose.
inline constexpr double kDefaultAlmostMaximizeFraction = 0.8;

}  // namespace qv
