/*
 * Shows one view for a test and keeps it up to date without a running event loop. Each input,
 * clock step or query delivers the posted events itself, so a test sees the finished result of one
 * call before it makes the next. Images are rendered afresh on request, in device pixels, while
 * input and reported frames are in the view's points. Controls can also be found by a path of
 * accessible names, and a failed lookup comes back as a message instead of an action.
 */
#include "platform/sim/host/view_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/qt/accessible_tree.h"
#include "platform/qt/symbols.h"
#include "platform/qt/toolkit_pixels.h"
#include "platform/qt/view_style.h"

namespace qv::qt {

// Destroys an owned view while the run loop and the other members still exist; a view that another
// keeps is left alone.
ViewHarness::~ViewHarness() { owned_.reset(); }

void ViewHarness::adopt(std::unique_ptr<QWidget> view) {
    owned_ = std::move(view);
    adopt(owned_.get());
}

void ViewHarness::adopt(QWidget* shown) {
    ensureFontsLoaded();
    view_ = shown;
    // Scheme and size are set before the view is shown, so its first layout and paint already use
    // them.
    setColorScheme(view_.data(), options_.scheme);
    view_->resize(options_.size);
    view_->show();
    settle();
}

void ViewHarness::settle() {
    QCoreApplication::sendPostedEvents();
    // The call above leaves deferred deletions waiting when no event loop runs, so objects given
    // to `deleteLater` are removed by asking for that event type explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ViewHarness::advance(double seconds) {
    runLoop_.advance(seconds);
    settle();
}

QImage ViewHarness::render() {
    settle();
    // A 400 by 300 view at scale 2 gives an 800 by 600 image; the device pixel ratio set below
    // lets the view still paint in points.
    const QSize pixels(qRound(options_.size.width() * options_.scale), qRound(options_.size.height() * options_.scale));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(options_.scale);
    // A new QImage holds uninitialised memory, so parts the view does not paint would otherwise be
    // garbage.
    image.fill(Qt::transparent);
    view_->render(&image);
    return image;
}

std::filesystem::path ViewHarness::savePng(const std::filesystem::path& directory, const std::string& name) {
    std::filesystem::create_directories(directory);
    const auto file = directory / (name + ".png");
    render().save(QString::fromStdString(file.string()), "PNG");
    return file;
}

QColor ViewHarness::pixel(double x, double y) {
    const QImage image = render();
    // At scale 2 the point (10.5, 20) reads pixel (21, 40). The far edge is outside: x = 400 in a
    // view 400 wide is one past the last column at scale 1. Every call renders the whole view.
    return image.pixelColor(qRound(x * options_.scale), qRound(y * options_.scale));
}

void ViewHarness::click(double x, double y, Qt::MouseButton button) {
    mouse_.click(view_.data(), QPointF(x, y), button);
    settle();
}
void ViewHarness::press(double x, double y) {
    mouse_.press(view_.data(), QPointF(x, y));
    settle();
}
void ViewHarness::drag(double x, double y) {
    mouse_.move(view_.data(), QPointF(x, y));
    settle();
}
void ViewHarness::release(double x, double y) {
    mouse_.release(view_.data(), QPointF(x, y));
    settle();
}

namespace {
// Words the failure of a lookup, or gives nothing when it succeeded. `failed` is the index of the
// path step that did not resolve: two candidates for Save give "Save" matches 2 controls, none
// gives no control named "Save". The JSON dump adds the quotes and escapes.
std::optional<std::string> pathProblem(const PathMatch& m, const std::vector<std::string>& path) {
    if (!m.failed) return std::nullopt;
    const std::string name = nlohmann::json(path[*m.failed]).dump();
    if (m.elements.size() > 1) return name + " matches " + std::to_string(m.elements.size()) + " controls";
    return "no control named " + name;
}
}  // namespace

std::optional<std::string> ViewHarness::pressUi(const std::vector<std::string>& path) {
    // Settles before the lookup so the path is matched against the current controls, and again
    // after the press so its effects are in place on return.
    settle();
    const PathMatch m = findByPath({QAccessible::queryAccessibleInterface(view_.data())}, path);
    if (auto p = pathProblem(m, path)) return p;
    auto r = pressElement(m.elements.front());
    settle();
    return r;
}

std::optional<std::string> ViewHarness::setUi(const std::vector<std::string>& path, const nlohmann::json& value) {
    settle();
    const PathMatch m = findByPath({QAccessible::queryAccessibleInterface(view_.data())}, path);
    if (auto p = pathProblem(m, path)) return p;
    auto r = setElementValue(m.elements.front(), value);
    settle();
    return r;
}

nlohmann::ordered_json ViewHarness::dumpUi() {
    settle();
    QWidget* root = view_.data();
    // An element's rectangle as a screen reader is told it (device pixels), in the view's units.
    const auto frameOf = [root](const QRect& told) {
        const QPoint p = widgetPointOf(*root, told.topLeft()).toPoint();
        const double ratio = root->devicePixelRatioF();
        // The result is [[x, y], [width, height]] in whole points, relative to the view. At a
        // ratio of 2, a control 101 pixels wide is 50.5 points and is reported as 51.
        return nlohmann::ordered_json::array(
            {nlohmann::ordered_json::array({p.x(), p.y()}),
             nlohmann::ordered_json::array({std::lround(told.width() / ratio), std::lround(told.height() / ratio)})});
    };
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    // Starts from the view's children, so the view itself gets no entry of its own.
    for (QAccessibleInterface* c : accessibleChildren(QAccessible::queryAccessibleInterface(root)))
        items.push_back(describeElement(c, frameOf));
    return items;
}

}  // namespace qv::qt
