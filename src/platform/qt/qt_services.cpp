#include "platform/qt/qt_services.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include <cmath>

#include "platform/kit/alert_sheet.h"
#include "platform/qt/alert_widget.h"
#include "platform/qt/toolkit_pixels.h"

namespace qv::qt {

std::optional<std::string> QtClipboard::text() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void QtClipboard::setText(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

Qt::CursorShape cursorShapeFor(CursorKind kind) {
    switch (kind) {
        case CursorKind::arrow: return Qt::ArrowCursor;
        case CursorKind::closedHand: return Qt::ClosedHandCursor;
        case CursorKind::openHand: return Qt::OpenHandCursor;
        case CursorKind::pointingHand: return Qt::PointingHandCursor;
        case CursorKind::crosshair: return Qt::CrossCursor;
        case CursorKind::resizeLeftRight: return Qt::SizeHorCursor;
        case CursorKind::resizeUpDown: return Qt::SizeVerCursor;
        case CursorKind::resizeNorthWestSouthEast: return Qt::SizeFDiagCursor;
        case CursorKind::resizeNorthEastSouthWest: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

// ------------------------------------------------------------------------------------------- cursors

void QtCursors::set(CursorKind kind) {
    current_ = kind;
    show();
}

void QtCursors::push(CursorKind kind) {
    stack_.push_back(current_);
    current_ = kind;
    show();
}

void QtCursors::pop() {
    if (stack_.empty()) return;
    current_ = stack_.back();
    stack_.pop_back();
    show();
}

void QtCursors::setWindowServerCursor(std::optional<CursorKind> kind) {
    if (kind == windowServer_) return;
    windowServer_ = kind;
    show();
}

CursorKind QtCursors::shown() const {
    if (windowServer_ && stack_.empty() && current_ == CursorKind::arrow) return *windowServer_;
    return current_;
}

void QtCursors::show() {
    if (target_) target_->setCursor(cursorShapeFor(shown()));
}

// ------------------------------------------------------------------------------------------- dialogs

namespace {

// Rectangles of the host's screens (top-left origin, y down) in the placement's space (y up).
Rect upward(const QRect& r) { return Rect(r.x(), -(r.y() + r.height()), r.width(), r.height()); }
// The toolkit's whole units a window placed at `r` takes, within it.
QPoint downward(const Rect& r) {
    return wholePixels(QRectF(r.minX(), -r.maxY(), r.width(), r.height()), PixelRounding::inward).topLeft();
}

}  // namespace

AlertWidget* QtDialogs::shownAlert() const { return static_cast<AlertWidget*>(shown_.data()); }

size_t QtDialogs::runUntilAnswered(AlertWidget& alert) {
    QEventLoop loop;
    alert.onAnswer = [&loop](size_t) { loop.quit(); };
    QPointer<AlertWidget> alive = &alert;
    if (!alert.answer()) loop.exec(QEventLoop::DialogExec);
    if (alive && alive->answer()) return *alive->answer();
    return alive && alive->controls().cancelButton() ? *alive->controls().cancelButton() : 0;
}

int QtDialogs::runAlert(const AlertSpec& spec) {
    const ColorScheme scheme = colorScheme ? colorScheme() : kLightScheme;
    const std::string language = textLanguage ? textLanguage() : std::string();
    QPointer<QWidget> focus = QApplication::focusWidget();
    // An alert raised while this one is up covers it until it goes; then this one is in front again.
    const QPointer<QWidget> covered = shown_;
    size_t answer = 0;
    if (alertHost_ && alertHost_->showsAlerts()) {
        // Drawn in the host over the window that asked.
        QPointer<AlertWidget> alert = new AlertWidget(spec, scheme, language);
        shown_ = alert;
        alertHost_->hostAlert(alert, alert->sheet().size);
        alert->setFocus(Qt::ActiveWindowFocusReason);
        {
            const std::unique_ptr<QObject> modality = alertHost_->holdOffInput([this] { return shown_.data(); });
            answer = runUntilAnswered(*alert);
        }
        // The one in front again before this one goes: what its going sets off already finds that one.
        shown_ = covered;
        if (alertHost_ && alert) alertHost_->unhostAlert(alert);
        delete alert.data();
    } else {
        // A window of its own over the active window, on the host's screens: also before the desktop window
        // shows (a second copy of the program saying so and ending), where an alert inside it would be unseen.
        QWidget* owner = QApplication::activeWindow();
        QPointer<AlertWidget> alert = new AlertWidget(spec, scheme, language, owner ? owner : parent_.data());
        shown_ = alert;
        alert->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        alert->setWindowModality(Qt::ApplicationModal);
        alert->setWindowTitle(QString::fromStdString(spec.messageText));
        std::vector<ScreenRef> screens;
        for (const QScreen* s : QGuiApplication::screens()) {
            auto screen = std::make_shared<Screen>();
            screen->frame = upward(s->geometry());
            screen->visibleFrame = upward(s->availableGeometry());
            screens.push_back(std::move(screen));
        }
        const std::optional<Rect> ownerFrame = owner ? std::optional<Rect>(upward(owner->geometry())) : std::nullopt;
        const QPoint cursor = QCursor::pos();
        const Rect frame =
            placeAlert(alert->sheet().size, ownerFrame, screens, Point{double(cursor.x()), double(-cursor.y())});
        alert->move(downward(frame));
        // Its rounded corners cut out of the window, whether or not the desktop composes translucent windows.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(alert->rect()), alert_metrics::kCornerRadius, alert_metrics::kCornerRadius);
        alert->setMask(QRegion(outline.toFillPolygon().toPolygon()));
        nameOuterCornerAtMap(*alert);
        alert->show();
        alert->activateWindow();
        alert->setFocus(Qt::ActiveWindowFocusReason);
        const QPointer<QWidget> asked = owner;
        answer = runUntilAnswered(*alert);
        shown_ = covered;
        // The window manager gives the focus of a window that goes to whatever it likes (openbox: a window of
        // its own; xfwm4: another program's window, sometimes after it gave it to the window asked for), where
        // no key reaches the program. So the window that asked takes the keyboard back while the alert is
        // still there, and the alert goes without the focus, leaving the manager nothing to hand on.
        QWidget* back = covered ? covered.data() : focus ? focus->window() : asked.data();
        if (back && back->window()->isVisible()) back->window()->activateWindow();
        delete alert.data();
    }
    if (covered) covered->setFocus(Qt::OtherFocusReason);
    else if (focus) focus->setFocus(Qt::OtherFocusReason);
    return kAlertFirstButtonReturn + static_cast<int>(answer);
}

QString QtDialogs::nameFilter(const FilePanelSpec& spec) {
    if (spec.allowedExtensions.empty()) return {};
    QStringList patterns;
    for (const auto& ext : spec.allowedExtensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    const QString label = spec.filterName.empty() ? QString::fromStdString(spec.allowedExtensions.front()).toUpper()
                                                  : QString::fromStdString(spec.filterName);
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(' '));
}

namespace {

// A file panel in the program's interface language: the labels and buttons the program names, and the rest
// from the toolkit's own translations, which follow the interface language (ToolkitTranslations). The
// toolkit's own panel, so that the labels apply: a desktop's panel follows the desktop's language instead.
class LocalizedFilePanel {
public:
    LocalizedFilePanel(QFileDialog& dialog, const std::function<FilePanelTexts(bool)>& texts, bool save) {
        if (!texts) return;
        texts_ = texts(save);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    }
    // Names the panel's controls; after the panel is set up, which names its buttons again.
    void label(QFileDialog& dialog) const {
        if (!texts_) return;
        const auto set = [&dialog](QFileDialog::DialogLabel which, const std::string& text) {
            if (!text.empty()) dialog.setLabelText(which, QString::fromStdString(text));
        };
        set(QFileDialog::LookIn, texts_->lookIn);
        set(QFileDialog::FileName, texts_->fileName);
        set(QFileDialog::FileType, texts_->fileType);
        set(QFileDialog::Accept, texts_->accept);
        set(QFileDialog::Reject, texts_->cancel);
    }

private:
    std::optional<FilePanelTexts> texts_;
};

// A file panel whose window gives the keyboard back to the window that opened it before it goes, as an alert
// does (runAlert says why): a window manager left to choose hands it to another program's window (muffin,
// xfwm4), and the panel that opened it stays on screen with no key reaching it.
class OwnedFilePanel final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void done(int result) override {
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) owner->activateWindow();
        QFileDialog::done(result);
    }
};

}  // namespace

QString QtDialogs::startFolder(const FilePanelSpec& spec) const {
    if (!spec.directory.empty()) return QString::fromStdString(spec.directory.string());
    if (!lastFolder_.empty()) return QString::fromStdString(lastFolder_.string());
    return QDir::homePath();
}

std::optional<std::filesystem::path> QtDialogs::chosen(const QFileDialog& dialog) {
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    std::filesystem::path file(dialog.selectedFiles().front().toStdString());
    lastFolder_ = file.parent_path();
    return file;
}

QWidget* QtDialogs::filePanelOwner() const {
    // Stacked with the window it belongs to: a window manager keeps a window's own dialogs above it, but lays
    // a dialog of another window (the host's hidden one) beneath a panel kept above, which then hides its
    // buttons wherever the two overlap (xfwm4, the settings panel at twice the scale).
    QWidget* active = QApplication::activeWindow();
    return active ? active : parent_.data();
}

std::optional<std::filesystem::path> QtDialogs::runSavePanel(const FilePanelSpec& spec) {
    OwnedFilePanel dialog(filePanelOwner(), QString::fromStdString(spec.title));
    const LocalizedFilePanel localized(dialog, filePanelTexts, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(startFolder(spec));
    if (!spec.proposedName.empty()) dialog.selectFile(QString::fromStdString(spec.proposedName));
    const QString filter = nameFilter(spec);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    if (!spec.allowedExtensions.empty())
        dialog.setDefaultSuffix(QString::fromStdString(spec.allowedExtensions.front()));
    if (!spec.canCreateDirectories) dialog.setOption(QFileDialog::ReadOnly, true);
    localized.label(dialog);
    dialog.exec();
    return chosen(dialog);
}

std::optional<std::filesystem::path> QtDialogs::runOpenPanel(const FilePanelSpec& spec) {
    OwnedFilePanel dialog(filePanelOwner(), QString::fromStdString(spec.title));
    const LocalizedFilePanel localized(dialog, filePanelTexts, false);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.canChooseDirectories ? QFileDialog::Directory : QFileDialog::ExistingFile);
    dialog.setDirectory(startFolder(spec));
    const QString filter = nameFilter(spec);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    localized.label(dialog);
    dialog.exec();
    return chosen(dialog);
}

// ---------------------------------------------------------------------------------------- appearance

bool QtAppearance::systemIsDark() const {
    if (systemDark_) return *systemDark_;
    for (const DesktopColorScheme* word : words_)
        if (const ColorSchemeWord says = word->colorScheme(); says != ColorSchemeWord::none)
            return says == ColorSchemeWord::dark;
    // The toolkit's default palette shows the desktop's colours only where a platform theme of the desktop's
    // gives them: a dark window background means dark.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128;
}

void QtAppearance::followDesktop(std::vector<DesktopColorScheme*> words, std::function<void()> changed) {
    stopFollowing();
    words_ = std::move(words);
    systemChanged_ = std::move(changed);
    toldDark_ = systemIsDark();
    for (DesktopColorScheme* word : words_)
        word->onColorSchemeChange([this] {
            // A word that changes under a higher one that still speaks changes nothing.
            const bool dark = systemIsDark();
            if (dark == toldDark_) return;
            toldDark_ = dark;
            if (systemChanged_) systemChanged_();
        });
}

void QtAppearance::stopFollowing() {
    for (DesktopColorScheme* word : words_) word->onColorSchemeChange(nullptr);
    words_.clear();
    systemChanged_ = nullptr;
}

// --------------------------------------------------------------------------------------- application

void QtApplication::activate(bool) {
    if (!mainWindow_) {
        if (onActivate) onActivate();
        return;
    }
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

bool QtApplication::isActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void QtApplication::makeKeyWindow(uint32_t windowNumber) {
    if (windowNumber == keyWindow_) return;
    const uint32_t previous = keyWindow_;
    keyWindow_ = windowNumber;
    if (onKeyWindowChanged) onKeyWindowChanged(windowNumber);
    if (previous && center_) center_->post(notifications::kWindowDidResignKey, {}, previous);
}

void QtApplication::terminate() {
    // Ends the run loop, whatever windows are up. The toolkit's own quit first asks every window to close and
    // gives up when one refuses, and the program's panels (a tab group's bar among them) refuse a close that
    // is not the program's own: a quit would do nothing while a group lives.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

}  // namespace qv::qt
