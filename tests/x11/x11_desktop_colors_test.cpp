// Whether the desktop is dark, as X11 desktops say it: the theme's name their settings daemons publish over
// XSETTINGS (XFCE's, MATE's, Cinnamon's), and the desktop portal's colour scheme where a portal runs. The
// program's panels follow both as the program starts and as they change while it runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/onboarding_window.h"
#include "app/settings_panel.h"
#include "main_x11.h"
#include "platform/panels.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/scoped_env.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/host/desktop_portal.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/x11/x11_xsettings.h"
#include "settings/app_settings.h"
#include "test_folder.h"
#include "x11/x11_bus.h"
#include "x11/x11_toolkit.h"

namespace qv::x11test {
namespace {

// The bytes of an `_XSETTINGS_SETTINGS` property, as a settings daemon writes them: an integer and a colour
// before the texts, so that a reader must step over each kind.
std::vector<uint8_t> settingsBytes(const std::vector<std::pair<std::string, std::string>>& texts, bool msbFirst = false,
                                   uint8_t integerType = 0) {
    std::vector<uint8_t> out;
    const auto card = [&](uint32_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (msbFirst ? width - 1 - i : i);
            out.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    const auto padded = [&](const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
        out.resize(out.size() + (4 - text.size() % 4) % 4, 0);
    };
    const auto head = [&](uint8_t type, const std::string& name) {
        out.push_back(type);
        out.push_back(0);
        card(static_cast<uint32_t>(name.size()), 2);
        padded(name);
        card(0, 4);
    };
    out.push_back(msbFirst ? 1 : 0);
    out.resize(4, 0);
    card(7, 4);
    card(static_cast<uint32_t>(texts.size() + 2), 4);
    head(integerType, "Xft/DPI");
    card(98304, 4);
    head(2, "Gtk/Color");
    card(0xFFFF, 2), card(0, 2), card(0, 2), card(0xFFFF, 2);
    for (const auto& [name, value] : texts) {
        head(1, name);
        card(static_cast<uint32_t>(value.size()), 4);
        padded(value);
    }
    return out;
}

TEST(XSettingsTest, TheThemesNameIsReadInEitherByteOrderAndNothingFromBrokenBytes) {
    const std::vector<std::pair<std::string, std::string>> texts{{"Net/IconThemeName", "Mint-Y"},
                                                                 {"Net/ThemeName", "Mint-Y-Dark-Aqua"}};
    for (const bool msb : {false, true}) {
        const auto bytes = settingsBytes(texts, msb);
        EXPECT_EQ(x11::xsettingsText(bytes, "Net/ThemeName"), "Mint-Y-Dark-Aqua") << msb;
        EXPECT_EQ(x11::xsettingsText(bytes, "Net/IconThemeName"), "Mint-Y") << msb;
        EXPECT_EQ(x11::xsettingsText(bytes, "Gtk/FontName"), std::nullopt) << msb;
    }
    const auto whole = settingsBytes(texts);
    // Cut anywhere, the bytes name no theme rather than one read past their end.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(x11::xsettingsText(std::span(whole.data(), length), "Net/ThemeName"), std::nullopt) << length;
    // A kind of setting no daemon writes leaves the length of what follows unknown.
    EXPECT_EQ(x11::xsettingsText(settingsBytes(texts, false, 7), "Net/ThemeName"), std::nullopt);
    std::vector<uint8_t> order = whole;
    order[0] = 2;
    EXPECT_EQ(x11::xsettingsText(order, "Net/ThemeName"), std::nullopt);
    // A count far beyond the bytes stops at their end.
    std::vector<uint8_t> count = whole;
    count[8] = 0xFF, count[9] = 0xFF, count[10] = 0xFF, count[11] = 0x7F;
    EXPECT_EQ(x11::xsettingsText(count, "Net/ThemeName"), "Mint-Y-Dark-Aqua");
}

TEST(XSettingsTest, ADarkThemeIsOneNamedSo) {
    struct Case {
        const char* name;
        ColorSchemeWord word;
    };
    for (const Case& c : {Case{"Adwaita-dark", ColorSchemeWord::dark}, Case{"Mint-Y-Dark-Aqua", ColorSchemeWord::dark},
                          Case{"DARKSIDE", ColorSchemeWord::dark}, Case{"Adwaita", ColorSchemeWord::light},
                          Case{"Greybird", ColorSchemeWord::light}, Case{"", ColorSchemeWord::none}})
        EXPECT_EQ(x11::colorSchemeOfTheme(c.name), c.word) << c.name;
}

// A settings daemon: it owns the screen's XSETTINGS selection with a window of its own, tells the root's
// clients so, and keeps the settings in the window's property.
class SettingsDaemon {
public:
    SettingsDaemon(const std::string& display, const std::string& theme) : c_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        selection_ = atom("_XSETTINGS_S0");
        settings_ = atom("_XSETTINGS_SETTINGS");
        setTheme(theme);
        xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = root_;
        m.type = atom("MANAGER");
        m.data.data32[0] = XCB_CURRENT_TIME;
        m.data.data32[1] = selection_;
        m.data.data32[2] = window_;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&m));
        sync();
    }
    ~SettingsDaemon() { xcb_disconnect(c_); }
    SettingsDaemon(const SettingsDaemon&) = delete;
    SettingsDaemon& operator=(const SettingsDaemon&) = delete;

    void setTheme(const std::string& theme) {
        const auto bytes = settingsBytes({{"Net/IconThemeName", "Adwaita"}, {"Net/ThemeName", theme}});
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, settings_, settings_, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0, window_ = 0;
    xcb_atom_t selection_ = 0, settings_ = 0;
};

// The desktop portal's settings, as xdg-desktop-portal serves them: ReadOne, and Read for the clients of
// older portals, and SettingChanged as the user chooses.
class StandInPortal : public QDBusVirtualObject {
public:
    explicit StandInPortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    bool start() {
        return bus_.registerService(QString::fromLatin1(qt::PortalColorScheme::kService)) &&
               bus_.registerVirtualObject(QString::fromLatin1(qt::PortalColorScheme::kPath), this);
    }
    void stop() {
        bus_.unregisterObject(QString::fromLatin1(qt::PortalColorScheme::kPath));
        bus_.unregisterService(QString::fromLatin1(qt::PortalColorScheme::kService));
    }
    void setScheme(uint32_t scheme) {
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(qt::PortalColorScheme::kPath),
                                                         QString::fromLatin1(qt::PortalColorScheme::kInterface),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        bus_.send(signal);
    }
    // A portal older than ReadOne.
    bool readOne = true;
    uint32_t scheme_ = 0;
    int asked = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(qt::PortalColorScheme::kInterface)) return false;
        const QList<QVariant> args = message.arguments();
        const bool known = args.size() == 2 && args[0].toString() == QLatin1String("org.freedesktop.appearance") &&
                           args[1].toString() == QLatin1String("color-scheme");
        ++asked;
        const QVariant value = QVariant::fromValue(scheme_);
        if (message.member() == QLatin1String("ReadOne") && readOne && known) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else if (message.member() == QLatin1String("Read") && known) {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        }
        return true;
    }

private:
    QDBusConnection bus_;
};

// The program as `quorvane --x11` runs it, on a desktop with a settings daemon and a session bus of the
// test's own (where a portal may run).
class X11DesktopColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "LANGUAGE"})
            env_.push_back(std::make_unique<qv::testing::ScopedEnv>(name));
        std::string error;
        bus_ = std::make_unique<PrivateBus>(error);
        ASSERT_EQ(error, "");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8().constData(), 1);
        toolkit_ = std::make_unique<ToolkitOnServer>(error, true, WindowManager::openbox);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(toolkit_->ready());
        const std::filesystem::path home = folder_.path();
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        portal_ = std::make_unique<StandInPortal>(bus_->connect(QStringLiteral("portal")));
        probe_ = std::make_unique<Probe>(toolkit_->display());
    }
    void start(bool closeTour = true) {
        std::string error;
        desktop_ = x11::X11Desktop::open(loop_, notifications_, error, toolkit_->display().c_str());
        ASSERT_NE(desktop_, nullptr) << error;
        app::CommandLineOptions options;
        options.x11 = true;
        run_ = std::make_unique<app::X11ProgramRun>(loop_, notifications_, *desktop_, *qApp, "test_x11", options,
                                                    std::make_unique<InMemoryUserDefaults>());
        ASSERT_TRUE(run_->isOpen());
        desktop_->dispatch();
        ASSERT_TRUE(runUntil([&] {
            const app::OnboardingWindow* tour = program().delegate().onboardingWindow();
            return tour && tour->isVisible();
        })) << "the tour did not open";
        if (!closeTour) return;
        program().delegate().onboardingWindow()->close();
        program().delegate().togglePopover();
        ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    }
    void TearDown() override {
        run_.reset();
        desktop_.reset();
        daemon_.reset();
        probe_.reset();
        portal_.reset();
        toolkit_.reset();
        bus_.reset();
    }
    bool runUntil(const std::function<bool()>& done) {
        const double deadline = steadySeconds() + kLastGuardSeconds;
        while (!done()) {
            if (steadySeconds() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    app::Program& program() { return run_->program(); }
    app::SettingsPanelController& settingsPanel() {
        return dynamic_cast<app::SettingsPanelController&>(program().delegate().popoverPanel());
    }
    // Whether the settings panel shows its texts light on dark, as drawn now: most texts at full strength are
    // light, or most dark (a chip's text stands out from the chip's own colour).
    std::optional<bool> panelDrawsDark() {
        const Panel* panel = settingsPanel().panel();
        if (!panel || !panel->isVisible()) return std::nullopt;
        int light = 0, dark = 0;
        for (const DrawCommand& d : panel->content()) {
            if (d.kind != DrawCommand::Kind::text || d.color.alpha() < 0.8) continue;
            const uint32_t c = d.color.argb;
            const int sum = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
            ++(sum > 3 * 128 ? light : dark);
        }
        if (light > 2 * dark) return true;
        if (dark > 2 * light) return false;
        return std::nullopt;
    }
    // Whether the tour's window shows dark on the screen now (the server's pixels, as drawn last): the card's
    // ground below its texts.
    std::optional<bool> tourShowsDark() {
        auto* panel = dynamic_cast<qt::TopLevelPanel*>(&program().delegate().onboardingWindow()->panel());
        if (!panel || !panel->window()) return std::nullopt;
        xcb_connection_t* c = probe_->connection();
        const auto window = static_cast<xcb_window_t>(panel->window()->winId());
        const int width = panel->window()->width(), height = panel->window()->height();
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, probe_->root(), 0, 0), nullptr);
        if (!at) return std::nullopt;
        const int16_t x = at->dst_x, y = static_cast<int16_t>(at->dst_y + height * 85 / 100);
        std::free(at);
        const auto band = static_cast<uint16_t>(std::max(1, height / 50));
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe_->root(), x, y, static_cast<uint16_t>(width), band, ~0u),
            nullptr);
        if (!image) return std::nullopt;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        long sum = 0;
        for (int i = 0; i + 3 < length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
        std::free(image);
        return sum / std::max(1, length / 4) < 3 * 128;
    }
    bool panelBecomes(bool dark) {
        return runUntil([&] { return panelDrawsDark() == dark; });
    }

    test::TestFolder folder_{"x11-desktop-colors"};
    std::vector<std::unique_ptr<qv::testing::ScopedEnv>> env_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<ToolkitOnServer> toolkit_;
    std::unique_ptr<StandInPortal> portal_;
    std::unique_ptr<SettingsDaemon> daemon_;
    std::unique_ptr<Probe> probe_;
    qt::QtRunLoop loop_;
    NotificationCenter notifications_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    std::unique_ptr<app::X11ProgramRun> run_;
};

TEST_F(X11DesktopColorsTest, ThePanelFollowsTheThemeTheSettingsDaemonNames) {
    daemon_ = std::make_unique<SettingsDaemon>(toolkit_->display(), "Adwaita-dark");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(program().services().appearance->systemIsDark());
    EXPECT_TRUE(panelBecomes(true)) << "a dark desktop, a light panel";
    // The user picks a light theme while the program runs, then a dark one again.
    daemon_->setTheme("Adwaita");
    EXPECT_TRUE(panelBecomes(false)) << "still dark after the desktop turned light";
    daemon_->setTheme("Mint-Y-Dark");
    EXPECT_TRUE(panelBecomes(true)) << "still light after the desktop turned dark";
    // The daemon quits: no word of the desktop's, the toolkit's light palette.
    daemon_.reset();
    EXPECT_TRUE(panelBecomes(false)) << "still dark with no settings daemon";
    // One that starts later is heard of.
    daemon_ = std::make_unique<SettingsDaemon>(toolkit_->display(), "Yaru-dark");
    EXPECT_TRUE(panelBecomes(true)) << "a settings daemon started later was not heard";
}

// The first launch's tour is drawn anew as the desktop turns, while it shows.
TEST_F(X11DesktopColorsTest, TheTourOnTheScreenTurnsWithTheDesktop) {
    daemon_ = std::make_unique<SettingsDaemon>(toolkit_->display(), "Adwaita-dark");
    ASSERT_NO_FATAL_FAILURE(start(false));
    EXPECT_TRUE(runUntil([&] { return tourShowsDark() == true; })) << "a dark desktop, a light tour";
    // Once it has come in, it draws again only when told to.
    ASSERT_TRUE(runUntil([&] { return loop_.pendingCount() == 0; })) << "the tour never settled";
    daemon_->setTheme("Adwaita");
    EXPECT_TRUE(runUntil([&] { return tourShowsDark() == false; })) << "the tour stayed dark";
}

TEST_F(X11DesktopColorsTest, ThePortalsPreferenceComesBeforeTheThemesNameAndIsFollowed) {
    // The desktop's theme is dark; the user's appearance setting says light.
    daemon_ = std::make_unique<SettingsDaemon>(toolkit_->display(), "Adwaita-dark");
    portal_->scheme_ = 2;
    ASSERT_TRUE(portal_->start());
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(panelBecomes(false)) << "the portal's light preference lost to the theme's name";
    EXPECT_GE(portal_->asked, 1);
    portal_->setScheme(1);
    EXPECT_TRUE(panelBecomes(true)) << "the portal's change to dark was not followed";
    portal_->setScheme(2);
    EXPECT_TRUE(panelBecomes(false)) << "the portal's change to light was not followed";
    // No preference: the theme's name speaks.
    portal_->setScheme(0);
    EXPECT_TRUE(panelBecomes(true)) << "with no preference the theme's name was not heard";
    EXPECT_TRUE(program().services().appearance->systemIsDark());
}

TEST_F(X11DesktopColorsTest, AnOlderPortalIsReadByRead) {
    portal_->readOne = false;
    portal_->scheme_ = 1;
    ASSERT_TRUE(portal_->start());
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(panelBecomes(true)) << "an older portal's dark preference was not read";
    EXPECT_EQ(portal_->asked, 2) << "asked ReadOne, then Read";
}

}  // namespace
}  // namespace qv::x11test
