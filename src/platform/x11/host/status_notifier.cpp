/*
 * Puts a tray icon and its menu on D-Bus as two virtual objects and announces them to the watcher
 * service. The export owns the look and the menu tree; the bus objects hold references to them and
 * answer reads from their current state. Icon clicks, chosen items and the menu's closing are
 * queued to run after the bus call, while opening requests run inside it, because their answer
 * depends on what the program does. Each new menu is compared with the last, so items keep their
 * ids and the host is told of either a new layout or changed properties.
 */
#include "platform/x11/host/status_notifier.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <utility>

#include "platform/x11/host/dbus_menu_types.h"
#include "platform/qt/status_icon.h"

namespace qv::qt {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// These property names are repeated in the list ItemObject's constructor passes on, which `GetAll`
// walks, and in its `property`, which supplies the values. A property added here needs both, with
// a value of the type declared here.
const char* const kItemIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconThemePath" type="s" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/>
<signal name="NewIcon"/>
<signal name="NewAttentionIcon"/>
<signal name="NewOverlayIcon"/>
<signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

// The argument types have to agree with what MenuObject reads and replies: `(ia{sv}av)` is a
// DBusMenuLayout, `a(ia{sv})` a DBusMenuItemPropertiesList and `a(isvu)` a DBusMenuEventList.
const char* const kMenuIntrospection = R"xml(<interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
<method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
<method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
<method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
<method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
<method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
<method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
<signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps" direction="out"/><arg type="a(ias)" name="removedProps" direction="out"/></signal>
<signal name="LayoutUpdated"><arg type="u" name="revision" direction="out"/><arg type="i" name="parent" direction="out"/></signal>
<signal name="ItemActivationRequested"><arg type="i" name="id" direction="out"/><arg type="u" name="timestamp" direction="out"/></signal>
</interface>
)xml";

// Turns each image into tightly packed rows, top to bottom, four bytes to a pixel. An image of 2
// by 1 pixels gives 8 bytes, and an opaque red pixel is written as FF FF 00 00. No images give an
// empty list.
DBusIconPixmaps pixmaps(const std::vector<QImage>& images) {
    DBusIconPixmaps out;
    for (const QImage& image : images) {
        // In this format each pixel is one QRgb, with its colour not multiplied by alpha; the cast
        // of the scan line below relies on that.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        DBusIconPixmap p;
        p.width = argb.width();
        p.height = argb.height();
        p.argb.reserve(p.width * p.height * 4);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                // Network byte order: alpha first.
                const QRgb v = line[x];
                p.argb.append(static_cast<char>(qAlpha(v)));
                p.argb.append(static_cast<char>(qRed(v)));
                p.argb.append(static_cast<char>(qGreen(v)));
                p.argb.append(static_cast<char>(qBlue(v)));
            }
        }
        out.push_back(p);
    }
    return out;
}

// A title as a label: an underscore marks the access key that follows it, so the title's own are doubled.
QString label(const std::string& title) {
    // "my_file" becomes "my__file", which a host shows with a single underscore.
    return QString::fromStdString(title).replace(QLatin1Char('_'), QStringLiteral("__"));
}

// The key equivalent as the host's list of key names, modifiers first.
DBusMenuShortcut shortcut(const MenuItem& item) {
    QStringList keys;
    const uint64_t m = item.keyEquivalentModifiers;
    if (m & eventflags::kControl) keys << QStringLiteral("Control");
    if (m & eventflags::kOption) keys << QStringLiteral("Alt");
    if (m & eventflags::kShift) keys << QStringLiteral("Shift");
    if (m & eventflags::kCommand) keys << QStringLiteral("Super");
    const QString key = QString::fromStdString(item.keyEquivalent);
    QString name = key.toUpper();
    // Only a key of one UTF-16 unit is looked up here; a longer text keeps its upper-case form.
    // Control and Shift with "s" give the list Control, Shift, S, while Alt with a carriage return
    // gives Alt, Return.
    if (key.size() == 1) {
        switch (key.at(0).unicode()) {
            case 0xF700: name = QStringLiteral("Up"); break;
            case 0xF701: name = QStringLiteral("Down"); break;
            case 0xF702: name = QStringLiteral("Left"); break;
            case 0xF703: name = QStringLiteral("Right"); break;
            case '\r': name = QStringLiteral("Return"); break;
            case '\t': name = QStringLiteral("Tab"); break;
            case 0x1B: name = QStringLiteral("Escape"); break;
            case 0x08:
            case 0x7F: name = QStringLiteral("BackSpace"); break;
            case ' ': name = QStringLiteral("space"); break;
            default: break;
        }
    }
    keys << name;
    // The type is a list of combinations, each a list of names; an item has just this one.
    return DBusMenuShortcut{keys};
}

// Every property an item has, with its value spelled out even where it is the default: a property that
// changes back to its default is then a change like any other.
QVariantMap itemProperties(const MenuItem& item) {
    QVariantMap p;
    // A separator carries nothing but its type, since title, state and submenu mean nothing for
    // it.
    if (item.separator) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    p.insert(QStringLiteral("type"), QStringLiteral("standard"));
    p.insert(QStringLiteral("label"), label(item.title));
    p.insert(QStringLiteral("visible"), true);
    // A header names the items under it and is never chosen.
    p.insert(QStringLiteral("enabled"), item.isHeader ? false : item.enabled);
    // The empty text is sent for an unchecked item too, so checking it changes values of
    // properties that are already there and leaves the layout alone.
    p.insert(QStringLiteral("toggle-type"), item.checked ? QStringLiteral("checkmark") : QString());
    p.insert(QStringLiteral("toggle-state"), item.checked ? 1 : 0);
    p.insert(QStringLiteral("children-display"), item.submenu.empty() ? QString() : QStringLiteral("submenu"));
    if (!item.keyEquivalent.empty()) p.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut(item)));
    return p;
}

// Narrows a property map to the names a host asked for. An empty list of names means all of them,
// and names the item does not have are passed over without an error.
QVariantMap only(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) return properties;
    QVariantMap out;
    for (const QString& name : names)
        if (auto it = properties.find(name); it != properties.end()) out.insert(name, *it);
    return out;
}

QString pathOf(const char* path) { return QString::fromLatin1(path); }

}  // namespace

// ---------------------------------------------------------------------------------------------- watcher

NotifierWatcherWatch::NotifierWatcherWatch(const QDBusConnection& bus, std::function<void()> changed) : bus_(bus) {
    // Without a bus there is nothing to watch: `present_` keeps its initial value and `changed` is
    // not called.
    if (!bus_.isConnected() || !bus_.interface()) return;
    const QString service = QString::fromLatin1(kService);
    watcher_ = std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    // An empty new owner means the service has left the bus. `changed` is called for owner changes
    // alone, not for the state asked for below, so whoever makes the watch has to read that first
    // state itself. The watcher is the sender and belongs to this object, so the handler goes with
    // it.
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                     [this, changed = std::move(changed)](const QString&, const QString&, const QString& owner) {
                         present_ = !owner.isEmpty();
                         changed();
                     });
    // Asked once the watch is set: a watcher that comes in between is heard of.
    present_ = bus_.interface()->isServiceRegistered(service).value();
}

NotifierWatcherWatch::~NotifierWatcherWatch() = default;

// ------------------------------------------------------------------------------------------------ item

namespace {

// The bus's objects hand their calls here. A call is answered before the program acts on it, and what may
// take the program a while, or change the item's place (a menu of its own, a chosen action), runs as the
// bus's calls are done: the bus holds its objects while a call is in hand, and a new place takes the item off
// the bus.
class BusObject : public QDBusVirtualObject {
public:
    // The text and the names are kept as plain pointers and must outlive the object; the
    // subclasses pass string literals.
    BusObject(const char* introspection, std::vector<const char*> properties)
        : introspection_(introspection), properties_(std::move(properties)) {}
    QString introspect(const QString&) const override { return QString::fromLatin1(introspection_); }

protected:
    // Answers a call of the properties' interface, all of them read-only; false for any other call.
    bool answeredProperties(const QDBusMessage& message, const QDBusConnection& connection) const {
        if (message.interface() != QLatin1String(kPropertiesInterface)) return false;
        // The interface named in the call's first argument is not compared, because each object
        // has the properties of one interface only.
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const char* name : properties_)
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            connection.send(message.createReply(QVariant::fromValue(all)));
        } else if (member == QLatin1String("Get") && args.size() == 2 && property(args[1].toString()).isValid()) {
            // `Get` is declared to return a variant, so the value is wrapped explicitly; in
            // `GetAll` the map's values are marshalled as variants already.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property(args[1].toString())))));
        } else {
            // An unknown name, a `Set` and a call with the wrong number of arguments all end here.
            // `value(1)` gives an empty variant where there is no second argument, so a short list
            // does no harm.
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, args.value(1).toString()));
        }
        return true;
    }
    // Returns an invalid variant for a name the object does not have; `Get` tells an unknown
    // property by that.
    virtual QVariant property(const QString& name) const = 0;
    // Runs `work` once the bus's calls in hand are done, unless the object is gone by then.
    void later(std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); }

private:
    const char* introspection_;
    std::vector<const char*> properties_;
};

// The item's object: its properties from the look it is given, and a click on the icon handed on.
class ItemObject final : public BusObject {
public:
    using Activated = std::function<void(MouseButton button, std::optional<QPoint> at)>;
    ItemObject(const NotifierItemLook& look, Activated activated)
        : BusObject(kItemIntrospection, {"Category", "Id", "Title", "Status", "WindowId", "IconThemePath", "IconName",
                                         "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                                         "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"}),
          look_(look), activated_(std::move(activated)) {}
    // Tries the properties first, then the item's own methods. D-Bus lets a call leave out its
    // interface, so an empty one is accepted; a call for a foreign interface returns false and is
    // left to the bus library.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (answeredProperties(message, connection)) return true;
        const QString member = message.member();
        if (message.interface() != QLatin1String(kItemInterface) && !message.interface().isEmpty()) return false;
        // Set only for calls the program acts on: Activate is a left click, ContextMenu a right
        // one. SecondaryActivate, Scroll and ProvideXdgActivationToken are acknowledged without
        // further effect, so hosts that send them get no error.
        std::optional<MouseButton> button;
        if (member == QLatin1String("Activate")) button = MouseButton::left;
        else if (member == QLatin1String("ContextMenu")) button = MouseButton::right;
        else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll") &&
                 member != QLatin1String("ProvideXdgActivationToken")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        // Answered before the click is handed on, so the host does not wait for whatever the
        // program does with it.
        if (message.isReplyRequired()) connection.send(message.createReply());
        if (button) {
            // A host that knows no place (a key pressed on its panel) gives the screen's corner.
            const QList<QVariant> args = message.arguments();
            // Stays empty for (0, 0), while (0, 24) is kept: one coordinate other than zero is
            // enough to count as a place.
            std::optional<QPoint> at;
            if (args.size() == 2 && (args[0].toInt() != 0 || args[1].toInt() != 0))
                at = QPoint(args[0].toInt(), args[1].toInt());
            // Callback, button and point are copied into the queued work, which runs after this
            // call's message is gone.
            later([activated = activated_, b = *button, at] { activated(b, at); });
        }
        return true;
    }

private:
    // Most values are fixed; the icon, its folder, the images and the tool tip are read from the
    // look at the time of the call. The integer, boolean and path values must keep the types
    // declared in the introspection text, since Qt marshals a variant by the type it holds.
    QVariant property(const QString& name) const override {
        if (name == QLatin1String("Category")) return QStringLiteral("ApplicationStatus");
        if (name == QLatin1String("Id")) return QStringLiteral("quorvane");
        if (name == QLatin1String("Title")) return QStringLiteral("Quorvane");
        if (name == QLatin1String("Status")) return QStringLiteral("Active");
        if (name == QLatin1String("WindowId")) return 0;
        if (name == QLatin1String("ItemIsMenu")) return false;
        if (name == QLatin1String("Menu"))
            return QVariant::fromValue(QDBusObjectPath(pathOf(NotifierItemExport::kMenuPath)));
        if (name == QLatin1String("IconPixmap")) return QVariant::fromValue(pixmaps(look_.images));
        if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap"))
            return QVariant::fromValue(DBusIconPixmaps{});
        // The program's text goes in the title field, and the description stays empty.
        if (name == QLatin1String("ToolTip"))
            return QVariant::fromValue(DBusToolTip{QString(), {}, look_.toolTip, QString()});
        // If the icon file could not be written, name and folder are both empty and the host has
        // the images of `IconPixmap` to draw from.
        if (name == QLatin1String("IconName")) return look_.iconName;
        if (name == QLatin1String("IconThemePath")) return look_.iconName.isEmpty() ? QString() : look_.iconFolder;
        if (name == QLatin1String("OverlayIconName") || name == QLatin1String("AttentionIconName") ||
            name == QLatin1String("AttentionMovieName"))
            return QString();
        return {};
    }

    // Refers to the export's own look, so the next read sees what `setIcon` or `setToolTip`
    // stored. The look must outlive this object.
    const NotifierItemLook& look_;
    Activated activated_;
};

// What the menu's object hands on of the host's requests.
struct MenuRequests {
    // The host is about to show the item of this id (0, or one it does not know: the menu), and waits for
    // the answer, so that the layout it reads next is the new one.
    std::function<void(int id)> opening;
    // Called while the host's event is being handled, unlike `closed` and `chosen`, which are
    // queued.
    std::function<void()> opened;
    // The host clicks an item, before the choice is looked up.
    std::function<void()> clicking;
    // Once the bus's calls in hand are done.
    std::function<void()> closed;
    // The item is a copy held by the queued call, so the reference is good only until the callback
    // returns.
    std::function<void(const MenuItem& item)> chosen;
};

// The menu's object: the tree it is given, as the host asks for it, and the host's requests handed on.
class MenuObject final : public BusObject {
public:
    MenuObject(const DBusMenuTree& tree, MenuRequests requests)
        : BusObject(kMenuIntrospection, {"Version", "TextDirection", "Status", "IconThemePath"}), tree_(tree),
          requests_(std::move(requests)) {}
    // Answers reads straight from the tree and passes requests on. Each method is matched together
    // with its argument count, so a known name with the wrong number of arguments falls through to
    // the UnknownMethod error at the end. The two AboutToShow calls run the program's callback
    // before they reply, because the reply says whether the layout changed.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (answeredProperties(message, connection)) return true;
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() != QLatin1String(kMenuInterface) && !message.interface().isEmpty()) return false;
        if (member == QLatin1String("GetLayout") && args.size() == 3) {
            const int parent = args[0].toInt();
            // `layout` dereferences the node without testing it, so an unknown id has to be
            // refused here.
            if (!tree_.node(parent)) {
                connection.send(
                    message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no item %1").arg(parent)));
                return true;
            }
            const DBusMenuLayout layout = this->layout(parent, args[1].toInt(), args[2].toStringList());
            connection.send(message.createReply({QVariant::fromValue(tree_.revision()), QVariant::fromValue(layout)}));
            return true;
        }
        if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
            // An array of integers comes off the bus as an unread QDBusArgument, which
            // `qdbus_cast` decodes; a list of strings arrives as a QStringList already.
            QList<int> ids = qdbus_cast<QList<int>>(args[0]);
            // No ids means every node, the root's id 0 included. Ids the tree does not have are
            // left out of the answer and raise no error.
            if (ids.isEmpty())
                for (const auto& [id, node] : tree_.nodes()) ids.push_back(id);
            DBusMenuItemPropertiesList out;
            for (int id : ids)
                if (const DBusMenuTree::Node* node = tree_.node(id))
                    out.push_back(DBusMenuItemProperties{id, only(node->properties, args[1].toStringList())});
            connection.send(message.createReply(QVariant::fromValue(out)));
            return true;
        }
        if (member == QLatin1String("GetProperty") && args.size() == 2) {
            const DBusMenuTree::Node* node = tree_.node(args[0].toInt());
            // An unknown item and an unknown property both give an invalid value here, and so the
            // same error.
            const QVariant value = node ? node->properties.value(args[1].toString()) : QVariant();
            if (!value.isValid()) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, args[1].toString()));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QLatin1String("AboutToShow") && args.size() == 1) {
            // The callback may hand over a new menu, and a changed layout raises the revision: 4
            // before and 5 after answers true. A change of properties alone leaves the revision as
            // it is and answers false; the host hears of it by signal.
            const unsigned before = tree_.revision();
            requests_.opening(args[0].toInt());
            connection.send(message.createReply(QVariant::fromValue(before != tree_.revision())));
            return true;
        }
        if (member == QLatin1String("AboutToShowGroup") && args.size() == 1) {
            const QList<int> ids = qdbus_cast<QList<int>>(args[0]);
            // Revision and unknown ids are both taken before the opening, which may replace the
            // tree.
            const unsigned before = tree_.revision();
            QList<int> errors, updates;
            for (int id : ids)
                if (!tree_.node(id)) errors.push_back(id);
            // One opening for the lot: the menu is built once.
            if (!ids.isEmpty()) requests_.opening(ids.contains(0) ? 0 : ids.front());
            // The revision covers the whole tree, so a new one marks each known id as needing an
            // update. For the ids 0, 5 and 99, with 99 unknown, the menu is opened as 0, the
            // updates are 0 and 5, and the errors hold 99.
            if (tree_.revision() != before)
                for (int id : ids)
                    if (!errors.contains(id)) updates.push_back(id);
            connection.send(message.createReply({QVariant::fromValue(updates), QVariant::fromValue(errors)}));
            return true;
        }
        if (member == QLatin1String("Event") && args.size() == 4) {
            // The reply goes out first, since a click may call back into the program before
            // `event` returns.
            if (message.isReplyRequired()) connection.send(message.createReply());
            event(args[0].toInt(), args[1].toString());
            return true;
        }
        if (member == QLatin1String("EventGroup") && args.size() == 1) {
            const auto events = qdbus_cast<DBusMenuEventList>(args[0]);
            QList<int> errors;
            for (const DBusMenuEvent& e : events)
                if (!tree_.node(e.id)) errors.push_back(e.id);
            // The ids are checked and the reply sent before any event runs, as a click among them
            // may replace the tree. Events with unknown ids are passed on as well; `event` looks
            // up the item of a click itself and drops one it cannot find.
            connection.send(message.createReply(QVariant::fromValue(errors)));
            for (const DBusMenuEvent& e : events) event(e.id, e.eventId);
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    QVariant property(const QString& name) const override {
        // The value has to be unsigned to match the declared type `u`; a plain 3 would be
        // marshalled as a signed integer.
        if (name == QLatin1String("Version")) return QVariant::fromValue(3u);
        if (name == QLatin1String("TextDirection"))
            return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                         : QStringLiteral("ltr");
        if (name == QLatin1String("Status")) return QStringLiteral("normal");
        if (name == QLatin1String("IconThemePath")) return QStringList();
        return {};
    }
    // Copies the item and its descendants down to `depth` levels: 0 gives the item alone, 1 adds
    // its direct children, and any negative depth gives the whole subtree. The same choice of
    // names applies at every level. The id must be in the tree; child ids come from the tree
    // itself, so they are.
    DBusMenuLayout layout(int id, int depth, const QStringList& names) const {
        const DBusMenuTree::Node& node = *tree_.node(id);
        DBusMenuLayout out{id, only(node.properties, names), {}};
        // An item cut off here still carries `children-display` if that was asked for, so a host
        // can tell that it has a submenu to fetch.
        if (depth == 0) return out;
        // A negative depth is passed on as -1 and not counted down, so it never reaches 0 and the
        // recursion ends at items without children.
        for (int child : node.children) out.children.push_back(layout(child, depth < 0 ? -1 : depth - 1, names));
        return out;
    }
    // Acts on three kinds of event and ignores others. Opened and closed count only for the root,
    // id 0, so submenus opening or closing inside the menu are not reported. A click may refresh
    // the menu first, and is then checked against the item as it stands.
    void event(int id, const QString& kind) {
        if (kind == QLatin1String("opened")) {
            if (id == 0) requests_.opened();
            return;
        }
        if (kind == QLatin1String("closed")) {
            if (id == 0) later(requests_.closed);
            return;
        }
        if (kind != QLatin1String("clicked")) return;
        requests_.clicking();
        // Looked up only after `clicking`, which may replace the whole tree; a node found earlier
        // would dangle.
        const DBusMenuTree::Node* node = tree_.node(id);
        // The root has a node but no item, so a click on id 0 ends here.
        if (!node || !node->item) return;
        const MenuItem& item = *node->item;
        // The host's view may be behind the program's, so a click on something that cannot be
        // chosen now is dropped, whatever the host displayed.
        if (item.separator || item.isHeader || !item.enabled || !item.submenu.empty() || !item.action) return;
        // The item as it is now: the menu may be handed anew before the choice runs.
        later([chosen = requests_.chosen, item] { chosen(item); });
    }

    const DBusMenuTree& tree_;
    MenuRequests requests_;
};

}  // namespace

// ------------------------------------------------------------------------------------------------ menu

DBusMenuTree::DBusMenuTree() {
    // The root exists from the start, so a host asking for id 0 before any menu is set gets an
    // empty menu and not an error.
    nodes_[0].properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
}

// The pointer is good only until the next `set`, which replaces the nodes; null for an unknown id.
const DBusMenuTree::Node* DBusMenuTree::node(int id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Walks the items depth first, filling `into` and giving each an id that survives from one menu to
// the next. An item is known by its key: the parent's key, its title and its order among equal
// titles there. Two items titled "Open" under one parent get the orders 0 and 1, so each finds its
// own id again next time. A renamed item has a new key, hence a new id, and so do the items in its
// submenu.
void DBusMenuTree::collect(const std::vector<MenuItem>& items, int parent, const std::string& parentKey,
                           const std::map<std::string, int>& before, std::map<int, Node>& into) {
    std::map<std::string, int> seen;  // equal titles under one parent are told apart by their order
    for (const MenuItem& item : items) {
        // Separators share one made-up title and are told apart by order alone. Its control
        // character keeps them from matching an item titled "-".
        const std::string title = item.separator ? std::string("\x1f-") : item.title;
        const std::string key = parentKey + '\x1e' + title + '\x1d' + std::to_string(seen[title]++);
        const auto known = before.find(key);
        // A key absent from the last menu takes a fresh number, even if an earlier menu had it.
        // `set` does not wind the counter back, so an id the host still remembers is not handed to
        // a different item.
        const int id = known != before.end() ? known->second : nextId_++;
        idOfKey_[key] = id;
        Node& node = into[id];
        // Points into the caller's items, which therefore must live as long as the nodes do.
        node.item = &item;
        node.properties = itemProperties(item);
        into[parent].children.push_back(id);
        collect(item.submenu, id, key, before, into);
    }
}

// Replaces the menu and reports how it differs from the last. A new id, or a changed list of
// children, counts as a layout change and raises the revision; otherwise the result lists the ids
// whose properties differ. Checking item 3 gives just id 3 under properties, while inserting an
// item sets `layout`. When `layout` is set the property list may still hold entries, so callers
// test `layout` first.
DBusMenuTree::Change DBusMenuTree::set(const Menu& menu) {
    // The tree keeps its own copy on the heap: the nodes' item pointers stay good when ownership
    // moves to `menu_`.
    auto model = std::make_unique<Menu>(menu);
    std::map<int, Node> nodes;
    // `collect` gives the root its children but no properties, so these are carried over from the
    // old root.
    nodes[0].properties = nodes_[0].properties;
    // Taking the old keys out leaves `idOfKey_` to be filled with this menu's keys only, so keys
    // of removed items do not pile up.
    const std::map<std::string, int> before = std::exchange(idOfKey_, {});
    collect(model->items, 0, std::string(), before, nodes);
    Change change;
    change.layout = nodes.size() != nodes_.size();
    for (const auto& [id, node] : nodes) {
        auto old = nodes_.find(id);
        if (old == nodes_.end() || old->second.children != node.children) {
            change.layout = true;
            continue;
        }
        if (old->second.properties != node.properties) change.properties.push_back(id);
    }
    // Menu and nodes are replaced together, as the nodes point into the menu they were built from.
    // Pointers to earlier nodes or items are stale from here on.
    menu_ = std::move(model);
    nodes_ = std::move(nodes);
    if (change.layout) ++revision_;
    return change;
}

// ---------------------------------------------------------------------------------------------- export

NotifierItemExport::NotifierItemExport(const QDBusConnection& bus) : bus_(bus) {
    // Comes before anything is exported, because Qt can marshal these structures only once they
    // are registered.
    registerDBusMenuTypes();
    if (!bus_.isConnected()) return;
    static std::atomic<int> made{0};
    // Process id and counter keep the names apart between processes and between exports of one
    // process: in process 4242 the first export's name ends in -4242-1 and the second's in
    // -4242-2.
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    // The public callbacks are looked at when they are called, so they may be set or replaced
    // after construction, and an empty one is skipped.
    itemObject_ = std::make_unique<ItemObject>(look_, [this](MouseButton button, std::optional<QPoint> at) {
        if (onActivate) onActivate(button, at);
    });
    MenuRequests requests;
    // `opening_` is true only while the program's callback runs. A `setMenu` made in that time
    // copies it to `shownByHost_`, which marks the menu as one the host asked for.
    requests.opening = [this](int id) {
        // The program only hands the menu over here: nothing that takes the item off the bus.
        opening_ = true;
        if (id == 0 || !tree_.node(id)) {
            if (onMenuOpening) onMenuOpening();
        } else if (onSubmenuOpening) {
            onSubmenuOpening();
        }
        opening_ = false;
    };
    // Captures a copy of `opening`, because `requests` is moved into the menu object below. If the
    // program hands over its menu in the callback, `shownByHost_` becomes true and the next click
    // does not ask again.
    requests.clicking = [this, opening = requests.opening] {
        // A host may click an item of the menu handed before it ever said it opens one (read ahead): the menu
        // is the program's as it is now, for the window in front now, not when it was read. Ids are kept.
        if (!shownByHost_) opening(0);
    };
    requests.opened = [this] {
        if (onMenuOpened) onMenuOpened();
    };
    requests.closed = [this] {
        if (onMenuClosed) onMenuClosed();
    };
    requests.chosen = [this](const MenuItem& item) {
        if (onChosen) onChosen(item);
    };
    menuObject_ = std::make_unique<MenuObject>(tree_, std::move(requests));
    // The objects go on the bus before the service name, so whoever finds the name finds them in
    // place. The first failure stops the chain and leaves `registered_` false, which turns
    // `announce` and `emitSignal` into no-ops.
    registered_ = bus_.registerVirtualObject(pathOf(kItemPath), itemObject_.get()) &&
                  bus_.registerVirtualObject(pathOf(kMenuPath), menuObject_.get()) && bus_.registerService(service_);
    if (registered_) announce();
}

// The name goes first, so hosts see the item leave before its objects do. The bus does not own the
// virtual objects, which are still alive here and are destroyed with the members afterwards.
NotifierItemExport::~NotifierItemExport() {
    if (!bus_.isConnected()) return;
    bus_.unregisterService(service_);
    bus_.unregisterObject(pathOf(kMenuPath));
    bus_.unregisterObject(pathOf(kItemPath));
}

// Tells the watcher the item's service name, and does nothing if the export failed. The call is
// sent without waiting for an answer, so a missing watcher goes unnoticed here. The watcher's
// interface has the same name as its service, hence `kService` in both places.
void NotifierItemExport::announce() {
    if (!registered_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(NotifierWatcherWatch::kService), QStringLiteral("/StatusNotifierWatcher"),
        QString::fromLatin1(NotifierWatcherWatch::kService), QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    bus_.send(call);
}

// Offers the icon in two forms: the images, served as pixmaps, and the drawing, written to a
// folder the host can search by name. The look is complete before the signal goes out, since the
// host answers it by reading the properties again.
void NotifierItemExport::setIcon(const QString& name, const QByteArray& svg, const std::vector<QImage>& images) {
    look_.images = images;
    // One folder is made on first use and serves every later icon. QTemporaryDir fills in the X's
    // to make its name unique and removes it, with its files, when the export is destroyed.
    if (!iconFolder_) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        iconFolder_ = runtime.isEmpty()
                          ? std::make_unique<QTemporaryDir>()
                          : std::make_unique<QTemporaryDir>(runtime + QStringLiteral("/quorvane-icons-XXXXXX"));
    }
    // Both where a host looks for a file of that name in the folder and where it looks in a theme there.
    bool written = iconFolder_->isValid();
    for (const QString& dir : {QString(), QStringLiteral("/hicolor/scalable/apps")}) {
        if (!written) break;
        const QString folder = iconFolder_->path() + dir;
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
        // A file already there under this name is kept as it is, so a different drawing must come
        // with a different name. A short write counts as a failure.
        written = QDir().mkpath(folder) &&
                  (file.exists() || (file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size()));
    }
    // All or nothing: if either place could not be written, name and folder are cleared and the
    // images alone describe the icon.
    look_.iconName = written ? name : QString();
    look_.iconFolder = written ? iconFolder_->path() : QString();
    emitSignal(kItemPath, kItemInterface, "NewIcon", {});
}

void NotifierItemExport::setToolTip(const QString& text) {
    // An unchanged text sends no signal, so hosts are not made to read it again for nothing.
    if (text == look_.toolTip) return;
    look_.toolTip = text;
    emitSignal(kItemPath, kItemInterface, "NewToolTip", {});
}

// Takes over the menu and sends at most one signal: a layout update if the structure changed, a
// property update if only values did, and nothing if the menu is the same to the host. A changed
// action alone sends nothing, yet later clicks use it.
void NotifierItemExport::setMenu(const Menu& menu) {
    // False for a menu set outside an opening request, so the next click first asks the program
    // for its current menu.
    shownByHost_ = opening_;
    const DBusMenuTree::Change change = tree_.set(menu);
    if (change.layout) {
        // The parent is given as 0, which tells the host to read the layout again from the root.
        emitSignal(kMenuPath, kMenuInterface, "LayoutUpdated",
                   {QVariant::fromValue(tree_.revision()), QVariant::fromValue(0)});
    } else if (!change.properties.empty()) {
        // Each changed item goes out with its full set of properties, not just those that differ.
        // The ids come from the tree just set, so `node` finds them all.
        DBusMenuItemPropertiesList changed;
        for (const int id : change.properties)
            changed.push_back(DBusMenuItemProperties{id, tree_.node(id)->properties});
        // The signal is declared with two arguments, so the second list is passed even though it
        // is empty.
        emitSignal(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
                   {QVariant::fromValue(changed), QVariant::fromValue(DBusMenuItemRemovedPropertiesList{})});
    }
}

// Without a successful registration the signal is dropped, while the state its callers stored
// stays in place. The arguments must come in the order and types the introspection text declares
// for the signal.
void NotifierItemExport::emitSignal(const char* path, const char* interface, const char* name,
                                    const QList<QVariant>& arguments) {
    if (!registered_) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(pathOf(path), QString::fromLatin1(interface), QString::fromLatin1(name));
    signal.setArguments(arguments);
    bus_.send(signal);
}

}  // namespace qv::qt
