#pragma once
// The status item as a StatusNotifierItem on a bus, for the trays that speak D-Bus (XFCE's, MATE's and
// KDE's panels), with its menu as a DBusMenu. The host shows that menu itself on a right click and asks for
// it part by part as it opens it; the item hands it the program's menu as it is when asked, keeping the ids
// of the items that stay, so a host with the menu open follows what changed.

#include <QDBusConnection>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels.h"

class QDBusServiceWatcher;
class QDBusVirtualObject;
class QTemporaryDir;

namespace qv::qt {

// Whether a StatusNotifierWatcher (the host's register of items) is on the bus, as last heard, and when
// that changes: a host that comes, or goes with its panel.
class NotifierWatcherWatch {
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";

    NotifierWatcherWatch(const QDBusConnection& bus, std::function<void()> changed);
    ~NotifierWatcherWatch();
    NotifierWatcherWatch(const NotifierWatcherWatch&) = delete;
    NotifierWatcherWatch& operator=(const NotifierWatcherWatch&) = delete;

    bool present() const { return present_; }
    const QDBusConnection& bus() const { return bus_; }

private:
    QDBusConnection bus_;
    bool present_ = false;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

// The menu as a host reads it: each item under an id that stays for as long as the item does (the same
// title at the same place), with its properties, and a revision that counts the changes of the layout. Ids
// of items that went are never handed out again: a host may still click one.
class DBusMenuTree {
public:
    struct Node {
        QVariantMap properties;
        std::vector<int> children;
        const MenuItem* item = nullptr;  // none for the root
    };
    // What handing a menu changed: the layout (the revision counted on), else the properties of these items.
    struct Change {
        bool layout = false;
        std::vector<int> properties;
    };

    DBusMenuTree();
    Change set(const Menu& menu);
    // By id; 0 is the root.
    const std::map<int, Node>& nodes() const { return nodes_; }
    const Node* node(int id) const;
    unsigned revision() const { return revision_; }

private:
    // Walks the menu's items under `parent`, giving each its id.
    void collect(const std::vector<MenuItem>& items, int parent, const std::string& parentKey,
                 const std::map<std::string, int>& before, std::map<int, Node>& into);

    std::unique_ptr<Menu> menu_;
    std::map<int, Node> nodes_;
    std::map<std::string, int> idOfKey_;  // an item's place and title → its id, for as long as the item lives
    int nextId_ = 1;
    unsigned revision_ = 0;
};

// What the item shows a host: its images, named and in pixels, and its tool tip.
struct NotifierItemLook {
    QString iconName;    // empty: none
    QString iconFolder;  // where the named image is
    std::vector<QImage> images;
    QString toolTip;
};

// The item on the bus, under a name of its own, announced to the watcher. Gone from the bus with it.
class NotifierItemExport {
public:
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";

    explicit NotifierItemExport(const QDBusConnection& bus);
    ~NotifierItemExport();
    NotifierItemExport(const NotifierItemExport&) = delete;
    NotifierItemExport& operator=(const NotifierItemExport&) = delete;

    // Whether the bus took the item's name and objects.
    bool registered() const { return registered_; }
    // Tells the watcher of the item (again: a watcher that came since knows nothing of it).
    void announce();

    // The icon: by a symbolic name (`name` ends "-symbolic"), in a folder of the item's own that the host is
    // told of, which a host that knows names draws in its own foreground; and in several sizes of pixels,
    // for a host that finds no name. A name stands for one image: another image comes with another name.
    void setIcon(const QString& name, const QByteArray& svg, const std::vector<QImage>& images);
    void setToolTip(const QString& text);
    // The menu the host shows from now on. Items that stay keep their ids: the host hears which items'
    // properties changed, or that the layout did.
    void setMenu(const Menu& menu);

    // The host's requests. A click on the icon, with the button it stands for (a host that shows no menu
    // of its own asks for the item's with the right one), and the place on the screen the host gives for it
    // (device pixels; none where it gives none).
    std::function<void(MouseButton button, std::optional<QPoint> at)> onActivate;
    // The host is about to show the menu, or one of its submenus; it says it showed the menu; it closed it.
    std::function<void()> onMenuOpening;
    std::function<void()> onSubmenuOpening;
    std::function<void()> onMenuOpened;
    std::function<void()> onMenuClosed;
    // An item was clicked in the host's menu: one that can be chosen (enabled, with an action).
    std::function<void(const MenuItem& item)> onChosen;

private:
    void emitSignal(const char* path, const char* interface, const char* name, const QList<QVariant>& arguments);

    QDBusConnection bus_;
    QString service_;
    bool registered_ = false;
    NotifierItemLook look_;
    DBusMenuTree tree_;
    bool opening_ = false;      // the host said it opens the menu, and the program hands it over
    bool shownByHost_ = false;  // the menu was handed as the host opened it, not read ahead
    std::unique_ptr<QTemporaryDir> iconFolder_;
    // The bus's objects read the look and the tree, and hand the host's requests to the callbacks above.
    std::unique_ptr<QDBusVirtualObject> itemObject_;
    std::unique_ptr<QDBusVirtualObject> menuObject_;
};

}  // namespace qv::qt
