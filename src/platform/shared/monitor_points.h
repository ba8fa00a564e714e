#pragma once
// Device pixels and points over a desktop's monitors, each of its own scale. A window system that counts
// device pixels (X's root window) speaks points to the program: each monitor's pixels divided by its scale,
// laid out so that monitors whose pixels touch touch in points too, whatever their scales. Both spaces have
// their origin at the top-left and y down; a rectangle or point crosses between them here, and nowhere else.

#include <cstddef>
#include <vector>

#include "platform/geometry.h"

namespace qv {

// A monitor as the window system has it: its rectangle of device pixels and its scale (device pixels per
// point).
struct ScaledMonitor {
    Rect pixels;
    double scale = 1;
};

class MonitorPoints {
public:
    // No monitors: a point is a pixel.
    MonitorPoints() = default;
    // The monitors, the primary one first. A scale that is not a positive number counts as 1.
    explicit MonitorPoints(std::vector<ScaledMonitor> monitors);

    size_t size() const { return monitors_.size(); }
    // A monitor's rectangle in points, and its scale.
    Rect pointsOf(size_t monitor) const;
    double scaleOf(size_t monitor) const { return monitors_[monitor].scale; }

    // A point of pixels in points, by the monitor it lies on (else the nearest), and back.
    Point toPoints(Point pixels) const;
    Point toPixels(Point points) const;
    // A rectangle of pixels in points, by the monitor that holds most of it (else the one nearest its middle):
    // it keeps that monitor's size in points as a whole. And back, in fractions of a pixel.
    Rect toPoints(const Rect& pixels) const;
    Rect toPixels(const Rect& points) const;
    // The scale of the monitor a rectangle of pixels belongs to (as the conversions choose it).
    double scaleAtPixels(const Rect& pixels) const;

private:
    struct Monitor {
        Rect pixels;
        Point origin;  // its top-left corner in points
        double scale = 1;
        Rect points() const { return Rect(origin, Size{pixels.width() / scale, pixels.height() / scale}); }
    };
    // The monitor a rectangle (or point, as an empty rectangle) belongs to in one space or the other.
    size_t monitorOf(const Rect& r, bool inPixels) const;
    void layOut();

    std::vector<Monitor> monitors_;
};

}  // namespace qv
