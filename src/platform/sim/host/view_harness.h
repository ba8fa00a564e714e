#pragma once
// Builds one view offscreen for a test: at a size, colour scheme and scale, on a virtual run loop whose
// clock the test steps (so animations are read at exact moments), rendered to an image or a PNG, probed
// pixel by pixel, and driven through the paths a user takes: the mouse through Qt's event dispatch,
// or the accessibility tree a screen reader and the script runner use.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/qt/panel_accessibility.h"
#include "platform/qt/widget_input.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/system_colors.h"

namespace qv::qt {

class ViewHarness {
public:
    struct Options {
        QSize size{400, 300};  // points
        ColorScheme scheme;
        double scale = 1.0;  // device pixels per point
    };

    // The view is made by `make` with the harness's run loop at hand (its animations run on it). As in the
    // hosts' windows, the program's accessibility is in place before the view first names itself. `make`
    // hands the view over (a unique pointer), or names one that another keeps (a panel's window), which the
    // harness shows and drives while it lives.
    template <typename Make>
    ViewHarness(Options options, Make&& make) : options_(options) {
        installPlainWidgetAccessibility();
        adopt(make(runLoop_));
    }
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    sim::VirtualRunLoop& runLoop() { return runLoop_; }
    QWidget& view() { return *view_; }

    // Steps the clock, firing the animations' steps and whatever else falls due.
    void advance(double seconds);

    QImage render();
    // Saves a render as `name`.png in `directory`, which is made when missing; returns the file.
    std::filesystem::path savePng(const std::filesystem::path& directory, const std::string& name);
    // The colour at a point of the view (points), as rendered now.
    QColor pixel(double x, double y);

    // Input at view points.
    void click(double x, double y, Qt::MouseButton button = Qt::LeftButton);
    void press(double x, double y);
    void drag(double x, double y);
    void release(double x, double y);

    // Acts on the control a path of accessible names picks out; a message when it cannot.
    std::optional<std::string> pressUi(const std::vector<std::string>& path);
    std::optional<std::string> setUi(const std::vector<std::string>& path, const nlohmann::json& value);
    // The view's accessibility tree, frames in view points.
    nlohmann::ordered_json dumpUi();

private:
    void adopt(std::unique_ptr<QWidget> view);
    void adopt(QWidget* shown);
    void settle();

    Options options_;
    sim::VirtualRunLoop runLoop_;
    std::unique_ptr<QWidget> owned_;
    QPointer<QWidget> view_;
    WidgetMouse mouse_;
};

}  // namespace qv::qt
