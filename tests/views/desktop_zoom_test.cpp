// The desktop window at every zoom a person can choose: the program's views keep their layout (every
// control where it was, as large as it was, in points) and their text whole, and the zoom steps and the
// opening zoom of the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/sim/host/desktop_frame.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "platform/sim/fixed_screens.h"
#include "qt_test_support.h"
#include "test_folder.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using nlohmann::json;

TEST(DesktopZoom, TheViewMenuStepsThroughTheCommonZoomsAndStopsAtItsEnds) {
    struct Case {
        double from;
        int direction;
        double to;
    };
    const Case cases[] = {
        {1.0, +1, 1.1},   {1.0, -1, 0.9},   {0.9, -1, 0.8},  {1.75, +1, 2.0},   {2.0, +1, 2.0}, {0.25, -1, 0.25},
        {0.33, -1, 0.25}, {0.52, +1, 0.67}, {0.52, -1, 0.5}, {0.503, -1, 0.33}, {1.3, +1, 1.5}, {1.3, -1, 1.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qt::nextZoomStep(c.from, c.direction), c.to) << c.from << " by " << c.direction;
}

TEST(DesktopZoom, TheWindowOpensAtThePointSizeWhenThePrimaryScreenFitsTheHostsScreen) {
    EXPECT_EQ(qt::initialZoom(1920, 1080, 1920, 1080), std::optional<double>(1.0));
    EXPECT_EQ(qt::initialZoom(1440, 900, 1920, 1080), std::optional<double>(1.0));
    EXPECT_EQ(qt::initialZoom(1920, 1080, 1366, 768), std::nullopt) << "a smaller host screen: fitted";
    EXPECT_EQ(qt::initialZoom(1920, 1080, 1920, 1050), std::nullopt);
}

// The working folder for the pictures the example scripts take (their paths are relative to it): a
// folder of this test's own while it runs, then the one before.
struct PrivateFolder {
    TestFolder own{"desktop-zoom"};
    std::filesystem::path previous = std::filesystem::current_path();
    PrivateFolder() { std::filesystem::current_path(own.path()); }
    ~PrivateFolder() { std::filesystem::current_path(previous); }
};

json loadExample(const std::string& name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/" + name);
    return json::parse(in);
}

// The script's dump lines at `zoom`, and the width of a picture of the desktop window at its end.
std::vector<json> runAtZoom(json script, double zoom, std::string& err, int& shotWidth) {
    script["zoom"] = zoom;
    script["steps"].push_back({{"do", "shot"}, {"file", "zoom-check.png"}});
    std::ostringstream out, errors;
    const int status = app::runScript(script, out, errors, app::makeDefaultProgram, app::makeQtScriptViews);
    err = errors.str();
    std::vector<json> lines;
    if (status != app::kScriptOk) return lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    shotWidth = QImage(QStringLiteral("zoom-check.png")).width();
    return lines;
}

// Every element of a `dump ui` line with its path of names and the frame of its window, in order.
struct Placed {
    std::string path;
    json frame;
    json window;
    bool truncated = false;  // a text the layout cut short with an ellipsis
};

void collectFrames(const json& items, const std::string& path, const json& window, std::vector<Placed>& out) {
    for (const json& item : items) {
        const std::string here =
            path + "/" + item.value("name", std::string("?")) + "(" + item.value("role", std::string()) + ")";
        if (item.contains("frame")) out.push_back({here, item["frame"], window, item.value("truncated", false)});
        if (item.contains("items")) collectFrames(item["items"], here, window, out);
    }
}

std::vector<Placed> framesOf(const json& line) {
    std::vector<Placed> out;
    if (!line.contains("ui")) return out;
    for (const json& window : line["ui"]) {
        const std::string name = window.value("window", std::string());
        out.push_back({name, window["frame"], window["frame"]});
        collectFrames(window["items"], name, window["frame"], out);
    }
    return out;
}

// Each view as an example script shows it: the same controls in the same places, in points, at half and
// twice the point size as at the point size. A widget pixel is 1/zoom points and a frame is rounded to
// whole pixels at both ends; text set at another pixel size is a little wider or narrower, so a control
// may be a few percent larger and a row of them shift by that, but a view that kept its pixel sizes is
// off by half or twice its size.
TEST(DesktopZoom, EveryViewKeepsItsLayoutInPointsAtHalfAndTwiceThePointSize) {
    qtApp();
    const char* examples[] = {
        "views-settings-panel.json", "views-settings-sections.json", "views-workspaces-section.json",
        "views-onboarding.json",     "views-layout-picker.json",     "views-custom-layout-editor.json",
        "views-tab-bars.json",       "views-tilefall.json",
    };
    PrivateFolder folder;
    for (const char* name : examples) {
        SCOPED_TRACE(name);
        const json script = loadExample(name);
        std::string err;
        int widthAtOne = 0;
        const std::vector<json> atOne = runAtZoom(script, 1.0, err, widthAtOne);
        ASSERT_FALSE(atOne.empty()) << err;
        for (double zoom : {0.5, 2.0}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom));
            int width = 0;
            const std::vector<json> zoomed = runAtZoom(script, zoom, err, width);
            ASSERT_EQ(zoomed.size(), atOne.size()) << err;
            // The desktop between the window's two 12-pixel margins.
            EXPECT_NEAR(width - 24, (widthAtOne - 24) * zoom, 2) << "the window shows the desktop at the zoom";
            const double rounding = 2.0 / zoom + 1.0;
            for (size_t line = 0; line < atOne.size(); ++line) {
                const auto expected = framesOf(atOne[line]);
                const auto actual = framesOf(zoomed[line]);
                ASSERT_EQ(actual.size(), expected.size()) << "dump " << line << "\n"
                                                          << zoomed[line] << "\n"
                                                          << atOne[line];
                for (size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ(actual[i].path, expected[i].path) << "dump " << line;
                    EXPECT_LE(actual[i].truncated, expected[i].truncated)
                        << expected[i].path << " cut only when zoomed";
                    const json& e = expected[i].frame;
                    const json& a = actual[i].frame;
                    for (int axis = 0; axis < 2; ++axis) {
                        const double extent = expected[i].window[1][axis].get<double>();
                        EXPECT_NEAR(a[0][axis].get<double>(), e[0][axis].get<double>(), rounding + 0.02 * extent)
                            << expected[i].path << " in dump " << line << ": " << a << " against " << e;
                        EXPECT_NEAR(a[1][axis].get<double>(), e[1][axis].get<double>(),
                                    rounding + 0.2 * e[1][axis].get<double>())
                            << expected[i].path << " in dump " << line << ": " << a << " against " << e;
                    }
                }
            }
        }
    }
}

// The desktop window in its frame as a person opens it, smaller than two 1920 × 1080 displays side by side at
// the point size: the primary on the left, an external display on its right.
class DesktopFrameView : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1920, 1080), 1, 0, sim::DockEdge::bottom, 25, "Built-in"),
                            sim::makeScreen(Rect(1920, 0, 1920, 1080), 2, 0, sim::DockEdge::bottom, 25, "External")});
        frame.resize(1000, 700);
        frame.show();
        pump(30);
    }

    // What the frame's view shows of the desktop window (window pixels).
    QRect shown() const {
        const QWidget* viewport = window.parentWidget();
        return QRect(window.mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }

    qt::QtRunLoop loop;
    sim::SimDesktop desktop{loop};
    qt::DesktopWindow window{desktop};
    qt::DesktopFrame frame{window, {}};
};

TEST_F(DesktopFrameView, ZoomingFromAFittedViewKeepsThePrimaryScreensTopLeftInView) {
    using Zoom = void (qt::DesktopFrame::*)();
    for (const Zoom zoom : {&qt::DesktopFrame::actualSize, &qt::DesktopFrame::zoomIn}) {
        frame.zoomToFit();
        pump(30);
        ASSERT_TRUE(shown().contains(window.rect())) << "fitted, the whole desktop shows";
        (frame.*zoom)();
        pump(30);
        ASSERT_TRUE(frame.zoom().has_value());
        ASSERT_FALSE(shown().contains(window.rect())) << "zoomed in, the view reaches part of the desktop";
        // The primary screen's menu bar from its left end, where the frontmost application's name stands.
        const QRectF menuBar = window.viewport().screenRectToWidget(Rect(0, 1055, 400, 25));
        EXPECT_TRUE(shown().contains(menuBar.toAlignedRect())) << "zoom " << *frame.zoom();
    }
}

TEST_F(DesktopFrameView, ZoomingFromAChosenZoomKeepsTheMiddleOfTheView) {
    frame.actualSize();
    pump(30);
    // Somewhere in the middle of the desktop, where the zoom has room to keep it.
    auto* area = qobject_cast<QAbstractScrollArea*>(window.parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    const Point before = window.viewport().widgetToAX(QPointF(shown().center()));
    frame.zoomOut();
    pump(30);
    ASSERT_LT(*frame.zoom(), 1.0);
    const Point after = window.viewport().widgetToAX(QPointF(shown().center()));
    EXPECT_NEAR(after.x, before.x, 3);
    EXPECT_NEAR(after.y, before.y, 3);
}

TEST_F(DesktopFrameView, AWindowTheProgramOpensOutOfViewIsScrolledIntoView) {
    frame.zoomToFit();
    pump(30);
    frame.actualSize();
    pump(30);
    const QRect before = shown();
    qt::QtPanelFactory panels(window);
    // An overlay that only draws, on the external display, leaves the view where it is.
    PanelStyle overlayStyle;
    overlayStyle.identifier = "overlay";
    std::unique_ptr<Panel> overlay = panels.makePanel(overlayStyle);
    overlay->setFrame(Rect(2500, 300, 500, 300));
    overlay->orderFront();
    EXPECT_EQ(shown(), before);

    PanelStyle editorStyle;
    editorStyle.identifier = "editor";
    editorStyle.ignoresMouseEvents = false;
    editorStyle.canBecomeKey = true;
    std::unique_ptr<Panel> editor = panels.makePanel(editorStyle);
    editor->setFrame(Rect(2600, 200, 600, 400));
    const QRect area = window.viewport().screenRectToWidget(editor->frame()).toAlignedRect();
    ASSERT_FALSE(before.intersects(area)) << "the editor opens where the view does not reach";
    editor->orderFront();
    pump(30);
    EXPECT_TRUE(shown().contains(area));

    // Shown again where it already shows, it leaves the view alone.
    const QRect now = shown();
    editor->orderOut();
    editor->orderFront();
    EXPECT_EQ(shown(), now);
}

}  // namespace
}  // namespace qv::test
