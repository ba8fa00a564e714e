#pragma once
// The older name (WM_NAME) of each of the program's windows, said again through the own window system after
// the toolkit wrote it: the toolkit encodes that name by the C library's locale, and where the locale is not
// UTF-8 it types the title's UTF-8 bytes as Latin-1 text ("EinfÃ¼hrung" for "Einführung").

#include <QObject>

namespace qv::qt {

// Watches every window of the application (installed on it) as the toolkit makes or names it.
class WindowNames final : public QObject {
public:
    WindowNames();
    ~WindowNames() override;
    WindowNames(const WindowNames&) = delete;
    WindowNames& operator=(const WindowNames&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv::qt
