#pragma once
// Counts the repaints of a widget it is installed on as an event filter.

#include <QEvent>
#include <QObject>

namespace qv::test {

class PaintCount final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace qv::test
