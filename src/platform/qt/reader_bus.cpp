#include "platform/qt/reader_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace qv::qt {

namespace {

// The names the bridge uses: its connection to the accessibility bus, where its objects live, and the
// interface of the events it sends (at-spi2's constants).
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kApplicationPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");

// An AT-SPI object reference: the bus name of the program's connection and an object's path.
QVariant objectReference(const QDBusConnection& bus, const QString& path) {
    QDBusArgument reference;
    reference.beginStructure();
    reference << bus.baseService() << QDBusObjectPath(path);
    reference.endStructure();
    return QVariant::fromValue(reference);
}

}  // namespace

QString readerBusPath(QAccessibleInterface* element) {
    return kObjectPrefix + QString::number(QAccessible::uniqueId(element));
}

void tellExpandedOnReaderBus(QAccessibleInterface* element, bool expanded) {
    if (!element) return;
    // The bridge's own connection, found by the name it gave it; not connected until a reader turned it on.
    const QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected()) return;
    const QString path = readerBusPath(element);
    // As the bridge sends a state change: the state's name, whether it is set now, nothing, the object
    // itself as the event's data, and the application that sends it.
    QDBusMessage event = QDBusMessage::createSignal(path, kObjectEvents, QStringLiteral("StateChanged"));
    event << QStringLiteral("expanded") << (expanded ? 1 : 0) << 0
          << QVariant::fromValue(QDBusVariant(objectReference(bus, path))) << objectReference(bus, kApplicationPath);
    bus.send(event);
}

}  // namespace qv::qt
