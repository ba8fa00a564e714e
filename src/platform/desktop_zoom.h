#pragma once
// How far the desktop window zooms, for the window's View menu and for a script's `zoom` alike. Below a
// quarter nothing can be told apart; above twice the point size a laptop's screen shows too little of one
// simulated screen.

namespace qv {

inline constexpr double kMinDesktopZoom = 0.25;
inline constexpr double kMaxDesktopZoom = 2.0;

}  // namespace qv
