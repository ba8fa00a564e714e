// The status item before a tray that speaks D-Bus (a StatusNotifierItem host, as XFCE's and MATE's panels
// run), on a bus of the test's own: a stand-in for the panel keeps the register of items and calls on the
// item as hosts do (the item's properties, the menu's layout, AboutToShow, events). The host's menu is the
// program's at every level, follows the program while open, opens the settings from where the icon was, and
// the item leaves for its own window when the host goes and comes back when one comes.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QImageReader>
#include <QObject>
#include <QSystemTrayIcon>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/host/dbus_menu_types.h"
#include "platform/x11/host/top_level_status_item.h"
#include "x11/x11_bus.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_toolkit_suite.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

namespace qv::x11test {

// The signals a host hears from the item's menu.
class HeardSignals final : public QObject {
    Q_OBJECT
public:
    std::vector<QDBusMessage> heard;
    size_t count(const char* name) const {
        return std::count_if(heard.begin(), heard.end(),
                             [&](const QDBusMessage& m) { return m.member() == QLatin1String(name); });
    }
public Q_SLOTS:
    void hear(const QDBusMessage& message) { heard.push_back(message); }
};

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel's side: the watcher that items announce themselves to.
class StandInWatcher final : public QDBusVirtualObject {
public:
    explicit StandInWatcher(const QDBusConnection& bus) : bus_(bus) {}
    ~StandInWatcher() override { stop(); }
    bool start() {
        running_ = bus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this) &&
                   bus_.registerService(kWatcher);
        return running_;
    }
    // The panel goes: its name leaves the bus.
    void stop() {
        if (!running_) return;
        running_ = false;
        bus_.unregisterService(kWatcher);
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("RegisterStatusNotifierItem")) return false;
        items.push_back(message.arguments().value(0).toString());
        connection.send(message.createReply());
        return true;
    }
    // The services of the items announced, in order.
    std::vector<QString> items;

private:
    QDBusConnection bus_;
    bool running_ = false;
};

// The program's side at the status item: it builds its menu on a right click and hands it over, and hands it
// again when asked; its items record what they did.
struct Program {
    bool on = true;
    bool windowInFront = true;
    std::vector<std::string> favorites{"2 Columns", "3 Columns"};
    std::vector<std::string> ran;
    int builds = 0;
    std::vector<int> ranFromBuild;  // for each choice that ran, the build of the menu it was in
    std::optional<Rect> settingsOpenedFrom;
    std::vector<Rect> leftClicksAt;
    int closed = 0;

    Menu build(qt::TopLevelStatusItem& item) {
        const int build = ++builds;
        const auto entry = [this, build](const std::string& title, bool enabled = true) {
            MenuItem m;
            m.title = title;
            m.enabled = enabled;
            m.action = [this, title, build] {
                ran.push_back(title);
                ranFromBuild.push_back(build);
            };
            return m;
        };
        Menu menu;
        MenuItem toggle = entry("Enable");
        toggle.checked = on;
        menu.items.push_back(toggle);
        menu.items.push_back(MenuItem::separatorItem());
        MenuItem actions;
        actions.title = "Window Actions";
        actions.enabled = on && windowInFront;
        for (const char* title : {"Center Window", "Almost Maximize"})
            actions.submenu.push_back(entry(title, actions.enabled));
        actions.submenu.push_back(MenuItem::separatorItem());
        actions.submenu.push_back(entry("Move to Next Display", false));
        menu.items.push_back(actions);
        MenuItem layouts;
        layouts.title = "Favorites";
        layouts.enabled = on;
        for (const std::string& f : favorites) layouts.submenu.push_back(entry(f));
        menu.items.push_back(layouts);
        menu.items.push_back(MenuItem::separatorItem());
        MenuItem settings = entry("Settings\u2026");
        settings.action = [this, &item] { settingsOpenedFrom = item.buttonScreenFrame(); };
        menu.items.push_back(settings);
        menu.items.push_back(entry("Quit_Now"));
        return menu;
    }
    void wire(qt::TopLevelStatusItem& item) {
        item.onClick = [this, &item](MouseButton button, uint64_t) {
            if (button == MouseButton::right) item.popUpMenu(build(item));
            else leftClicksAt.push_back(item.buttonScreenFrame());
        };
        item.onMenuNeedsUpdate = [this, &item] { item.popUpMenu(build(item)); };
        item.onMenuClosed = [this] { ++closed; };
    }
};

// The label path of an item to its id in a layout; 0 when there is none.
int idOf(const qt::DBusMenuLayout& layout, const std::vector<QString>& path) {
    const qt::DBusMenuLayout* level = &layout;
    for (const QString& label : path) {
        auto it = std::find_if(level->children.begin(), level->children.end(), [&](const qt::DBusMenuLayout& c) {
            return c.properties.value(QStringLiteral("label")).toString() == label;
        });
        if (it == level->children.end()) return 0;
        level = &*it;
    }
    return level->id;
}

std::vector<std::string> labels(const qt::DBusMenuLayout& layout) {
    std::vector<std::string> out;
    for (const qt::DBusMenuLayout& c : layout.children)
        out.push_back(c.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                          ? "-"
                          : c.properties.value(QStringLiteral("label")).toString().toStdString());
    return out;
}

const qt::DBusMenuLayout* find(const qt::DBusMenuLayout& layout, int id) {
    if (layout.id == id) return &layout;
    for (const qt::DBusMenuLayout& c : layout.children)
        if (const auto* found = find(c, id)) return found;
    return nullptr;
}

class X11StatusNotifierTest : public ToolkitSuite {
protected:
    void SetUp() override {
        ToolkitSuite::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        bus_ = std::make_unique<PrivateBus>(error);
        ASSERT_EQ(error, "");
        qt::registerDBusMenuTypes();
        hostBus_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("panel")));
        itemBus_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("program")));
        ASSERT_TRUE(hostBus_->isConnected() && itemBus_->isConnected());
        watcher_ = std::make_unique<StandInWatcher>(*hostBus_);
    }
    void TearDown() override {
        bar_.reset();
        watcher_.reset();
        hostBus_.reset();
        itemBus_.reset();
        bus_.reset();
        ToolkitSuite::TearDown();
    }

    // The program's status item, on the test's bus.
    qt::TopLevelStatusItem& makeItem() {
        bar_ = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       itemBus_.get(), services_.ownWindows);
        auto& item = static_cast<qt::TopLevelStatusItem&>(bar_->makeStatusItem());
        program_.wire(item);
        return item;
    }
    // The panel's tray with the item announced to it: its service.
    QString startHostAndItem(qt::TopLevelStatusItem*& item) {
        if (!watcher_->start()) return {};
        item = &makeItem();
        if (!runUntil([&] { return watcher_->items.size() == 1; })) return {};
        return watcher_->items.back();
    }

    // A call from the panel's side, answered.
    QDBusMessage ask(const QString& service, const QString& path, const QString& interface, const QString& method,
                     const QList<QVariant>& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = hostBus_->asyncCall(call);
        if (!runUntil([&] { return pending.isFinished(); })) return {};
        return pending.reply();
    }
    QDBusMessage askMenu(const QString& service, const QString& method, const QList<QVariant>& arguments) {
        return ask(service, QStringLiteral("/MenuBar"), kMenuInterface, method, arguments);
    }
    QVariant itemProperty(const QString& service, const char* name) {
        const QDBusMessage reply =
            ask(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), {kItemInterface, QString::fromLatin1(name)});
        return reply.arguments().isEmpty() ? QVariant() : qvariant_cast<QDBusVariant>(reply.arguments()[0]).variant();
    }
    qt::DBusMenuLayout layout(const QString& service, int parent = 0, int depth = -1) {
        const QDBusMessage reply = askMenu(service, QStringLiteral("GetLayout"), {parent, depth, QStringList()});
        qt::DBusMenuLayout out;
        if (reply.arguments().size() == 2) out = qdbus_cast<qt::DBusMenuLayout>(reply.arguments()[1]);
        return out;
    }
    bool aboutToShow(const QString& service, int id) {
        const QDBusMessage reply = askMenu(service, QStringLiteral("AboutToShow"), {id});
        return !reply.arguments().isEmpty() && reply.arguments()[0].toBool();
    }
    void event(const QString& service, int id, const char* kind) {
        askMenu(service, QStringLiteral("Event"),
                {id, QString::fromLatin1(kind), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QDBusConnection> hostBus_, itemBus_;
    std::unique_ptr<StandInWatcher> watcher_;
    std::unique_ptr<qt::TopLevelStatusBar> bar_;
    Program program_;
};

TEST_F(X11StatusNotifierTest, TheHostsMenuIsTheProgramsAtEveryLevelAndEachItemDoesWhatItDoesThere) {
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    EXPECT_EQ(item->place(), qt::TopLevelStatusItem::Place::notifierHost);
    EXPECT_EQ(item->ownWindow(), nullptr);
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(itemProperty(service, "Menu")).path(), QStringLiteral("/MenuBar"));
    EXPECT_FALSE(itemProperty(service, "ItemIsMenu").toBool()) << "a left click is the item's, not the menu's";
    EXPECT_FALSE(qdbus_cast<qt::DBusIconPixmaps>(itemProperty(service, "IconPixmap")).isEmpty());

    // The host opens the menu on a right click on its icon.
    aboutToShow(service, 0);
    EXPECT_TRUE(item->isMenuOpen());
    const qt::DBusMenuLayout menu = layout(service);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Enable", "-", "Window Actions", "Favorites", "-",
                                                      "Settings\u2026", "Quit__Now"}));
    const int actions = idOf(menu, {QStringLiteral("Window Actions")});
    ASSERT_NE(find(menu, actions), nullptr);
    EXPECT_EQ(labels(*find(menu, actions)),
              (std::vector<std::string>{"Center Window", "Almost Maximize", "-", "Move to Next Display"}));
    EXPECT_EQ(find(menu, actions)->properties.value(QStringLiteral("children-display")).toString(),
              QStringLiteral("submenu"));
    const auto property = [&](std::vector<QString> path, const char* name) {
        const qt::DBusMenuLayout* found = find(menu, idOf(menu, path));
        return found ? found->properties.value(QString::fromLatin1(name)) : QVariant();
    };
    EXPECT_EQ(property({QStringLiteral("Enable")}, "toggle-type").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(property({QStringLiteral("Enable")}, "toggle-state").toInt(), 1);
    EXPECT_TRUE(property({QStringLiteral("Window Actions"), QStringLiteral("Center Window")}, "enabled").toBool());
    EXPECT_FALSE(
        property({QStringLiteral("Window Actions"), QStringLiteral("Move to Next Display")}, "enabled").toBool());

    // Each choice, at every level, as the host sends it: the host opens the menu, then the submenu, and the
    // item is clicked. One that cannot be chosen does nothing: it was sent first, so by the time the
    // choice after it ran, it would have.
    const std::vector<std::vector<QString>> choices{
        {QStringLiteral("Window Actions"), QStringLiteral("Center Window")},
        {QStringLiteral("Favorites"), QStringLiteral("2 Columns")},
        {QStringLiteral("Enable")},
        {QStringLiteral("Quit__Now")},
    };
    for (const auto& path : choices) {
        SCOPED_TRACE(path.back().toStdString());
        const size_t before = program_.ran.size();
        aboutToShow(service, 0);
        ASSERT_TRUE(item->isMenuOpen());
        const qt::DBusMenuLayout now = layout(service);
        if (path.size() > 1) aboutToShow(service, idOf(now, {path.front()}));
        event(service, idOf(now, {QStringLiteral("Window Actions"), QStringLiteral("Move to Next Display")}),
              "clicked");
        event(service, idOf(now, path), "clicked");
        ASSERT_TRUE(runUntil([&] { return program_.ran.size() > before; })) << "the choice did nothing";
        EXPECT_EQ(program_.ran.size(), before + 1) << "an item that cannot be chosen ran";
        EXPECT_EQ(QString::fromStdString(program_.ran.back()).replace(QLatin1Char('_'), QStringLiteral("__")),
                  path.back());
        EXPECT_TRUE(runUntil([&] { return !item->isMenuOpen(); })) << "the menu stays open after the choice";
    }
    // Each opening closed the menu before it (the first one's by the host opening it again), each choice
    // its own.
    EXPECT_EQ(program_.closed, static_cast<int>(choices.size()) + 1);
}

// A host that knows icon names (XFCE's, MATE's, KDE's panels) draws a symbolic one in its own foreground, so
// the icon stands out on a dark panel and a light one alike: the item names one in a folder of its own that
// it tells the host of, showing the program's image in filled shapes only (a host fills them), and hands
// pixels beside it for a host that finds no name. Each state has a name of its own.
TEST_F(X11StatusNotifierTest, TheHostFindsTheIconByASymbolicNameInTheItemsOwnFolderWithPixelsBeside) {
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    HeardSignals signals;
    ASSERT_TRUE(hostBus_->connect(service, QStringLiteral("/StatusNotifierItem"), kItemInterface,
                                  QStringLiteral("NewIcon"), &signals, SLOT(hear(QDBusMessage))));
    const QString folder = itemProperty(service, "IconThemePath").toString();
    ASSERT_FALSE(folder.isEmpty()) << "no folder told";
    const auto svgOf = [&](const QString& name, const QString& under = QString()) {
        QFile file(folder + under + QLatin1Char('/') + name + QStringLiteral(".svg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString enabled = itemProperty(service, "IconName").toString();
    ASSERT_TRUE(enabled.endsWith(QLatin1String("-symbolic"))) << enabled.toStdString();
    const QByteArray svg = svgOf(enabled);
    ASSERT_FALSE(svg.isEmpty()) << "no " << enabled.toStdString() << ".svg in the folder";
    EXPECT_EQ(svgOf(enabled, QStringLiteral("/hicolor/scalable/apps")), svg) << "not where a theme there is looked in";
    EXPECT_FALSE(svg.contains("stroke")) << "a line a host's colour does not reach";
    EXPECT_FALSE(svg.contains("<image")) << "pixels a host's colour does not reach";

    // The named image is the one the pixels show.
    QBuffer buffer;
    buffer.setData(svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(QSize(22, 22));
    const QImage named = reader.read();
    ASSERT_FALSE(named.isNull()) << reader.errorString().toStdString();
    const auto pixmaps = qdbus_cast<qt::DBusIconPixmaps>(itemProperty(service, "IconPixmap"));
    const auto shown =
        std::find_if(pixmaps.begin(), pixmaps.end(), [](const qt::DBusIconPixmap& p) { return p.width == 22; });
    ASSERT_NE(shown, pixmaps.end()) << "no pixels 22 wide";
    int both = 0, either = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const bool inNamed = qAlpha(named.pixel(x, y)) > 128;
            const bool inPixels = static_cast<uint8_t>(shown->argb.at((y * 22 + x) * 4)) > 128;
            both += inNamed && inPixels;
            either += inNamed || inPixels;
        }
    EXPECT_GT(either, 40) << "nothing drawn";
    EXPECT_GE(both * 10, either * 8) << "the name shows another image than the pixels";

    // Another state, another name, and the host hears of it.
    item->setIcon(StatusIcon::moving);
    ASSERT_TRUE(runUntil([&] { return signals.count("NewIcon") > 0; })) << "the host heard of no new icon";
    const QString moving = itemProperty(service, "IconName").toString();
    EXPECT_NE(moving, enabled);
    EXPECT_TRUE(moving.endsWith(QLatin1String("-symbolic"))) << moving.toStdString();
    EXPECT_FALSE(svgOf(moving).isEmpty());
    EXPECT_NE(svgOf(moving), svg);
}

// A host may read the menu ahead and click an item without ever saying it opens the menu (no AboutToShow):
// the choice acts as the program is when it is clicked (for the window in front then), not as it was when
// the menu was read.
TEST_F(X11StatusNotifierTest, AnItemOfAMenuReadAheadActsAsTheProgramIsWhenItIsClicked) {
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    ASSERT_TRUE(runUntil([&] { return program_.builds == 1; })) << "the menu was not handed before the host opened it";
    const qt::DBusMenuLayout readAhead = layout(service);
    const int twoColumns = idOf(readAhead, {QStringLiteral("Favorites"), QStringLiteral("2 Columns")});
    ASSERT_NE(twoColumns, 0);
    EXPECT_FALSE(item->isMenuOpen());

    event(service, twoColumns, "clicked");
    ASSERT_TRUE(runUntil([&] { return program_.ran.size() == 1; })) << "the choice did nothing";
    EXPECT_EQ(program_.ran.back(), "2 Columns");
    EXPECT_EQ(program_.ranFromBuild.back(), 2) << "the choice ran as the program was when the menu was read";
    EXPECT_EQ(idOf(layout(service), {QStringLiteral("Favorites"), QStringLiteral("2 Columns")}), twoColumns);
    EXPECT_TRUE(runUntil([&] { return !item->isMenuOpen() && program_.closed == 1; })) << "the menu stays open";
}

// While the host shows the menu the program's state may change: the host asks again as it opens a submenu,
// and hears which items changed (ids kept) or that the layout did.
TEST_F(X11StatusNotifierTest, TheHostsMenuFollowsTheProgramWhileItIsOpen) {
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    HeardSignals signals;
    for (const char* name : {"LayoutUpdated", "ItemsPropertiesUpdated"})
        ASSERT_TRUE(hostBus_->connect(service, QStringLiteral("/MenuBar"), kMenuInterface, QString::fromLatin1(name),
                                      &signals, SLOT(hear(QDBusMessage))));
    aboutToShow(service, 0);
    const qt::DBusMenuLayout opened = layout(service);
    // A host may hear of the opening's own change after its answers: what is newer than the layout it read
    // is what the changes below made.
    const unsigned openedRevision =
        askMenu(service, QStringLiteral("GetLayout"), {0, 0, QStringList()}).arguments().value(0).toUInt();
    const auto layoutUpdates = [&] {
        return std::count_if(signals.heard.begin(), signals.heard.end(), [&](const QDBusMessage& m) {
            return m.member() == QLatin1String("LayoutUpdated") && m.arguments().value(0).toUInt() > openedRevision;
        });
    };
    const int actions = idOf(opened, {QStringLiteral("Window Actions")});
    const int center = idOf(opened, {QStringLiteral("Window Actions"), QStringLiteral("Center Window")});
    const int favorites = idOf(opened, {QStringLiteral("Favorites")});
    ASSERT_TRUE(actions && center && favorites);

    // The window in front went, and the program was switched off: the same items, other states.
    program_.windowInFront = false;
    program_.on = false;
    const size_t heardBefore = signals.heard.size();
    EXPECT_FALSE(aboutToShow(service, actions)) << "the layout did not change";
    ASSERT_TRUE(runUntil([&] { return signals.count("ItemsPropertiesUpdated") > 0; })) << "the host heard of no change";
    EXPECT_EQ(layoutUpdates(), 0);
    std::vector<int> changed;
    for (size_t i = heardBefore; i < signals.heard.size(); ++i)
        if (signals.heard[i].member() == QLatin1String("ItemsPropertiesUpdated"))
            for (const auto& p : qdbus_cast<qt::DBusMenuItemPropertiesList>(signals.heard[i].arguments().value(0)))
                changed.push_back(p.id);
    std::sort(changed.begin(), changed.end());
    const int toggle = idOf(opened, {QStringLiteral("Enable")});
    const int almost = idOf(opened, {QStringLiteral("Window Actions"), QStringLiteral("Almost Maximize")});
    std::vector<int> expected{toggle, actions, center, almost, favorites};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    const QDBusMessage states = askMenu(service, QStringLiteral("GetGroupProperties"),
                                        {QVariant::fromValue(QList<int>{center, toggle}),
                                         QStringList{QStringLiteral("enabled"), QStringLiteral("toggle-state")}});
    const auto properties = qdbus_cast<qt::DBusMenuItemPropertiesList>(states.arguments().value(0));
    ASSERT_EQ(properties.size(), 2);
    EXPECT_FALSE(properties[0].properties.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(properties[1].properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    program_.on = true;
    program_.favorites.push_back("Grid");
    EXPECT_TRUE(aboutToShow(service, favorites)) << "the layout changed";
    EXPECT_TRUE(runUntil([&] { return layoutUpdates() > 0; }));
    const qt::DBusMenuLayout grown = layout(service, favorites, 1);
    EXPECT_EQ(labels(grown), (std::vector<std::string>{"2 Columns", "3 Columns", "Grid"}));
    EXPECT_EQ(idOf(layout(service), {QStringLiteral("Favorites"), QStringLiteral("2 Columns")}),
              idOf(opened, {QStringLiteral("Favorites"), QStringLiteral("2 Columns")}))
        << "an item that stayed has a new id";

    // The item that cannot be chosen any more is clicked, and the host closes the menu: nothing ran.
    EXPECT_TRUE(item->isMenuOpen());
    event(service, center, "clicked");
    event(service, 0, "closed");
    EXPECT_TRUE(runUntil([&] { return !item->isMenuOpen() && program_.closed == 1; }));
    EXPECT_TRUE(program_.ran.empty());
}

// The host keeps the icon's place to itself: the settings panel opens from where the pointer was when the
// host reported the click on the icon, or opened the menu, not from where the pointer is when the menu's
// item is chosen.
TEST_F(X11StatusNotifierTest, TheSettingsOpenFromWhereTheIconWasWhateverAsksForThem) {
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    const auto pointAt = [&](int x, int y) {
        return ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(x, y, 1, 1))).rect;
    };
    const auto pointerTo = [&](int x, int y) {
        probe_->moveTo(x, y);
        return runUntil([&] { return QCursor::pos() == QPoint(x, y); });
    };

    // Chosen from the host's menu, the pointer on the item's row by then.
    ASSERT_TRUE(pointerTo(1250, 790));
    aboutToShow(service, 0);
    const int settings = idOf(layout(service), {QStringLiteral("Settings\u2026")});
    ASSERT_TRUE(pointerTo(1150, 600));
    event(service, settings, "clicked");
    ASSERT_TRUE(runUntil([&] { return program_.settingsOpenedFrom.has_value(); }));
    EXPECT_EQ(*program_.settingsOpenedFrom, pointAt(1250, 790));

    // A left click the host reports; the panel opens once the pointer moved on.
    ASSERT_TRUE(pointerTo(1240, 785));
    ask(service, QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), {1240, 785});
    ASSERT_TRUE(runUntil([&] { return program_.leftClicksAt.size() == 1; }));
    EXPECT_EQ(program_.leftClicksAt[0], pointAt(1240, 785));
    ASSERT_TRUE(pointerTo(600, 300));
    EXPECT_EQ(item->buttonScreenFrame(), pointAt(1240, 785));
}

// The icon lies in a panel, a dock along an edge: the settings open from the panel's inner edge at the place
// the host last told with a click, or where the pointer was on the panel when a click opened the menu, even
// when the menu is opened by a key, or driven over the bus, with the pointer far away; before any click told
// a place, from the panel's far end, where trays sit.
TEST_F(X11StatusNotifierTest, TheSettingsOpenFromThePanelsEdgeWhereTheIconIsWhereverThePointerIs) {
    xcb_connection_t* c = probe_->connection();
    const xcb_window_t panel = createDockWindow(c, Rect(0, 770, 1280, 30), {0, 0, 0, 30}, {0, 0, 0, 0, 0, 0, 0, 1279},
                                                XCB_EVENT_MASK_NO_EVENT);
    xcb_map_window(c, panel);
    xcb_flush(c);
    ASSERT_TRUE(runUntil([&] { return probe_->workArea().maxY() == 770; })) << "the panel keeps no band";
    qt::TopLevelStatusItem* item = nullptr;
    const QString service = startHostAndItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never announced itself";
    const auto across = [&](int x) {
        return ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(x, 770, 1, 30))).rect;
    };
    const auto pointerTo = [&](int x, int y) {
        probe_->moveTo(x, y);
        return runUntil([&] { return QCursor::pos() == QPoint(x, y); });
    };
    const auto settingsFromAMenu = [&] {
        program_.settingsOpenedFrom.reset();
        aboutToShow(service, 0);
        event(service, idOf(layout(service), {QStringLiteral("Settings\u2026")}), "clicked");
        return runUntil([&] { return program_.settingsOpenedFrom.has_value(); }) ? *program_.settingsOpenedFrom
                                                                                 : Rect();
    };

    ASSERT_TRUE(pointerTo(300, 700));
    EXPECT_EQ(settingsFromAMenu(), across(1279)) << "opened by a key before any click";

    // A click the host tells the place of, the pointer elsewhere by the time it arrives.
    ask(service, QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), {1200, 785});
    ASSERT_TRUE(runUntil([&] { return program_.leftClicksAt.size() == 1; }));
    EXPECT_EQ(program_.leftClicksAt[0], across(1200));
    EXPECT_EQ(settingsFromAMenu(), across(1200)) << "opened by a key after a click";

    // Opened by a click on the icon: the pointer is on the panel.
    ASSERT_TRUE(pointerTo(1100, 790));
    EXPECT_EQ(settingsFromAMenu(), across(1100)) << "opened by a click";
    ASSERT_TRUE(pointerTo(300, 700));
    EXPECT_EQ(settingsFromAMenu(), across(1100)) << "opened by a key after the menu was opened by a click";
    xcb_destroy_window(c, panel);
    xcb_flush(c);
}

// A host that goes (its panel ended) leaves the item in the tray that remains, else in its own window; a host
// that comes takes it again. A program started before the panel (a session's autostart) moves in.
TEST_F(X11StatusNotifierTest, TheItemLeavesAHostThatGoesAndMovesIntoOneThatComes) {
    for (const bool xembedTray : {false, true}) {
        SCOPED_TRACE(xembedTray ? "an XEmbed tray stays" : "no other tray");
        std::unique_ptr<BottomTray> tray;
        if (xembedTray) tray = std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800});
        watcher_ = std::make_unique<StandInWatcher>(*hostBus_);
        auto& item = makeItem();
        const auto gone = xembedTray ? qt::TopLevelStatusItem::Place::tray : qt::TopLevelStatusItem::Place::ownWindow;
        EXPECT_EQ(item.place(), gone) << "placed before any host came";
        if (!xembedTray) {
            EXPECT_NE(statusWindowInCorner(item), 0u);
        }

        ASSERT_TRUE(watcher_->start());
        ASSERT_TRUE(runUntil([&] {
            return item.place() == qt::TopLevelStatusItem::Place::notifierHost && watcher_->items.size() == 1;
        })) << "the item never moved to the host that came";
        EXPECT_EQ(item.ownWindow(), nullptr);

        watcher_->stop();
        ASSERT_TRUE(runUntil([&] { return item.place() == gone; })) << "the item stayed with the host that went";
        if (!xembedTray) {
            EXPECT_NE(statusWindowInCorner(item), 0u) << "no window of its own in the corner";
        } else {
            EXPECT_TRUE(runUntil([&] {
                return tray->pump() &&
                       ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(item.buttonScreenFrame())).rect ==
                           tray->iconFrame();
            })) << "not docked in the tray";
        }

        ASSERT_TRUE(watcher_->start());
        ASSERT_TRUE(runUntil([&] {
            return item.place() == qt::TopLevelStatusItem::Place::notifierHost && watcher_->items.size() == 2;
        })) << "the item did not announce itself to the new host";
        bar_.reset();
        watcher_->stop();
        tray.reset();
        ASSERT_TRUE(runUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    }
}

}  // namespace
}  // namespace qv::x11test

#include "x11_status_notifier_test.moc"
