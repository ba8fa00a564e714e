/*
 * Shows an alert and reports one answer. The layout is computed once in the constructor, and
 * painting, hit testing and the accessible nodes all read it in its own units, with scale()
 * converting to and from the widget's. Mouse and keys go through AlertControls, which tracks the
 * pressed and focused button and says when one is taken. Those paths and a screen reader's press
 * all end in take(), which accepts only the first answer and passes it to onAnswer.
 */
#include "platform/qt/alert_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "platform/key_convention.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"

namespace qv::qt {

namespace {

QRectF toQt(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// An informational alert carries the program's own mark (its menu bar symbol); the others a caution sign.
const char* symbolFor(AlertStyle style) {
    return style == AlertStyle::informational ? "rectangle.2.swap" : "exclamationmark.triangle.fill";
}

PaletteRole symbolRole(AlertStyle style) {
    switch (style) {
        case AlertStyle::informational: return PaletteRole::systemAccent;
        case AlertStyle::warning: return PaletteRole::systemYellow;
        case AlertStyle::critical: return PaletteRole::systemRed;
    }
    // Reached only by a value outside the enumeration.
    return PaletteRole::systemYellow;
}

// The lines come already broken by the layout. Each moves down by its own measured height, taken
// from the same textMetrics() that the layout was given, so the block fills as it was planned.
void paintLines(QPainter& p, const std::vector<std::string>& lines, const Rect& block, const TextFont& font,
                const QColor& color) {
    p.setFont(textFont(p.device(), font.size, font.weight));
    p.setPen(color);
    double y = block.minY();
    for (const std::string& line : lines) {
        const double h = textMetrics().lineHeight(line, font);
        p.drawText(QRectF(block.minX(), y, block.width(), h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(line));
        y += h;
    }
}

}  // namespace

// The layout is built from alert_ and the controls from layout_, so the class must keep declaring
// them in that order: members are initialised as declared, not as listed here. The key convention
// decides whether Return takes the focused button or the default one.
AlertWidget::AlertWidget(AlertSpec alert, ColorScheme scheme, const std::string& language, QWidget* parent)
    : QWidget(parent), alert_(std::move(alert)), scheme_(scheme), layout_(layoutAlert(alert_, textMetrics(), language)),
      controls_(layout_.buttons.size(), alert_.cancelButton,
                keyConvention().returnPressesFocusedButton() ? AlertControls::ReturnTakes::focusedButton
                                                             : AlertControls::ReturnTakes::defaultButton) {
    // The tree asks for the nodes through a callback and maps their frames from layout units to
    // widget coordinates with the scale at the time of the call.
    accessibility_ = std::make_unique<AccessibleNodeTree>(
        this, [this] { return nodes(); }, QAccessible::AlertMessage,
        [this](const Rect& frame) {
            const double s = scale();
            return QRectF(frame.minX() * s, frame.minY() * s, frame.width() * s, frame.height() * s);
        });
    // The message is the alert's own accessible name, which is why nodes() lists only the
    // informative text and the buttons.
    setAccessibleName(QString::fromStdString(alert_.messageText));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    // The corners outside the rounded body are not painted, and this lets what lies behind show
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
    setColorScheme(this, scheme_);
    // Rounded up so that the layout is not cut off. A layout 260.4 wide gives a widget of 261 and
    // a scale of about 1.002.
    resize(static_cast<int>(std::ceil(layout_.size.width)), static_cast<int>(std::ceil(layout_.size.height)));
}

AlertWidget::~AlertWidget() = default;

// Widget width over layout width, used for both axes. A layout 260 wide in a widget of 390 gives
// 1.5, and alertPoint() then turns (150, 75) into (100, 50). An empty width on either side gives
// 1, which keeps alertPoint() from dividing by zero.
double AlertWidget::scale() const { return layout_.size.width > 0 && width() > 0 ? width() / layout_.size.width : 1.0; }

Point AlertWidget::alertPoint(QPointF widget) const {
    const double s = scale();
    return {widget.x() / s, widget.y() / s};
}

// Built anew at each call, so the focus it reports is the current one. The names are the full
// titles, while painting uses the layout's, which may be shortened; `truncated` tells of the
// difference.
std::vector<AccessibleNode> AlertWidget::nodes() {
    std::vector<AccessibleNode> out;
    if (!alert_.informativeText.empty()) {
        AccessibleNode text;
        text.role = "text";
        text.name = alert_.informativeText;
        text.frame = layout_.informative;
        out.push_back(std::move(text));
    }
    const std::vector<std::string> titles = alertButtonTitles(alert_);
    // A press action may be kept longer than the widget lives. The pointer turns null when the
    // widget is deleted, and the press then does nothing.
    QPointer<AlertWidget> self = this;
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        AccessibleNode b;
        b.role = "button";
        b.name = titles[i];
        b.truncated = layout_.buttons[i].truncated;
        b.frame = layout_.buttons[i].frame;
        // Numbered rather than named, so two buttons with the same title keep separate keys.
        b.key = "button" + std::to_string(i);
        // The button Space takes has the keyboard from the start (the default one), as a toolkit's alert
        // focuses its default button, though its ring shows only once Tab moved it; a screen reader hears it
        // as the alert opens and as Tab moves it.
        b.focused = controls_.focused() == i;
        b.press = [self, i] {
            if (self) self->take(i);
        };
        out.push_back(std::move(b));
    }
    return out;
}

// The first answer stands. It is stored before the callback runs, so a handler that leads back
// here finds it and returns. The callback comes last, and nothing in the widget is read after it.
void AlertWidget::take(size_t button) {
    if (answer_ || button >= layout_.buttons.size()) return;
    answer_ = button;
    update();
    if (onAnswer) onAnswer(button);
}

void AlertWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    p.scale(s, s);
    // Drawn half a unit in, so the border, one unit wide, lies wholly inside the widget instead of
    // losing its outer half at the edge.
    const QRectF body(0.5, 0.5, layout_.size.width - 1, layout_.size.height - 1);
    p.fillPath(rounded(body, alert_metrics::kCornerRadius), systemQColor(SystemColor::windowBackground, scheme_));
    p.setPen(QPen(paletteQColor(PaletteRole::separator, scheme_), 1));
    p.drawPath(rounded(body, alert_metrics::kCornerRadius));

    drawSymbol(p, toQt(layout_.icon), symbolFor(alert_.style), paletteQColor(symbolRole(alert_.style), scheme_),
               layout_.icon.height());
    const QColor label = paletteQColor(PaletteRole::label, scheme_);
    paintLines(p, layout_.messageLines, layout_.message, alert_metrics::kMessageFont, label);
    paintLines(p, layout_.informativeLines, layout_.informative, alert_metrics::kInformativeFont, label);

    const QColor accent = systemQColor(SystemColor::controlAccent, scheme_);
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        const AlertLayout::Button& b = layout_.buttons[i];
        const QRectF r = toQt(b.frame);
        // The first button is the default one and gets the accent fill without a border.
        const bool isDefault = i == 0;
        // A held button looks pressed only while the pointer is over it. The answered one stays
        // pressed for as long as the alert is still shown.
        const bool down = (controls_.pressed() == i && pressedUnderPointer_) || answer_ == i;
        QColor fill = isDefault ? accent : paletteQColor(PaletteRole::raisedFill, scheme_);
        if (down) fill = scheme_.dark ? fill.lighter(130) : fill.darker(115);
        const QPainterPath shape = rounded(r, 6);
        p.fillPath(shape, fill);
        if (!isDefault) {
            p.setPen(QPen(paletteQColor(PaletteRole::separator, scheme_), 0.5));
            p.drawPath(shape);
        }
        if (focusRing_ && controls_.focused() == i) {
            QColor ring = accent;
            ring.setAlphaF(0.5f);
            p.setPen(QPen(ring, 3));
            // The ring's outline lies 2 outside the button, so its radius grows from 6 to 8 to
            // follow the corner. An 80 by 24 button gets an outline of 84 by 28.
            p.drawPath(rounded(r.adjusted(-2, -2, 2, 2), 8));
        }
        p.setFont(textFont(p.device(), alert_metrics::kButtonFont.size, alert_metrics::kButtonFont.weight));
        p.setPen(isDefault ? paletteQColor(PaletteRole::onAccent, scheme_) : label);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(b.title));
    }
}

void AlertWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || answer_) return;
    controls_.pressAt(layout_, alertPoint(event->position()));
    // A press beside the buttons leaves nothing pressed, and the moves and the release that follow
    // then have no button to act on.
    pressedUnderPointer_ = controls_.pressed().has_value();
    update();
}

void AlertWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!controls_.pressed()) return;
    // Compares with the button first pressed, so sliding onto another button does not count as
    // over. The early return below saves a repaint for each move that changes nothing.
    const bool over = AlertControls::buttonAt(layout_, alertPoint(event->position())) == controls_.pressed();
    if (over == pressedUnderPointer_) return;
    pressedUnderPointer_ = over;
    update();
}

void AlertWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // Runs even after an answer, so a press still held when a key answered is cleared; take()
    // ignores what comes of it.
    const std::optional<size_t> taken = controls_.releaseAt(layout_, alertPoint(event->position()));
    pressedUnderPointer_ = false;
    update();
    if (taken) take(*taken);
}

// Qt sends this in place of the second press of a quick pair. Without it the second click would
// have no press to go with its release.
void AlertWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// All keys pass here and are dropped once the alert is answered. Tab shows the ring from then on,
// and the announcement comes after the controls have moved the focus, since nodes() reads it from
// them.
void AlertWidget::keyed(AlertControls::Key key) {
    if (answer_) return;
    const std::optional<size_t> taken = controls_.key(key);
    if (key == AlertControls::Key::tab || key == AlertControls::Key::backtab) {
        focusRing_ = true;
        update();
        accessibility_->announceChanges();
    }
    if (taken) take(*taken);
}

bool AlertWidget::event(QEvent* event) {
    // Tab goes round the alert's own buttons, never on to the windows behind it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab can arrive as Backtab or as Tab with Shift held; both go backwards. The plain
        // Tab test has to come after this one, or it would catch the second form.
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            keyed(AlertControls::Key::backtab);
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            keyed(AlertControls::Key::tab);
            return true;
        }
    }
    // QWidget::event() turns Tab into a change of focus before keyPressEvent() sees it, which is
    // why Tab is taken above.
    return QWidget::event(event);
}

void AlertWidget::keyPressEvent(QKeyEvent* event) {
    // Accepting keeps Qt from passing the key on to the parent widget, including keys the alert
    // has no use for.
    event->accept();
    switch (event->key()) {
        case Qt::Key_Return: keyed(AlertControls::Key::returnKey); break;
        case Qt::Key_Enter: keyed(AlertControls::Key::enter); break;
        case Qt::Key_Escape: keyed(AlertControls::Key::escape); break;
        case Qt::Key_Space: keyed(AlertControls::Key::space); break;
        default: break;  // the alert keeps every key while it is up
    }
}

void AlertWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void AlertWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    accessibility_->windowTookKeyboard();
}

// Catches requests to move the focus that do not come as a Tab key press. Returning true tells Qt
// that the move was made, so the focus stays with the alert.
bool AlertWidget::focusNextPrevChild(bool next) {
    keyed(next ? AlertControls::Key::tab : AlertControls::Key::backtab);
    return true;
}

}  // namespace qv::qt
