// A fading overlay as the desktop window draws it, read at three moments of virtual time: the pixels show
// the alpha the fade's ease-out curve gives at each.

#include <QImage>

#include "platform/kit/animation.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_test_support.h"
#include "windows/panel_fader.h"
#include "windows/tile_overlay_manager.h"

namespace qv::test {
namespace {

TEST(FadeRender, ATileOverlayFadingInShowsTheEasedAlphaAtEachVirtualMoment) {
    qtApp();
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop(loop);
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 800, 600), 1, 0, sim::DockEdge::bottom, 25, "Only")});
    qt::DesktopWindow window(desktop);
    window.resize(window.viewport().sizeForScale(1.0));
    qt::QtPanelFactory panels(window);
    TileOverlayManager overlay(panels, loop);

    // A point well inside the zone, away from its border and icon.
    const QPointF probe = window.viewport().axToWidget({200, 300});
    auto sample = [&] { return window.render().pixelColor(probe.toPoint()); };
    const QColor before = sample();

    overlay.showZone(TileZone::leftHalf, Rect(0, 0, 400, 575));
    const double interval = 1.0 / 120.0;  // the animator's step
    const double duration = TileOverlayManager::kFadeInDuration;
    struct Moment {
        int steps;
        QColor seen;
    };
    std::vector<Moment> moments{{6, {}}, {11, {}}, {16, {}}};
    int stepped = 0;
    for (Moment& m : moments) {
        // Just past a step, so the panel holds the alpha of exactly that step.
        loop.advance((m.steps - stepped) * interval + (stepped == 0 ? 0.002 : 0));
        stepped = m.steps;
        m.seen = sample();
    }
    loop.advance(1.0);
    const QColor full = sample();
    ASSERT_NE(full.rgb(), before.rgb()) << "the overlay tints the desktop";

    // The channel that changes most measures the alpha best.
    auto channel = [](const QColor& c, int i) { return i == 0 ? c.red() : i == 1 ? c.green() : c.blue(); };
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(channel(full, i) - channel(before, i)) > std::abs(channel(full, best) - channel(before, best)))
            best = i;
    const double range = channel(full, best) - channel(before, best);
    ASSERT_GT(std::abs(range), 40);
    for (const Moment& m : moments) {
        const double progress = m.steps * interval / duration;
        const double expected = ease(Easing::easeOut, progress);
        const double seen = (channel(m.seen, best) - channel(before, best)) / range;
        EXPECT_NEAR(seen, expected, 2.0 / std::abs(range) + 0.01) << "after " << m.steps << " steps";
        // Not the straight line: the curve is what the pixels follow.
        EXPECT_GT(std::abs(seen - progress), 0.03) << "after " << m.steps << " steps";
    }
}

}  // namespace
}  // namespace qv::test
