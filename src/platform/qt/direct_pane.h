#pragma once
// Part of a widget shown straight on the X server, for a part whose picture changes by itself several
// times a second. Before the toolkit paints again over pixels it last sent through shared memory, its backing
// store waits for the server's answer to a request: a round trip, and a wake of the toolkit's X thread and
// of the main thread, at every such repaint. Here the part is shown by a child window of the widget's
// top-level (one without input: presses and moves go to the window beneath as before) whose pixels go
// through shared memory of its own on a connection of its own, in two buffers taken in turn, without
// waiting: the server's note that it has read a buffer is collected when that buffer is next needed, and
// waited for only if it has not come by then. That window is the window system's shared-memory pane
// (`platform/own_window_system.h`); this paints it.
//
// The widget need not be opaque: as the window goes on, the toolkit renders what shows there now, and the
// difference to the widget's own pixels there is what shines through from beneath; it is added to every
// picture after, for as long as nothing beneath is repainted there.
//
// Only where the part shows whole: the widget shown, no sibling in front of it or of an ancestor over the
// part, the part inside every ancestor, no graphics effect, a whole number of device pixels a point. Where
// it does not, the window is taken off and the part is repainted through the toolkit (whole: the toolkit's
// copy of it is as old as the moment the window went on). Events of the widget's top-level that may change
// any of that (a widget shown, hidden, moved, resized or raised; a repaint beneath the part or of an
// ancestor, as under a new effect) are watched while the window is on. The widget's own children over the
// part are the caller's: its painter draws them.
//
// Nothing on another platform than X (the offscreen one of the tests among them), nor where the installed
// window system offers no pane (a server without shared memory with passed files): the caller then always
// paints through the toolkit.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

namespace qv {
class SharedMemoryPane;
}  // namespace qv

namespace qv::qt {

class DirectPane final : public QObject {
public:
    // Paints `area` of the widget (its coordinates) with a painter at the widget's coordinates, onto a device
    // cleared to transparent there.
    using Painter = std::function<void(QPainter&, const QRect& area)>;
    // Repaints `area` of the widget through the toolkit.
    using Repaint = std::function<void(const QRect& area)>;
    // Nothing where the toolkit does not show its windows on the installed window system.
    static std::unique_ptr<DirectPane> make(QWidget& widget, Painter paint, Repaint repaint);
    ~DirectPane() override;
    DirectPane(const DirectPane&) = delete;
    DirectPane& operator=(const DirectPane&) = delete;

    // Shows `changed` of `part` (the widget's coordinates; the whole part as the window goes on or moves to
    // another part) anew: directly where the part shows whole, else through the toolkit, which also repaints
    // what changed outside the part.
    void show(const QRect& part, const QRegion& changed);
    // Takes the window off and repaints its part through the toolkit. True when it was on.
    bool withdraw();
    bool isShown() const { return mapped_; }
    // The window while it is on, else 0.
    uint32_t window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DirectPane(QWidget& widget, Painter paint, Repaint repaint);
    // Where `part` lies on the top-level's window now, in device pixels; empty when it does not show whole.
    QRect placement(const QRect& part) const;
    // What shines through from beneath the part: the toolkit's rendering of it now less the widget's own.
    void takeBackdrop(const QRect& at);
    // Paints `pixels` (device pixels of the window) of the part into an image of the window's size.
    void paintInto(QImage& image, const QRegion& pixels);
    // Off when the part no longer shows whole, or moved (what shines through there is another's).
    void recheck();
    void stopWatching();

    QWidget& widget_;
    Painter paint_;
    Repaint repaint_;
    std::unique_ptr<SharedMemoryPane> x_;
    bool mapped_ = false;
    bool watching_ = false;
    bool rendering_ = false;  // the toolkit renders the backdrop: its repaints are this object's own
    bool failed_ = false;     // the server lacks what this needs: never again
    int breaks_ = 0;          // errors from the server
    static constexpr int kMostBreaks = 8;
    QRect part_;           // the widget's coordinates
    QRect placed_;         // on the top-level's window, device pixels, while on
    int scale_ = 1;        // device pixels a point
    QImage backdrop_;      // what shines through, a byte per channel to add (the window's size)
    QImage scratch_;       // the widget's own pixels, painted alone
    QRegion pixmapStale_;  // device pixels the window's picture has not been sent yet
};

}  // namespace qv::qt
