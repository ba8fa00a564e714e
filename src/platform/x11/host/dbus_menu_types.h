#pragma once
// The D-Bus shapes a StatusNotifierItem and its DBusMenu travel in: icon images, the tool tip, a menu's
// layout with its items' properties, and the events a host sends. Registered with the bus's type system by
// `registerDBusMenuTypes` before first use.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <tuple>

namespace qv::qt {

// An icon image: ARGB32 in network byte order, `(iiay)`.
struct DBusIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
    auto fields() { return std::tie(width, height, argb); }
    auto fields() const { return std::tie(width, height, argb); }
};
using DBusIconPixmaps = QList<DBusIconPixmap>;

// `(sa(iiay)ss)`: an icon's name, its images, a title and a description.
struct DBusToolTip {
    QString iconName;
    DBusIconPixmaps images;
    QString title;
    QString description;
    auto fields() { return std::tie(iconName, images, title, description); }
    auto fields() const { return std::tie(iconName, images, title, description); }
};

// A menu item with its properties and, to the depth asked for, its children: `(ia{sv}av)`, each child a
// variant holding another of these.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// `(ia{sv})`: one item's properties.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
    auto fields() { return std::tie(id, properties); }
    auto fields() const { return std::tie(id, properties); }
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// `(ias)`: properties an item no longer has.
struct DBusMenuItemRemovedProperties {
    int id = 0;
    QStringList names;
    auto fields() { return std::tie(id, names); }
    auto fields() const { return std::tie(id, names); }
};
using DBusMenuItemRemovedPropertiesList = QList<DBusMenuItemRemovedProperties>;

// `(isvu)`: an event a host reports on an item.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
    auto fields() { return std::tie(id, eventId, data, timestamp); }
    auto fields() const { return std::tie(id, eventId, data, timestamp); }
};
using DBusMenuEventList = QList<DBusMenuEvent>;

using DBusMenuShortcut = QList<QStringList>;

// A structure of plain fields travels as its fields in order.
template <typename T>
concept DBusFields = requires(T v) {
    v.fields();
};

template <DBusFields T>
QDBusArgument& operator<<(QDBusArgument& arg, const T& v) {
    arg.beginStructure();
    std::apply([&arg](const auto&... field) { ((arg << field), ...); }, v.fields());
    arg.endStructure();
    return arg;
}

template <DBusFields T>
const QDBusArgument& operator>>(const QDBusArgument& arg, T& v) {
    arg.beginStructure();
    std::apply([&arg](auto&... field) { ((arg >> field), ...); }, v.fields());
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& v);

// Once per process; any number of calls.
void registerDBusMenuTypes();

}  // namespace qv::qt

Q_DECLARE_METATYPE(qv::qt::DBusIconPixmap)
Q_DECLARE_METATYPE(qv::qt::DBusToolTip)
Q_DECLARE_METATYPE(qv::qt::DBusMenuLayout)
Q_DECLARE_METATYPE(qv::qt::DBusMenuItemProperties)
Q_DECLARE_METATYPE(qv::qt::DBusMenuItemRemovedProperties)
Q_DECLARE_METATYPE(qv::qt::DBusMenuEvent)
