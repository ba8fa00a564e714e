// The tile overlay as the desktop window draws it, in the middle of a modifier drag into a zone: the
// window service's overlay panel is a hosted panel of the desktop window and tints the zone's frame.
// The picture is written to QV_SCREENSHOT_DIR (or the test program's own folder) as drag-overlay.png.

#include <cstdlib>
#include <filesystem>

#include "desktop_fixture.h"
#include "platform/sim/sim_services.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_manager.h"

namespace qv::test {
namespace {

class DragOverlayRender : public DesktopFixture {};

TEST_F(DragOverlayRender, TheTileOverlayShowsTheZoneUnderThePointerDuringADrag) {
    sim::SimCursors cursors;
    TileOverlayManager overlay(*panels, loop);
    CursorManager cursorManager(cursors);
    CouplingPreviewManager lines(*panels, loop);
    CoupledResizePreviewManager previews(*panels, loop, desktop->screens(), desktop->workspace());
    WindowManager wm(desktop->accessibility(), desktop->windowServer(), desktop->screens(), desktop->workspace(), loop,
                     [] {
                         WindowManager::Settings s;
                         s.adaptiveTilingEnabled = false;
                         return s;
                     });
    wm.setDragOverlays({&overlay, &cursorManager, &lines, &previews});

    const QImage before = window->render();
    // The front window grabbed in its middle and dragged to the left edge of the left screen, one event
    // every display frame or so.
    wm.beginMove(wm.makeWindowContext(desktop->windowElement(frontWindow)), {400, 300});
    const Point from{400, 300}, to{12, 460};
    for (int i = 1; i <= 12; ++i) {
        pump(20);
        const double t = i / 12.0;
        wm.updateMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    ASSERT_EQ(wm.move().activeZone(), TileZone::leftHalf);
    ASSERT_TRUE(waitUntil([&] { return overlay.overlayPanel() && overlay.overlayPanel()->alpha() >= 1.0; }));
    pump(50);

    const QImage shot = window->render();
    const std::filesystem::path& folder = pictureFolder();
    EXPECT_TRUE(shot.save(QString::fromStdString((folder / "drag-overlay.png").string()), "PNG"));

    // Inside the left half, away from both windows, the overlay tints the desktop; beyond the half it
    // does not.
    const QPoint inside = at(560, 150).toPoint();
    const QPoint beyond = at(1000, 150).toPoint();
    EXPECT_NE(shot.pixel(inside), before.pixel(inside));
    EXPECT_EQ(shot.pixel(beyond), before.pixel(beyond));

    wm.endMove();
    EXPECT_EQ(frameOf(frontWindow), Rect(0, 25, 720, 875));
}

}  // namespace
}  // namespace qv::test
