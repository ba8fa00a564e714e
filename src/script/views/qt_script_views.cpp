#include "script/views/qt_script_views.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include "script/program_host.h"
#include "onboarding/views/tour_media_view.h"
#include "platform/qt/accessible_tree.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/qt/toolkit_pixels.h"

namespace qv::app {

namespace {

using nlohmann::ordered_json;

std::string quotedName(const std::string& s) { return nlohmann::json(s).dump(); }

class QtScriptViews final : public ScriptViews {
public:
    explicit QtScriptViews(ScriptWorld& world) : window_(world.desktop), panels_(window_) {
        world.makeOnboardingSurface = onboarding_views::qtOnboardingSurfaces();
        window_.setZoom(world.zoom);
        window_.resize(window_.viewport().sizeForScale(world.zoom));
        // Shown so that its views count as shown; offscreen without a display.
        window_.show();
    }

    void install(PlatformServices& services) override {
        services.panels = &panels_;
        window_.install(services);
    }

    void attach(ProgramHost& program) override {
        if (auto* shell = dynamic_cast<ShellProgramHost*>(&program)) {
            // The script's system appearance (its `appearance` steps) colours the desktop's menu bars and
            // title bars.
            window_.setAppearance(&shell->appearance());
        }
    }

    // The program's appearance goes with it.
    void detach() override { window_.setAppearance(nullptr); }

    std::optional<std::string> shot(const std::string& file) override {
        settle();
        const QImage image = window_.render();
        if (!image.save(QString::fromStdString(file), "PNG")) return "cannot write " + quotedName(file);
        return std::nullopt;
    }

    ordered_json dumpUi() override {
        settle();
        ordered_json windows = ordered_json::array();
        for (const Window& w : shownWindows()) {
            ordered_json entry;
            entry["window"] = w.name;
            entry["frame"] = rectJson(w.axFrame);
            ordered_json items = ordered_json::array();
            if (w.element)
                for (QAccessibleInterface* c : qt::accessibleChildren(w.element))
                    items.push_back(qt::describeElement(c, [this](const QRect& r) { return frameJson(r); }));
            entry["items"] = std::move(items);
            windows.push_back(std::move(entry));
        }
        return {{"ui", std::move(windows)}};
    }

    std::optional<std::string> ui(const step::Ui& u) override {
        settle();
        std::vector<QAccessibleInterface*> roots;
        for (const Window& w : shownWindows())
            if (w.element) roots.push_back(w.element);
        const qt::PathMatch match = qt::findByPath(roots, u.path);
        if (match.failed) {
            const std::string& name = u.path[*match.failed];
            if (match.elements.size() > 1)
                return quotedName(name) + " matches " + std::to_string(match.elements.size()) + " controls";
            std::string where;
            if (*match.failed > 0) where = " in " + quotedName(u.path[*match.failed - 1]);
            return "no control named " + quotedName(name) + where;
        }
        QAccessibleInterface* element = match.elements.front();
        std::optional<std::string> problem;
        switch (u.act) {
            case step::Ui::Act::press: problem = qt::pressElement(element); break;
            case step::Ui::Act::set: problem = qt::setElementValue(element, u.value); break;
            case step::Ui::Act::type:
                problem = qt::typeIntoElement(element, QString::fromStdString(u.value.get<std::string>()));
                break;
            case step::Ui::Act::key: {
                const auto key = qt::qtKeyForKeyCode(u.keyCode);
                if (!key) return "no key of the host has key code " + std::to_string(u.keyCode);
                problem = qt::sendKeyToElement(element, *key, qt::modifiersForEventFlags(u.modifiers.eventFlags()));
                break;
            }
        }
        if (problem) return quotedName(u.path.back()) + " " + *problem;
        settle();
        return std::nullopt;
    }

private:
    struct Window {
        std::string name;
        Rect axFrame;
        QAccessibleInterface* element = nullptr;  // nothing for a panel that only draws
    };

    // Qt's own deferred work (layouts, deferred deletes) done before anything is read or drawn.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An element's rectangle as a screen reader is told it (the screen's device pixels) in the desktop's
    // accessibility points.
    Rect axFrameOf(const QRect& told) const {
        const QPointF topLeft = qt::widgetPointOf(window_, told.topLeft());
        const qt::DesktopViewport& viewport = window_.viewport();
        const Point origin = viewport.widgetToAX(topLeft);
        const double pixels = window_.devicePixelRatioF() * viewport.scale();
        return Rect(origin.x, origin.y, told.width() / pixels, told.height() / pixels);
    }
    ordered_json frameJson(const QRect& global) const { return rectJson(axFrameOf(global)); }

    // Every shown window of the program a user can act on, front to back: panels that take the mouse or
    // carry a name or a view, and views hosted on their own.
    std::vector<Window> shownWindows() {
        std::vector<Window> out;
        std::vector<QWidget*> inPanels;
        for (qt::QtPanel* panel : window_.ownWindows().shownPanels()) {
            // A view over part of a panel (a clip) is the panel's, not a window of its own.
            if (QWidget* inset = panel->insetView()) inPanels.push_back(inset);
            QWidget* content = panel->contentWidget();
            if (!content && panel->style().title.empty() && panel->ignoresMouseEvents()) continue;
            Window w;
            // As a screen reader names it: by its title, else by what its content view says it is.
            w.name = panel->style().title;
            if (w.name.empty() && content) w.name = content->accessibleName().toStdString();
            if (w.name.empty()) w.name = panel->style().identifier;
            w.axFrame = window_.viewport().screenToAXRect(panel->frame());
            if (content) {
                inPanels.push_back(content);
                w.element = QAccessible::queryAccessibleInterface(content);
            }
            out.push_back(std::move(w));
        }
        for (QWidget* widget : window_.ownWindows().hostedWidgets()) {
            if (std::find(inPanels.begin(), inPanels.end(), widget) != inPanels.end()) continue;
            Window w;
            w.element = QAccessible::queryAccessibleInterface(widget);
            w.name = widget->accessibleName().isEmpty() ? widget->windowTitle().toStdString()
                                                        : widget->accessibleName().toStdString();
            w.axFrame = axFrameOf(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
            out.push_back(std::move(w));
        }
        return out;
    }

    qt::DesktopWindow window_;
    qt::QtPanelFactory panels_;
};

}  // namespace

std::unique_ptr<ScriptViews> makeQtScriptViews(ScriptWorld& world) { return std::make_unique<QtScriptViews>(world); }

}  // namespace qv::app
