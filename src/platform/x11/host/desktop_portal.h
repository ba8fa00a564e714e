#pragma once
// The desktop portal's word on the desktop's colours (org.freedesktop.portal.Settings on the session bus, the
// freedesktop appearance setting `color-scheme`: 1 prefers dark, 2 prefers light, 0 no preference). A desktop
// that runs a portal says there what the user chose in its appearance settings, GTK and Qt applications alike
// read it there. Asked once as it is made, without waiting for the answer, and followed through the portal's
// SettingChanged signal.

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

#include "platform/desktop_color_scheme.h"

class QDBusMessage;
class QVariant;

namespace qv::qt {

class PortalColorScheme;

// Hears the portal's SettingChanged for its scheme: the bus calls a receiver's slot by name. The slot takes the
// whole message, whose arguments it reads itself: the bus refuses to connect a slot that names a variant
// among its parameters.
class PortalReceiver : public QObject {
    Q_OBJECT
public:
    explicit PortalReceiver(PortalColorScheme& scheme) : scheme_(scheme) {}

public Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    PortalColorScheme& scheme_;
};

class PortalColorScheme final : public DesktopColorScheme {
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

    // On `bus` (a session bus); where none runs, or no portal answers, it has no word.
    explicit PortalColorScheme(const QDBusConnection& bus);
    ~PortalColorScheme() override;
    PortalColorScheme(const PortalColorScheme&) = delete;
    PortalColorScheme& operator=(const PortalColorScheme&) = delete;

    ColorSchemeWord colorScheme() const override { return word_; }
    void onColorSchemeChange(std::function<void()> changed) override { changed_ = std::move(changed); }

    // Takes the setting's value as the portal gives it (a number, or one wrapped in variants).
    void take(const QVariant& value);

private:
    // Asks for the setting: by ReadOne, else, from a portal older than it, by Read.
    void ask(const char* method);

    QDBusConnection bus_;
    std::unique_ptr<QObject> receiver_;  // hears the signal and the answers; goes first
    ColorSchemeWord word_ = ColorSchemeWord::none;
    std::function<void()> changed_;
};

}  // namespace qv::qt
