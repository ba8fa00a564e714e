#include "platform/qt/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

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

void QtCursors::setTarget(QWidget* target) {
    target_ = target;
    show();
}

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

int QtDialogs::runAlert(const AlertSpec& alert) {
    QMessageBox box(parent_);
    switch (alert.style) {
        case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
        case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
        case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QPushButton*> buttons;
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (const auto& title : titles)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    box.setDefaultButton(buttons.front());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + static_cast<int>(i);
    // Closed without a button (Escape): the platform answers with the default button.
    return kAlertFirstButtonReturn;
}

QString QtDialogs::nameFilter(const FilePanelSpec& spec) {
    if (spec.allowedExtensions.empty()) return {};
    QStringList patterns;
    for (const auto& ext : spec.allowedExtensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    QString label = QString::fromStdString(spec.allowedExtensions.front()).toUpper();
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(' '));
}

std::optional<std::filesystem::path> QtDialogs::runSavePanel(const FilePanelSpec& spec) {
    QFileDialog dialog(parent_, QString::fromStdString(spec.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!spec.directory.empty()) dialog.setDirectory(QString::fromStdString(spec.directory.string()));
    if (!spec.proposedName.empty()) dialog.selectFile(QString::fromStdString(spec.proposedName));
    const QString filter = nameFilter(spec);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    if (!spec.allowedExtensions.empty()) dialog.setDefaultSuffix(QString::fromStdString(spec.allowedExtensions.front()));
    if (!spec.canCreateDirectories) dialog.setOption(QFileDialog::ReadOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> QtDialogs::runOpenPanel(const FilePanelSpec& spec) {
    QFileDialog dialog(parent_, QString::fromStdString(spec.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.canChooseDirectories ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (!spec.directory.empty()) dialog.setDirectory(QString::fromStdString(spec.directory.string()));
    const QString filter = nameFilter(spec);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

// ---------------------------------------------------------------------------------------- appearance

bool QtAppearance::systemIsDark() const {
    if (systemDark_) return *systemDark_;
    // The desktop's colour scheme shows in the default palette: a dark window background means dark.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128;
}

void QtAppearance::setApplicationAppearance(AppearanceName name) {
    appAppearance_ = name;
    if (onChange) onChange();
}

bool QtAppearance::effectiveIsDark() const {
    switch (appAppearance_) {
        case AppearanceName::aqua: return false;
        case AppearanceName::darkAqua: return true;
        case AppearanceName::system: return systemIsDark();
    }
    return false;
}

// --------------------------------------------------------------------------------------- application

void QtApplication::activate(bool) {
    if (!mainWindow_) return;
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

bool QtApplication::isActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QtApplication::makeKeyWindow(uint32_t windowNumber) {
    if (windowNumber == keyWindow_) return;
    const uint32_t previous = keyWindow_;
    keyWindow_ = windowNumber;
    if (onKeyWindowChanged) onKeyWindowChanged(windowNumber);
    if (previous && center_) center_->post(notifications::kWindowDidResignKey, nlohmann::json::object(), previous);
}

void QtApplication::terminate() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

}  // namespace qv::qt
