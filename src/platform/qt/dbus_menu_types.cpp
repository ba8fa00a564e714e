/*
 * Writes and reads the menu and icon structures as D-Bus arguments, so that Qt can carry them in
 * calls, replies and variants. Each type has a pair of operators that open a structure, stream the
 * fields in one fixed order and close it; the two sides of a pair must agree on that order. A
 * menu's layout is the exception to plain field streaming, as it nests copies of itself inside
 * variants. The operators come into play through Qt's meta types once the registration at the end
 * has run.
 */
#include "platform/qt/dbus_menu_types.h"

#include <QDBusMetaType>

namespace qv::qt {

// D-Bus carries no field names, only types in sequence, so the order here is the wire format
// `(iiay)`: swapping width and height would still be accepted by a reader and give a wrong image.
QDBusArgument& operator<<(QDBusArgument& arg, const DBusIconPixmap& v) {
    arg.beginStructure();
    arg << v.width << v.height << v.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusIconPixmap& v) {
    arg.beginStructure();
    arg >> v.width >> v.height >> v.argb;
    arg.endStructure();
    return arg;
}

// The images go out as a nested array through QList's own streaming, which calls the pixmap
// operator for each one.
QDBusArgument& operator<<(QDBusArgument& arg, const DBusToolTip& v) {
    arg.beginStructure();
    arg << v.iconName << v.images << v.title << v.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusToolTip& v) {
    arg.beginStructure();
    arg >> v.iconName >> v.images >> v.title >> v.description;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& v) {
    arg.beginStructure();
    arg << v.id << v.properties;
    // The element type is given up front because a D-Bus array states it even when empty: an item
    // without children still writes an `av` of no elements.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    // Wrapping each child in a variant keeps the signature finite, as D-Bus has no recursive
    // types. Writing the variant comes back to this operator for the child, so a root with two
    // leaves gives an array of two variants, each holding an id, properties and an empty array.
    for (const DBusMenuLayout& child : v.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& v) {
    arg.beginStructure();
    arg >> v.id >> v.properties;
    // Reading appends, so children left in a reused value would otherwise stay in front of the new
    // ones.
    v.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        DBusMenuLayout layout;
        // A variant read off the bus holds its structure unread; one built here holds the value itself.
        const QVariant value = child.variant();
        // The unread form goes through this operator again, which descends one level for each
        // generation of children.
        if (value.metaType() == QMetaType::fromType<DBusMenuLayout>()) layout = value.value<DBusMenuLayout>();
        else qvariant_cast<QDBusArgument>(value) >> layout;
        v.children.push_back(layout);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& v) {
    arg.beginStructure();
    arg << v.id << v.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& v) {
    arg.beginStructure();
    arg >> v.id >> v.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemRemovedProperties& v) {
    arg.beginStructure();
    arg << v.id << v.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemRemovedProperties& v) {
    arg.beginStructure();
    arg >> v.id >> v.names;
    arg.endStructure();
    return arg;
}

// The data stays a variant inside the structure, so its type may differ from event to event.
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& v) {
    arg.beginStructure();
    arg << v.id << v.eventId << v.data << v.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& v) {
    arg.beginStructure();
    arg >> v.id >> v.eventId >> v.data >> v.timestamp;
    arg.endStructure();
    return arg;
}

void registerDBusMenuTypes() {
    // The static's initialiser runs on the first call alone, and later calls find it done.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusIconPixmap>();
        // Lists are types of their own to Qt and are registered besides their elements, though
        // they need no operators here.
        qDBusRegisterMetaType<DBusIconPixmaps>();
        qDBusRegisterMetaType<DBusToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemRemovedProperties>();
        qDBusRegisterMetaType<DBusMenuItemRemovedPropertiesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<DBusMenuShortcut>();
        return true;
    }();
    (void)registered;
}

}  // namespace qv::qt
