#pragma once
// The alerts of the program on the simulated desktop: drawn in the desktop window at their simulated place,
// over the program's window that asked (kit/alert_sheet.h), holding the rest of the window off until
// answered. The desktop window's way of showing what QtDialogs asks (platform/qt/qt_services.h).

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "platform/geometry.h"
#include "platform/qt/qt_services.h"

namespace qv {
class Application;
}

namespace qv::qt {

class DesktopWindow;

class DesktopAlerts final : public AlertHost {
public:
    // Over the key window of `application` (none: over no window). A child of `window`, gone with it.
    DesktopAlerts(DesktopWindow* window, const Application* application);

    bool showsAlerts() const override;
    void hostAlert(QWidget* alert, Size size) override;
    std::unique_ptr<QObject> holdOffInput(std::function<QWidget*()> frontAlert) override;
    void unhostAlert(QWidget* alert) override;

private:
    // The frame (screen coordinates) of the simulated desktop's window that has the keyboard, if any.
    std::optional<Rect> keyWindowFrame() const;

    QPointer<DesktopWindow> window_;
    const Application* application_;
};

}  // namespace qv::qt
