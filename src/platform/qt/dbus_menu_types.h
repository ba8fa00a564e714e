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

namespace qv::qt {

// An icon image: ARGB32 in network byte order, `(iiay)`.
struct DBusIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using DBusIconPixmaps = QList<DBusIconPixmap>;

// `(sa(iiay)ss)`: an icon's name, its images, a title and a description.
struct DBusToolTip {
    QString iconName;
    DBusIconPixmaps images;
    QString title;
    QString description;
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
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// `(ias)`: properties an item no longer has.
struct DBusMenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
using DBusMenuItemRemovedPropertiesList = QList<DBusMenuItemRemovedProperties>;

// `(isvu)`: an event a host reports on an item.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

using DBusMenuShortcut = QList<QStringList>;

QDBusArgument& operator<<(QDBusArgument& arg, const DBusIconPixmap& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusIconPixmap& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusToolTip& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusToolTip& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemRemovedProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemRemovedProperties& v);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& v);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& v);

// Once per process; any number of calls.
void registerDBusMenuTypes();

}  // namespace qv::qt

Q_DECLARE_METATYPE(qv::qt::DBusIconPixmap)
Q_DECLARE_METATYPE(qv::qt::DBusToolTip)
Q_DECLARE_METATYPE(qv::qt::DBusMenuLayout)
Q_DECLARE_METATYPE(qv::qt::DBusMenuItemProperties)
Q_DECLARE_METATYPE(qv::qt::DBusMenuItemRemovedProperties)
Q_DECLARE_METATYPE(qv::qt::DBusMenuEvent)
