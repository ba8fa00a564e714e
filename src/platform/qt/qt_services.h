#pragma once
// The smaller platform services on Qt: cursors on the desktop window, alerts and file panels, the
// appearance and the program's own application object.

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clipboard.h"
#include "platform/desktop_color_scheme.h"
#include "platform/geometry.h"
#include "platform/notification_center.h"
#include "platform/services.h"
#include "platform/system_colors.h"

class QFileDialog;

namespace qv::qt {

Qt::CursorShape cursorShapeFor(CursorKind kind);

// The cursor shown over a widget (the desktop window): set() replaces the top of the stack, push() covers
// it, pop() uncovers the one below. The window server's own cursor (a window edge's resize cursor) shows
// only while the program shows the plain arrow, as another application's cursor does on the real desktop.
class QtCursors final : public Cursors {
public:
    explicit QtCursors(QWidget* target = nullptr) : target_(target) {}

    void set(CursorKind kind) override;
    void push(CursorKind kind) override;
    void pop() override;
    CursorKind current() const override { return current_; }

    void setWindowServerCursor(std::optional<CursorKind> kind);
    // What the widget shows now.
    CursorKind shown() const;

private:
    void show();

    QPointer<QWidget> target_;
    CursorKind current_ = CursorKind::arrow;
    std::vector<CursorKind> stack_;
    std::optional<CursorKind> windowServer_;
};

class AlertWidget;

// Where alerts show when a host draws the program's windows inside a window of its own (the desktop
// window's: platform/sim/host/desktop_alerts.h). A child of that window, gone with it.
class AlertHost : public QObject {
public:
    explicit AlertHost(QObject* parent) : QObject(parent) {}
    // Whether alerts show in it now: before it shows, an alert inside it would be unseen.
    virtual bool showsAlerts() const = 0;
    // Places an alert of `size` over the window that asked for it, and shows it there.
    virtual void hostAlert(QWidget* alert, Size size) = 0;
    // Holds the rest of the host off the input while the object lives; `frontAlert` is the alert in front.
    virtual std::unique_ptr<QObject> holdOffInput(std::function<QWidget*()> frontAlert) = 0;
    virtual void unhostAlert(QWidget* alert) = 0;
};

// Alerts and file panels. An alert belongs to the window that asked for it, the program's key window: it
// appears over that window, or without one on the screen with the pointer (kit/alert_sheet.h), and
// keeps the program's other windows from the mouse and the keyboard until it is answered. Where a host
// draws the program's windows itself (an AlertHost) it is drawn there, once the host shows; elsewhere it
// is a window of its own over the active window.
// The texts of a file panel's own controls in the interface language (the rest of the panel is the
// toolkit's, in its own translations: ToolkitTranslations); an empty text keeps the toolkit's own.
struct FilePanelTexts {
    std::string lookIn;    // "Look in:"
    std::string fileName;  // "File name:"
    std::string fileType;  // "Files of type:"
    std::string accept;    // "Save" or "Open"
    std::string cancel;
};

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    // Alerts from now on show in `host` (nothing: each in a window of its own).
    void showAlertsOn(AlertHost* host) { alertHost_ = host; }
    // The colours of the alerts (light without one).
    std::function<ColorScheme()> colorScheme;
    // The language the alerts' texts are written in (a code such as "ja"), whose rules break their lines;
    // without one, the rules common to all, which cut a Japanese word between any two of its kana.
    std::function<std::string()> textLanguage;
    // The texts of a save panel (true) or an open panel (false) in the interface language (none: the
    // toolkit's own).
    std::function<FilePanelTexts(bool save)> filePanelTexts;

    int runAlert(const AlertSpec& alert) override;
    // The alert up now, if any.
    AlertWidget* shownAlert() const;
    // A panel given no folder opens in the folder of the last file chosen in one, else in the user's home
    // (never in the program's working folder, which a person did not choose).
    std::optional<std::filesystem::path> runSavePanel(const FilePanelSpec& spec) override;
    std::optional<std::filesystem::path> runOpenPanel(const FilePanelSpec& spec) override;

    // "JSON files (*.json)"-style filter of a panel, "" when any file goes.
    static QString nameFilter(const FilePanelSpec& spec);

private:
    // Runs the alert until it is answered; its answer, else (the loop ended without one) the cancel button,
    // else the first.
    size_t runUntilAnswered(AlertWidget& alert);
    // Where a file panel opens, and the folder it leaves for the next one once a file is chosen.
    QString startFolder(const FilePanelSpec& spec) const;
    std::optional<std::filesystem::path> chosen(const QFileDialog& dialog);
    // The window a file panel belongs to: the one that has the keyboard as it opens (the settings panel,
    // which a window manager may keep above the ordinary windows), else the host's.
    QWidget* filePanelOwner() const;

    QPointer<QWidget> parent_;
    std::filesystem::path lastFolder_;
    QPointer<AlertHost> alertHost_;
    // The alert in front, as a widget: the filters that read it may do so while it is being destroyed.
    QPointer<QWidget> shown_;
};

// The system's clipboard, plain text only.
class QtClipboard final : public Clipboard {
public:
    std::optional<std::string> text() const override;
    void setText(const std::string& text) override;
};

// The appearance: the system's light or dark from the desktop's words on its colours, else the application
// palette; the program's override, and the display options, which have no source on this host and are
// settable instead.
class QtAppearance final : public AppearanceState {
public:
    bool systemIsDark() const override;
    // Pins the system appearance (nothing: follow the desktop and the palette again).
    void setSystemDark(std::optional<bool> dark) { systemDark_ = dark; }
    // Follows the desktop's words, in rank: the first that says dark or light decides; where none does, the
    // palette. `changed` is told each time the system turns dark or light. The words must outlive the
    // following, which ends with stopFollowing() or another call.
    void followDesktop(std::vector<DesktopColorScheme*> words, std::function<void()> changed);
    void stopFollowing();
    // Called after the override changed.
    std::function<void()> onChange;

private:
    void applicationAppearanceSet() override {
        if (onChange) onChange();
    }

    std::optional<bool> systemDark_;
    std::vector<DesktopColorScheme*> words_;
    std::function<void()> systemChanged_;
    bool toldDark_ = false;
};

class QtApplication final : public Application {
public:
    // Key-window changes are posted on `center` when given.
    explicit QtApplication(QWidget* mainWindow = nullptr, NotificationCenter* center = nullptr)
        : mainWindow_(mainWindow), center_(center) {}
    void makeKeyWindow(uint32_t windowNumber) override;
    uint32_t keyWindow() const override { return keyWindow_; }
    // Told the window that takes the keyboard now (0 for none): the desktop window routes keys there.
    std::function<void(uint32_t windowNumber)> onKeyWindowChanged;
    // Where the program has no main window (its windows are top-level windows of a real desktop), what
    // activating it does.
    std::function<void()> onActivate;

    void setActivationPolicy(int policy) override { policy_ = policy; }
    int activationPolicy() const override { return policy_; }
    void activate(bool ignoringOtherApps) override;
    bool isActive() const override;
    // Quits the event loop on its next turn, so that the caller's own work finishes first.
    void terminate() override;

private:
    QPointer<QWidget> mainWindow_;
    NotificationCenter* center_;
    int policy_ = 0;
    uint32_t keyWindow_ = 0;
};

}  // namespace qv::qt
