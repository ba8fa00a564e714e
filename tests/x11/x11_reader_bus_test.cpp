// What a screen reader on the desktop's accessibility bus (AT-SPI) hears of the settings panel. The
// toolkit's bridge joins a bus of the test's own, named to it as a desktop session names its accessibility
// bus, and a listener of the test's own reads the events there as a reader would: the toolkit's
// bridge carries a checked change but not an expanded one, and a section opened or closed by the keyboard
// must still be told what it became.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/qt/accessible_text.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/reader_bus.h"
#include "platform/x11/host/top_level_windows.h"
#include "x11/x11_bus.h"
#include "x11/x11_toolkit_suite.h"
#include "x11/x11_world.h"

namespace qv::x11test {

// Every object:state-changed event on the bus, as a reader's registry relays it.
class StateChanges : public QObject {
    Q_OBJECT

public:
    struct Change {
        std::string path;
        std::string state;
        int value = 0;
    };
    explicit StateChanges(QDBusConnection& bus) {
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                    this, SLOT(heard(QDBusMessage)));
    }
    // The changes of one state an object was told, in order.
    std::vector<int> of(const QString& path, const std::string& state) const {
        std::vector<int> out;
        for (const Change& c : changes)
            if (c.path == path.toStdString() && c.state == state) out.push_back(c.value);
        return out;
    }
    std::vector<Change> changes;

public Q_SLOTS:
    void heard(const QDBusMessage& m) {
        const QList<QVariant> args = m.arguments();
        if (args.size() < 2) return;
        changes.push_back({m.path().toStdString(), args[0].toString().toStdString(), args[1].toInt()});
    }
};

namespace {

class X11ReaderBusTest : public ToolkitSuite {
protected:
    // The accessibility bus as a desktop session names it to its programs, named before the toolkit starts,
    // which may look for it as it starts.
    static void SetUpTestSuite() {
        std::string error;
        bus_ = new PrivateBus(error);
        ASSERT_EQ(error, "");
        setenv("AT_SPI_BUS_ADDRESS", bus_->address().toUtf8().constData(), 1);
        ToolkitSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ToolkitSuite::TearDownTestSuite();
        unsetenv("AT_SPI_BUS_ADDRESS");
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override {
        ToolkitSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(bus_);
        reader_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("reader")));
        ASSERT_TRUE(reader_->isConnected());
        heard_ = std::make_unique<StateChanges>(*reader_);
        // Asked first, the toolkit's bridge joins the bus; a reader's desktop then turns its accessibility on.
        (void)qt::screenReaderListens();
        ASSERT_TRUE(runUntil([] { return QDBusConnection(QStringLiteral("a11y")).isConnected(); }))
            << "the toolkit's bridge never joined the bus";
        QAccessible::setActive(true);
    }
    void TearDown() override {
        heard_.reset();
        reader_.reset();
        ToolkitSuite::TearDown();
    }

    // Rect in X coordinates as the panels' factory takes it (bottom-left origin).
    Rect screenFrame(const Rect& x) const { return ScreenSpace::of(*services_.screens).toScreen(AXRect(x)).rect; }

    static inline PrivateBus* bus_ = nullptr;
    std::unique_ptr<QDBusConnection> reader_;
    std::unique_ptr<StateChanges> heard_;
};

QAccessibleInterface* findControl(QWidget* window, const std::string& name, QAccessible::Role role) {
    std::vector<QAccessibleInterface*> all;
    qt::accessibleDescendants(QAccessible::queryAccessibleInterface(window), all);
    for (QAccessibleInterface* e : all)
        if (qt::accessibleName(e) == name && e->role() == role) return e;
    return nullptr;
}

// A section's row pressed as a reader presses it (its action, as Space on it does) opens the section and
// the bus hears that the row is expanded; pressed again, collapsed.
TEST_F(X11ReaderBusTest, ASectionOpenedOrClosedIsToldExpandedOrCollapsedOnTheBus) {
    panel::PanelView::Services v;
    v.runLoop = &loop_;
    v.screens = services_.screens;
    auto made = std::make_unique<panel::PanelView>(std::move(v));
    panel::PanelView* view = made.get();
    view->root().setOpenSection(std::nullopt);
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::move(made));
    settings.showPanel(screenFrame(Rect(600, 0, 24, 24)), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }));

    QAccessibleInterface* row = findControl(panel.window(), "Window Actions", QAccessible::Button);
    ASSERT_TRUE(row) << "no row for the section";
    const QString path = qt::readerBusPath(row);
    EXPECT_FALSE(row->state().expanded);

    ASSERT_EQ(qt::pressElement(row), std::nullopt);
    EXPECT_TRUE(runUntil([&] { return heard_->of(path, "expanded") == std::vector<int>{1}; }))
        << "the section's opening never reached the bus";
    EXPECT_EQ(view->root().openSection(), panel::PopoverSection::shortcuts);
    EXPECT_TRUE(row->state().expanded);

    ASSERT_EQ(qt::pressElement(row), std::nullopt);
    EXPECT_TRUE(runUntil([&] {
        return heard_->of(path, "expanded") == std::vector<int>{1, 0};
    })) << "the section's closing never reached the bus";
    EXPECT_EQ(view->root().openSection(), std::nullopt);

    settings.hidePanel(false);
}

}  // namespace
}  // namespace qv::x11test

#include "x11_reader_bus_test.moc"
