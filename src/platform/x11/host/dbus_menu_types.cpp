/*
 * Streams the recursive menu layout to and from D-Bus and registers the menu and icon types with
 * Qt's D-Bus type system. The layout has operators of its own because each child travels inside a
 * variant, which the header's field-by-field templates do not do.
 */
#include "platform/x11/host/dbus_menu_types.h"

#include <QDBusMetaType>

namespace qv::qt {

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& v) {
    arg.beginStructure();
    arg << v.id << v.properties;
    // The element type is named up front, so an item without children still writes a correctly
    // typed empty array.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : v.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& v) {
    arg.beginStructure();
    arg >> v.id >> v.properties;
    // Reading into a layout that was used before must not append to its old children.
    v.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // Off the bus, the variant holds the child's structure unread.
        DBusMenuLayout layout;
        qvariant_cast<QDBusArgument>(child.variant()) >> layout;
        v.children.push_back(layout);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

void registerDBusMenuTypes() {
    // The static's initializer runs once, even if several threads make the first call together.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusIconPixmap>();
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
