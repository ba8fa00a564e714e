#pragma once
// An alert drawn by the program: the layout of kit/alert_sheet.h painted in the palette's colours, at
// whatever scale the widget is given (its width over the layout's), taking the mouse and the keyboard.
// A screen reader meets it as an alert named by its message, holding its informative text and its
// buttons, which it can press.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/alert_sheet.h"
#include "platform/system_colors.h"

namespace qv::qt {

class AccessibleNodeTree;

class AlertWidget final : public QWidget {
public:
    // `language`: the one the alert's texts are written in, whose rules break their lines.
    AlertWidget(AlertSpec alert, ColorScheme scheme, const std::string& language, QWidget* parent = nullptr);
    ~AlertWidget() override;

    const AlertSpec& alert() const { return alert_; }
    const AlertLayout& sheet() const { return layout_; }
    const AlertControls& controls() const { return controls_; }
    // The answer once a button was taken (the index of the button).
    std::optional<size_t> answer() const { return answer_; }
    // Called once, when a button is taken.
    std::function<void(size_t button)> onAnswer;

    // Alert points per widget pixel.
    double scale() const;
    // Takes a button as a click on it would.
    void take(size_t button);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The alert took the keyboard: a reader hears the button Space would take after the alert itself.
    void focusInEvent(QFocusEvent* event) override;

private:
    Point alertPoint(QPointF widget) const;
    std::vector<AccessibleNode> nodes();
    void keyed(AlertControls::Key key);

    AlertSpec alert_;
    ColorScheme scheme_;
    AlertLayout layout_;
    AlertControls controls_;
    bool focusRing_ = false;
    // The button the held mouse is over now (drawn pressed only while the pointer stays on it).
    bool pressedUnderPointer_ = false;
    std::optional<size_t> answer_;
    std::unique_ptr<AccessibleNodeTree> accessibility_;
};

}  // namespace qv::qt
