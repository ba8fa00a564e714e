// The restore toast and the workspace hover preview as the desktop window draws them. The pictures are
// written to QV_SCREENSHOT_DIR (or the test program's own folder) as restore-toast.png and
// hover-preview.png.

#include <cstdlib>
#include <filesystem>

#include "desktop_fixture.h"
#include "workspaces/restore_report.h"
#include "workspaces/restore_toast.h"
#include "workspaces/workspace_preview.h"

namespace qv::test {
namespace {

using namespace qv::workspaces;

// Compares a picture of the simulated desktop taken before a panel appears with one taken after it
// has fully faded in. Each test builds its manager on the fixture's panels, loop and screens,
// waits for the alpha to reach 1, pumps the loop a little longer, then renders, saves the picture
// and checks a few chosen pixels. The pixel checks ask whether something was drawn at a place, not
// what it looks like; the saved pictures are there for the eye.
class WorkspaceViewsRender : public DesktopFixture {
protected:
    // A failed write fails the test without stopping it, so the pixel checks after it still run.
    void save(const QImage& shot, const char* name) {
        const std::filesystem::path& folder = pictureFolder();
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / name).string()), "PNG"));
    }
};

TEST_F(WorkspaceViewsRender, TheRestoreToastSitsAtTheTopOfTheMainDisplay) {
    WorkspaceRestoreToastManager toast(panels.get(), loop, desktop->screens());
    // One report carries two shortfalls with different reasons, a skipped application and the
    // compressed flag, so the text is made from a mixed result.
    RestoreReport report;
    report.workspaceName = "Deep Work";
    report.shortfalls = {{"com.example.mail", "Mail", 3, 1, ShortfallReason::timedOut},
                         {"com.example.gone", "Sketchpad", 1, 0, ShortfallReason::notInstalled}};
    report.skippedDueToMissingDisplay = {{"com.example.reader", "Reader", 2}};
    report.compressedToPrimary = true;
    const ToastText text = restoreReportToastText(report);
    const QImage before = window->render();
    toast.showRestoreToast(text.title, text.body);
    ASSERT_TRUE(waitUntil([&] { return toast.alpha() >= 1.0; }));
    pump(30);
    const QImage shot = window->render();
    save(shot, "restore-toast.png");

    // The toast covers the top middle of the main display, below its menu bar, and nothing lower down.
    const Rect f = toast.panel()->frame();
    // Panel frames count y upwards while at() is given y from the top, hence 900 − y. The first
    // point is 8 pt under the toast's top edge, the second 40 pt under its bottom edge.
    const QPoint inside = at(f.midX(), 900 - f.maxY() + 8).toPoint();
    const QPoint below = at(f.midX(), 900 - f.minY() + 40).toPoint();
    EXPECT_NE(shot.pixel(inside), before.pixel(inside));
    EXPECT_EQ(shot.pixel(below), before.pixel(below));
}

TEST_F(WorkspaceViewsRender, TheHoverPreviewShowsTheSlotsOnBothDisplays) {
    // The services hold plain pointers to the fixture's objects, which must outlive the preview.
    WorkspacePreviewManager::Services s;
    s.panels = panels.get();
    s.runLoop = &loop;
    s.screens = &desktop->screens();
    s.appIcon = [](const std::string& bundle) -> std::optional<AppIcon> {
        AppIcon icon;
        icon.color = bundle == "com.example.notes" ? 0xFF20A040 : 0xFFE0703A;
        icon.initial = bundle == "com.example.notes" ? "N" : "M";
        return icon;
    };
    WorkspacePreviewManager preview(std::move(s));

    workspaces::Workspace w;
    w.id = Uuid::random();
    // The topology is taken from the live screens, so the saved display roles describe the
    // arrangement the preview is shown on.
    w.capturedTopology.displays = topologyDescriptors(desktop->screens().screens());
    const auto record = [](std::string bundle, double x, double y, double width, double height, DisplayRole role) {
        WorkspaceWindowRecord r;
        r.bundleID = std::move(bundle);
        r.relativeFrame = {x, y, width, height, {}, {}, {}, {}};
        r.displayRole = role;
        r.displayLogicalSize = {1440, 900};
        return r;
    };
    const DisplayRole right = DisplayRole::secondary(SecondaryPosition::right, 0);
    w.windows = {record("com.example.notes", 0, 0, 0.5, 1, DisplayRole::primary()),
                 record("com.example.mail", 0.5, 0, 0.5, 0.5, DisplayRole::primary()),
                 record("com.example.notes", 0.5, 0.5, 0.5, 0.5, DisplayRole::primary()),
                 record("com.example.mail", 0.1, 0.1, 0.8, 0.8, right)};
    const QImage before = window->render();
    preview.show(w);
    // With no panels yet the loop finds nothing to reject, so the count of two is what keeps the
    // wait from ending too early.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [n, panel] : preview.panels())
            if (panel->alpha() < 1.0) return false;
        return preview.panels().size() == 2;
    }));
    pump(30);
    const QImage shot = window->render();
    save(shot, "hover-preview.png");

    // The middle of a slot on each display is tinted.
    EXPECT_NE(shot.pixel(at(200, 700).toPoint()), before.pixel(at(200, 700).toPoint()));
    // The slot on the right display runs from 0.1 to 0.9 of its width, about x = 1584 to 2736, and
    // 1440 + 720 = 2160 falls in its middle.
    EXPECT_NE(shot.pixel(at(1440 + 720, 460).toPoint()), before.pixel(at(1440 + 720, 460).toPoint()));
}

}  // namespace
}  // namespace qv::test
