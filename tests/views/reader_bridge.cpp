// An accessibility bridge of the test program's own, loaded by the toolkit as it loads a platform's: every
// accessibility event of the program reaches it, whether or not a platform's accessibility is on, and it
// hands them to the reader log of the test that listens.

#include <QAccessibleBridge>
#include <QtPlugin>

#include "reader_log.h"

namespace {

class ReaderBridge final : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override { qv::test::ReaderLog::heard(event); }
};

}  // namespace

class ReaderBridgePlugin final : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "reader_bridge.json")

public:
    // The toolkit keeps the bridges it loads to the end and never deletes them: one that lives as long.
    QAccessibleBridge* create(const QString&) override {
        static ReaderBridge bridge;
        return &bridge;
    }
};

Q_IMPORT_PLUGIN(ReaderBridgePlugin)

#include "reader_bridge.moc"
