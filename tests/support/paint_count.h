#pragma once
// Counts the repaints of a widget it is installed on as an event filter, and gathers where they painted.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace qv::test {

class PaintCount final : public QObject {
public:
    int paints = 0;
    QRegion region;  // the widget's coordinates

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

}  // namespace qv::test
