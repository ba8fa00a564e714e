#pragma once
// A section body on the simulated desktop: the settings with their custom layouts, a workspace store, the
// program's hot-key manager and the recorder context wired as the program wires them, the posted
// notifications recorded, and the body's accessibility elements found by a path of names and pressed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/hotkey_manager.h"
#include "panel/panel_view.h"
#include "platform/notification_center.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "sections/section_factory.h"
#include "settings/localization.h"
#include "settings/settings_test_support.h"
#include "workspaces/workspace_store.h"

namespace qv::test {

class SectionsHarness {
public:
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    qv::testing::SettingsWorld world;
    std::unique_ptr<workspaces::WorkspaceStore> spaces;
    std::shared_ptr<HotkeyManager> hotkeys;
    sim::SimDialogs dialogs;
    sim::SimBundle bundle;
    sim::SimSystemLanguages languages;
    std::unique_ptr<LocalizationManager> localization;
    std::unique_ptr<sections::SettingsSections> sections;
    std::unique_ptr<panel::SectionBody> body;
    std::vector<Notification> posted;
    ObserverToken observer;
    int redraws = 0;

    SectionsHarness() {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        world.startStore();
        world.start();
        spaces = std::make_unique<workspaces::WorkspaceStore>(world.defaults, [this] { return loop.absoluteTime(); });
        hotkeys = HotkeyManager::create(loop, desktop.hotKeys());
        world.settings->onShortcutsChanged = [this] { registerAll(); };
        world.store->onHotkeysChanged = [this] { registerAll(); };
        spaces->onHotkeysChanged = [this] { registerAll(); };
        registerAll();
        observer = desktop.notifications().addObserver("", [this](const Notification& n) {
            if (n.name.rfind("com.quorvane.", 0) == 0) posted.push_back(n);
        });

        sections::SectionServices s;
        s.runLoop = &loop;
        s.notifications = &desktop.notifications();
        s.settings = world.settings.get();
        s.customLayouts = world.store.get();
        s.workspaces = spaces.get();
        s.defaults = &world.defaults;
        localization = std::make_unique<LocalizationManager>(world.defaults, bundle, languages);
        s.localization = localization.get();
        s.bundle = &bundle;
        s.dialogs = &dialogs;
        s.workspace = &desktop.workspace();
        s.urlOpener = &desktop.urlOpener();
        s.clipboard = &desktop.clipboard();
        ShortcutRecorderContext& c = s.recorder;
        c.runLoop = &loop;
        c.monitors = &desktop.appEventMonitors();
        c.settings = world.settings.get();
        c.suspendHotkeys = [this] { hotkeys->suspendForRecording(); };
        c.resumeHotkeys = [this] { hotkeys->resumeAfterRecording(); };
        c.probe = [this](const KeyCombo& combo) { return HotkeyManager::probeCombination(desktop.hotKeys(), combo); };
        c.customLayoutHolder = [this](const KeyCombo& combo,
                                      const std::optional<Uuid>& excluding) -> std::optional<std::string> {
            const auto id = world.store->layoutUsingHotkey(combo, excluding);
            if (!id) return std::nullopt;
            return world.store->layout(*id)->name;
        };
        c.setCustomLayoutHotkey = [this](const std::optional<KeyCombo>& combo, const Uuid& id) {
            world.store->setHotkey(combo, id);
        };
        c.workspaceHolder = [this](const KeyCombo& combo,
                                   const std::optional<Uuid>& excluding) -> std::optional<std::string> {
            const auto id = spaces->workspaceUsingHotkey(combo, excluding);
            if (!id) return std::nullopt;
            return spaces->workspace(*id)->name;
        };
        c.setWorkspaceHotkey = [this](const std::optional<KeyCombo>& combo, const Uuid& id) {
            spaces->setHotkey(combo, id);
        };
        sections = std::make_unique<sections::SettingsSections>(std::move(s));
    }

    ~SectionsHarness() {
        body.reset();
        sections.reset();
    }

    void registerAll() {
        std::vector<HotkeyManager::IdentifiedCombo> layouts, workspaces;
        for (const CustomLayout& l : world.store->all())
            if (l.hotkey) layouts.push_back({l.id, *l.hotkey});
        if (spaces)
            for (const auto& w : spaces->all())
                if (w.hotkey) workspaces.push_back({w.id, *w.hotkey});
        hotkeys->applyPendingRegistrations(world.settings->keyboardShortcuts(), layouts, workspaces);
    }

    AppSettings& settings() { return *world.settings; }

    panel::SectionBody& open(panel::PopoverSection section) {
        body = sections->makeBody(section);
        EXPECT_TRUE(body);
        body->onChange = [this] { ++redraws; };
        settle();
        return *body;
    }

    // One frame of the panel, and what it drew: the body lays out again (reveal groups pick up their open
    // state in its update step).
    DisplayList frame(ColorScheme scheme = kLightScheme) const {
        DisplayList list;
        if (!body) return list;
        body->beginFrame(loop.mediaTime());
        panel::ThemeEnvironment env;
        env.scheme = scheme;
        body->draw(list, Point{0, 0}, env, 1);
        return list;
    }
    // Lets reveal animations finish.
    void settle() {
        frame();
        loop.advance(1.0);
        frame();
    }

    std::vector<panel::PanelElement> elements() const {
        frame();
        std::vector<panel::PanelElement> out;
        if (body) body->collectElements(out, Point{0, 0}, -1);
        return out;
    }

    static bool below(const std::vector<panel::PanelElement>& all, size_t index, size_t ancestor) {
        for (int p = all[index].parent; p >= 0; p = all[static_cast<size_t>(p)].parent)
            if (static_cast<size_t>(p) == ancestor) return true;
        return false;
    }

    // The elements a path of names picks out (each further name among the descendants of the one before).
    std::vector<panel::PanelElement> findAll(const std::vector<std::string>& path) const {
        const auto all = elements();
        std::vector<size_t> current;
        for (size_t i = 0; i < path.size(); ++i) {
            std::vector<size_t> next;
            for (size_t e = 0; e < all.size(); ++e) {
                if (all[e].name != path[i]) continue;
                if (i == 0 || std::any_of(current.begin(), current.end(), [&](size_t a) { return below(all, e, a); }))
                    next.push_back(e);
            }
            current = std::move(next);
        }
        // A group's title drawn as a text inside it (the Trigger line's) is the group's, as a script's path
        // finds it.
        std::erase_if(current, [&](size_t e) {
            return all[e].role == "text" &&
                   std::any_of(current.begin(), current.end(), [&](size_t a) { return a != e && below(all, e, a); });
        });
        std::vector<panel::PanelElement> out;
        for (size_t e : current) out.push_back(all[e]);
        return out;
    }
    std::optional<panel::PanelElement> find(const std::vector<std::string>& path) const {
        auto found = findAll(path);
        if (found.size() != 1) return std::nullopt;
        return found.front();
    }
    bool has(const std::vector<std::string>& path) const { return find(path).has_value(); }

    // Presses the control the path names; false when it names none, several, or one that takes no press.
    bool press(const std::vector<std::string>& path) {
        const auto e = find(path);
        if (!e || !e->enabled || !e->press) {
            ADD_FAILURE() << "cannot press " << path.back();
            return false;
        }
        e->press();
        return true;
    }
    bool setNumber(const std::vector<std::string>& path, double value) {
        const auto e = find(path);
        if (!e || !e->setNumber) {
            ADD_FAILURE() << "cannot set " << path.back();
            return false;
        }
        e->setNumber(value);
        return true;
    }
    std::string value(const std::vector<std::string>& path) const {
        const auto e = find(path);
        return e && e->value ? *e->value : std::string("<none>");
    }
    std::vector<std::string> childNames(const std::vector<std::string>& path, const std::string& role) const {
        const auto all = elements();
        const auto target = find(path);
        std::vector<std::string> out;
        if (!target) return out;
        for (size_t e = 0; e < all.size(); ++e) {
            if (all[e].role != role) continue;
            const int p = all[e].parent;
            if (p >= 0 && all[static_cast<size_t>(p)].name == target->name &&
                all[static_cast<size_t>(p)].frame == target->frame)
                out.push_back(all[e].name);
        }
        return out;
    }
};

// The sections in a real panel view, for tests of the panel's own pointer and keyboard over them: the
// harness, then the view (open a section once the harness is set up as the test needs it).
class SectionsPanel {
public:
    SectionsHarness h;
    std::unique_ptr<panel::PanelView> view;

    SectionsPanel() {
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.makeSectionBody = [this](panel::PopoverSection s) { return h.sections->makeBody(s); };
        view = std::make_unique<panel::PanelView>(std::move(v));
    }
    void open(panel::PopoverSection section) {
        view->root().toggleSection(section);
        settle();
    }
    // Frames drawn while the reveals run their course.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            DisplayList out;
            view->drawCard(out, h.loop.mediaTime(), panel::ThemeEnvironment{});
            h.loop.advance(0.5);
        }
    }
    // The first one shown with that name: the section's own controls come before the footer's.
    std::optional<panel::PanelElement> find(const std::string& name) const {
        for (const auto& e : view->elements())
            if (e.name == name && e.frame.width() > 0) return e;
        return std::nullopt;
    }
};

}  // namespace qv::test
