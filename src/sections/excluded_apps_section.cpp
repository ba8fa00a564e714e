/*
 * Builds the settings section that lists the excluded applications and lets the user remove them
 * or add running or installed ones. The list itself is only the bundle identifiers held in the
 * settings; the name and icon of an excluded row are looked up afresh each time it is drawn or
 * read. Presses on rows change the settings first and then call the panel's change callback. An
 * object shared by the excluded rows remembers what they drew and asks the section's host for a
 * repaint when the applications now say otherwise. Rows and closures point into the given
 * services, which must outlive the section.
 */
#include "sections/excluded_apps_section.h"

#include <algorithm>
#include <utility>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "panel/row_drawing.h"
#include "panel/panel_theme.h"
#include "platform/kit/app_icon_drawing.h"
#include "platform/shared/bundle.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "sections/section_rows.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"

namespace qv::sections {

// Takes the last path component and drops a trailing ".app": "/Applications/Foo.app" gives "Foo".
std::string applicationDisplayName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a slash has an empty filename, so the component before the slash is used:
    // "/Applications/Foo.app/" still gives "Foo".
    if (name.empty()) name = std::filesystem::path(path).parent_path().filename().string();
    static const std::string suffix = ".app";
    // The strict size comparison keeps a file called just ".app" from ending up with an empty
    // name.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name;
}

namespace {

// The names of the applications excluded by name, as identifier and name, one after the other.
constexpr const char* kPickedNamesKey = "excludedAppNames";

// Scans the flat array two entries at a time: in [id1, name1, id2, name2] the identifiers sit at
// even indexes and each name follows its own.
std::optional<std::string> pickedName(const UserDefaults& defaults, const std::string& bundleID) {
    const auto pairs = defaults.stringArray(kPickedNamesKey).value_or(std::vector<std::string>{});
    // Testing i + 1 keeps the read of the name in bounds: a last identifier without a name is
    // ignored, and an empty array skips the loop.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] == bundleID) return pairs[i + 1];
    return std::nullopt;
}

// Rewrites the whole array without the pairs of this identifier, then appends the new pair, so an
// identifier has at most one name afterwards. Passing no name just forgets the old one.
void setPickedName(UserDefaults& defaults, const std::string& bundleID, const std::optional<std::string>& name) {
    const auto pairs = defaults.stringArray(kPickedNamesKey).value_or(std::vector<std::string>{});
    std::vector<std::string> kept;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] != bundleID) kept.insert(kept.end(), {pairs[i], pairs[i + 1]});
    if (name) kept.insert(kept.end(), {bundleID, *name});
    // With no pairs left the key is removed, rather than an empty array being stored.
    if (kept.empty()) defaults.removeObject(kPickedNamesKey);
    else defaults.set(kPickedNamesKey, kept);
}

}  // namespace

// Tries the sources in order: a running process, the installed application, the name remembered
// when it was picked, and last the bare identifier. The result therefore always has something to
// show as a name, but an icon only from the first two.
ExcludedAppInfo excludedAppInfo(const Workspace& workspace, const std::string& bundleID, const UserDefaults* defaults) {
    for (const RunningApplication& app : workspace.runningApplications())
        if (app.bundleIdentifier == bundleID) return {app.localizedName.value_or(bundleID), app.icon()};
    const bool byName = workspace.picksApplicationsByName();
    if (const auto path = workspace.urlForApplication(bundleID)) {
        // The name from the file path is the starting value; it stays when the application cannot
        // be read, has an empty name, or the workspace does not pick by name.
        ExcludedAppInfo info{applicationDisplayName(*path), std::nullopt};
        if (const auto installed = workspace.installedApplication(*path)) {
            if (byName && !installed->name.empty()) info.name = installed->name;
            info.icon = installed->icon();
        }
        return info;
    }
    // Reached only when the application is neither running nor found on disk, so a remembered name
    // never overrides a current one.
    if (byName && defaults)
        if (auto name = pickedName(*defaults, bundleID)) return {std::move(*name), std::nullopt};
    return {bundleID, std::nullopt};
}

namespace {

// Compares lowercased copies, so "alpha" comes before "Zed", which a plain byte comparison would
// put first. Names equal but for case keep the order they came in.
std::vector<RunningAppEntry> sortedByName(std::vector<RunningAppEntry> entries) {
    const auto lower = [](std::string s) {
        // The character goes in as unsigned char because std::tolower is undefined for negative
        // values other than EOF, which bytes of non-ASCII names can be where char is signed.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const RunningAppEntry& a, const RunningAppEntry& b) { return lower(a.name) < lower(b.name); });
    return entries;
}

// The applications never offered for exclusion: those already excluded, and this program.
std::set<std::string> notToOffer(const SectionServices& services) {
    // Starts from a copy of the excluded identifiers, which the callers then extend with each
    // application they list.
    std::set<std::string> out(services.settings->blacklistedBundleIDs().begin(),
                              services.settings->blacklistedBundleIDs().end());
    if (services.bundle)
        if (const auto own = services.bundle->identifier()) out.insert(*own);
    return out;
}

}  // namespace

std::vector<RunningAppEntry> runningAppEntries(const SectionServices& services) {
    std::vector<RunningAppEntry> out;
    if (!services.workspace || !services.settings) return out;
    // An application running as several processes (two terminals) is one application.
    std::set<std::string> skipped = notToOffer(services);
    // The process id also keeps this program out when its bundle, and so its own identifier, is
    // not available.
    const int32_t ownPid = services.workspace->ownPid();
    for (const RunningApplication& app : services.workspace->runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || !app.bundleIdentifier || app.pid == ownPid) continue;
        const std::string& id = *app.bundleIdentifier;
        // One insert does two jobs: it fails for an identifier that is not to be offered and for
        // one already listed. Of two processes with the same identifier, the first gives the entry
        // and the second is skipped.
        if (!skipped.insert(id).second) continue;
        out.push_back({id, app.localizedName.value_or(id), app.icon()});
    }
    return sortedByName(std::move(out));
}

// Works as runningAppEntries does, but over the applications on disk. Entries without an
// identifier are left out, since exclusion is stored by identifier, and an empty name falls back
// to the one made from the path.
std::vector<RunningAppEntry> installedAppEntries(const SectionServices& services) {
    std::vector<RunningAppEntry> out;
    if (!services.workspace || !services.settings) return out;
    std::set<std::string> skipped = notToOffer(services);
    for (const InstalledApplication& app : services.workspace->installedApplications()) {
        if (app.bundleIdentifier.empty() || !skipped.insert(app.bundleIdentifier).second) continue;
        out.push_back(
            {app.bundleIdentifier, app.name.empty() ? applicationDisplayName(app.path) : app.name, app.icon()});
    }
    return sortedByName(std::move(out));
}

// Edits a copy and hands it back through the setter. An identifier already present returns early,
// so the list gains no duplicate and the setter is not called.
void appendExcludedBundleID(AppSettings& settings, const std::string& bundleID) {
    std::vector<std::string> ids = settings.blacklistedBundleIDs();
    if (std::find(ids.begin(), ids.end(), bundleID) != ids.end()) return;
    ids.push_back(bundleID);
    settings.setBlacklistedBundleIDs(std::move(ids));
}

// Erases every occurrence. The setter is called even when the identifier was not in the list.
void removeExcludedBundleID(AppSettings& settings, const std::string& bundleID) {
    std::vector<std::string> ids = settings.blacklistedBundleIDs();
    std::erase(ids, bundleID);
    settings.setBlacklistedBundleIDs(std::move(ids));
}

// The name is stored beside the identifier only where applications are picked by name, the same
// condition under which excludedAppInfo looks it up. It lets the row keep a readable name once the
// application is neither running nor installed.
void excludePickedApplication(const SectionServices& services, const std::string& bundleID, const std::string& name) {
    if (!services.settings) return;
    appendExcludedBundleID(*services.settings, bundleID);
    if (services.defaults && services.workspace && services.workspace->picksApplicationsByName())
        setPickedName(*services.defaults, bundleID, name);
}

void chooseExcludedApplication(const SectionServices& services) {
    if (!services.dialogs || !services.workspace || !services.settings) return;
    FilePanelSpec spec;
    spec.title = services.text("excluded.choosePanelTitle", "Choose an Application");
    spec.allowedExtensions = {"app"};
    spec.filterName = services.text("excluded.chooseFilter", "Applications");
    spec.directory = "/Applications";
    spec.canCreateDirectories = false;
    // No path means that nothing was chosen, and the settings stay as they were.
    const auto path = services.dialogs->runOpenPanel(spec);
    if (!path) return;
    const auto app = services.workspace->installedApplication(path->string());
    // A chosen file that yields no application or no identifier is dropped without a message,
    // because there is nothing to store for it.
    if (!app || app->bundleIdentifier.empty()) return;
    appendExcludedBundleID(*services.settings, app->bundleIdentifier);
}

namespace {

// Without a workspace there is nothing to look up, so the identifier stands in as the name and
// there is no icon.
ExcludedAppInfo currentInfo(const SectionServices& services, const std::string& bundleID) {
    return services.workspace ? excludedAppInfo(*services.workspace, bundleID, services.defaults)
                              : ExcludedAppInfo{bundleID, {}};
}

// What a row shows of its application, to tell whether the screen still shows it.
std::string shownSignature(const ExcludedAppInfo& info) {
    // The unit separator between the parts keeps neighbouring values from running together: "ab"
    // then "c" must not read the same as "a" then "bc". Without an icon the signature is the name
    // alone, so an icon appearing or going counts as a change.
    std::string sig = info.name;
    if (info.icon)
        sig += '\x1f' + info.icon->initial + '\x1f' + info.icon->imagePath.value_or("") + '\x1f' +
               std::to_string(info.icon->color);
    return sig;
}

// What the rows drew of each application, held up against what the applications say now. An installed
// application's entry can change or go while the rows show (its file renamed, edited or removed): the
// workspace tells of it as it happens, and the rows are drawn again then, not on the pointer's next visit.
// A read for a screen reader that finds a row out of date draws it again too, for a platform whose
// applications change without a word.
class ShownApplications {
public:
    ShownApplications(const SectionServices& services, SectionHostRef host)
        : services_(services), host_(std::move(host)) {
        // The section shown last is the one that hears: one settings panel shows the section at a time.
        if (services_.workspace)
            services_.workspace->onInstalledApplicationsChanged = scope_.bind([this] { installedChanged(); });
    }
    ShownApplications(const ShownApplications&) = delete;
    ShownApplications& operator=(const ShownApplications&) = delete;

    // Keeps only the latest drawing of each identifier. Rows call this from their const draw,
    // which works because the record lives in this shared object and not in the row.
    void drew(const std::string& bundleID, const ExcludedAppInfo& info) { drawn_[bundleID] = shownSignature(info); }
    // The list of installed applications to pick from: while it shows, any change of them is one it shows.
    void watchList(std::function<bool()> shown) { listShown_ = std::move(shown); }
    // The list was made anew from the applications as they are: where they change without a word, a read
    // for a screen reader may be what found the change, and the window shows it too.
    void relisted() { repaint(); }
    // A read of the application's info for another reason (its row listed for a screen reader).
    void read(const std::string& bundleID, const ExcludedAppInfo& info) {
        // A row that has not been drawn since the last repaint has no record, so there is nothing
        // on screen to be out of date and no repaint is asked for.
        const auto it = drawn_.find(bundleID);
        if (it != drawn_.end() && it->second != shownSignature(info)) repaint();
    }

private:
    void installedChanged() {
        // An open list may show applications that have no record in drawn_, so any change repaints
        // without comparing signatures.
        if (listShown_ && listShown_()) {
            repaint();
            return;
        }
        // With the list closed only the excluded rows matter; the first one whose signature
        // differs is enough, since a repaint redraws them all.
        for (const auto& [id, sig] : drawn_)
            if (shownSignature(currentInfo(services_, id)) != sig) {
                repaint();
                return;
            }
    }
    // On the next turn: the read may come from the panel's own pass over its rows.
    void repaint() {
        // Several changes before the next turn share one repaint. The flag is cleared before the
        // host is told, so a change found while redrawing can post another.
        if (repaintPosted_ || !services_.runLoop) return;
        repaintPosted_ = true;
        scope_.post(*services_.runLoop, [this] {
            repaintPosted_ = false;
            drawn_.clear();  // drawn again below, as they are now
            if (host_) host_->changed();
        });
    }

    // Held by reference, so the services must outlive this object. The scope is declared last and
    // is therefore destroyed first, while the members its callbacks use still exist.
    const SectionServices& services_;
    SectionHostRef host_;
    std::map<std::string, std::string> drawn_;
    std::function<bool()> listShown_;
    bool repaintPosted_ = false;
    LifetimeScope scope_;
};

// One excluded application: icon, name and a remove button. It stores only the identifier and
// shares the record of what was drawn with its sibling rows.
class ExcludedAppRow final : public RowItem {
public:
    ExcludedAppRow(const SectionServices& services, std::string bundleID, std::shared_ptr<ShownApplications> shown)
        : services_(services), bundleID_(std::move(bundleID)), shown_(std::move(shown)) {}
    double height(const RowContext&) const override { return 28; }
    ExcludedAppInfo info() const { return currentInfo(services_, bundleID_); }
    // Used for both the drawn symbol and the button's element, so the two cannot drift apart. In a
    // row from x 0 to 300 and y 0 to 28 this gives a 16-point square at (278, 6).
    Rect removeFrame(const Rect& f) const { return Rect(f.maxX() - 6 - 16, f.midY() - 8, 16, 16); }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const ExcludedAppInfo i = info();
        // Records the very info drawn below; looking it up a second time could record something
        // other than what is on screen.
        if (shown_) shown_->drew(bundleID_, i);
        const Rect icon(frame.minX() + 6, frame.midY() - 10, 20, 20);
        // An application with no known icon gets a question mark badge centred where the icon
        // would be.
        if (i.icon) drawAppIcon(out, icon, *i.icon, opacity);
        else
            panel::drawBadge(out, Point{icon.midX(), icon.midY()}, "questionmark.app",
                             panel::badgeLook(false, 1.0, std::nullopt, ctx.env), opacity);
        const Rect remove = removeFrame(frame);
        // The name runs from 8 points after the icon to 6 points before the remove button: in a
        // row 300 wide starting at 0 the icon ends at 26, so the text starts at 34, is 238 wide
        // and ends at 272.
        out.push_back(
            panel::textCommand(Rect(icon.maxX() + 8, frame.minY(), remove.minX() - 6 - icon.maxX() - 8, frame.height()),
                               i.name, 12.5, panel::themeWeightRegular, panel::labelColor(ctx.env.scheme), opacity));
        out.push_back(
            panel::symbolCommand(remove, "minus.circle.fill", 13, panel::secondaryLabelColor(ctx.env.scheme), opacity));
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        const ExcludedAppInfo i = info();
        // Lets a read notice that the drawn row is stale. The repaint it may cause is posted, so
        // the rows are not disturbed while their elements are being collected.
        if (shown_) shown_->read(bundleID_, i);
        PanelElement row;
        row.role = "group";
        row.name = i.name;
        row.value = bundleID_;
        row.frame = frame;
        row.parent = parent;
        // Taken before the push, so it is the position the row's group is about to get; the remove
        // button names it as its parent.
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(row));
        PanelElement remove;
        remove.role = "button";
        remove.name = services_.text("excluded.remove", "Remove");
        remove.context = i.name;
        remove.frame = removeFrame(frame);
        remove.parent = index;
        AppSettings* settings = services_.settings;
        UserDefaults* defaults = services_.defaults;
        const std::string id = bundleID_;
        auto changed = ctx.changed;
        // Captures copies and plain pointers, not the row itself, because changing the settings
        // can lead to the rows being rebuilt while the press is still running.
        remove.press = [settings, defaults, id, changed] {
            removeExcludedBundleID(*settings, id);
            // The remembered name goes together with the exclusion, so no name is left behind for
            // an identifier that is no longer listed.
            if (defaults) setPickedName(*defaults, id, std::nullopt);
            if (changed) changed();
        };
        out.push_back(std::move(remove));
    }

private:
    const SectionServices& services_;
    std::string bundleID_;
    std::shared_ptr<ShownApplications> shown_;
};

// One application on offer, from either list. The whole row is a single button, and the plus
// symbol is only drawn, with no element of its own.
class RunningAppRow final : public RowItem {
public:
    RunningAppRow(RunningAppEntry entry, std::function<void(const RunningAppEntry&)> onSelect)
        : entry_(std::move(entry)), onSelect_(std::move(onSelect)) {}
    double height(const RowContext&) const override { return 28; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const Rect icon(frame.minX() + 6, frame.midY() - 10, 20, 20);
        drawAppIcon(out, icon, entry_.icon, opacity);
        // The 70 points taken off the width leave room for the icon and the plus: in a row 300
        // wide starting at 0 the name spans 34 to 264 and the plus begins at 280.
        out.push_back(panel::textCommand(Rect(icon.maxX() + 8, frame.minY(), frame.width() - 70, frame.height()),
                                         entry_.name, 12.5, panel::themeWeightRegular, panel::nestedTitleTint(ctx.env),
                                         opacity));
        out.push_back(panel::symbolCommand(Rect(frame.maxX() - 6 - 14, frame.midY() - 7, 14, 14), "plus.circle", 12,
                                           panel::secondaryLabelColor(ctx.env.scheme), opacity));
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e;
        e.role = "button";
        e.name = entry_.name;
        e.value = entry_.id;
        e.frame = frame;
        e.parent = parent;
        auto onSelect = onSelect_;
        const RunningAppEntry entry = entry_;
        auto changed = ctx.changed;
        // The selection runs before the change callback, so whatever reacts to the callback
        // already sees the new exclusion. The entry and callbacks are copies, so the press does
        // not depend on this row still existing.
        e.press = [onSelect, entry, changed] {
            onSelect(entry);
            if (changed) changed();
        };
        out.push_back(std::move(e));
    }

private:
    RunningAppEntry entry_;
    std::function<void(const RunningAppEntry&)> onSelect_;
};

// Serves as a signature of the list: adding, removing or reordering identifiers changes it, and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& ids) {
    std::string s;
    for (const auto& id : ids) s += id + '\n';
    return s;
}

// Says when a chooser reads its applications: even with its list closed, or only while the list is
// open, for a source that is costly to read.
enum class ListRead { Always, WhileOpen };

// A disclosure row and the list of applications it reveals; choosing one excludes it and closes the list.
// `relisted` hears of each time the list is made anew after the first. Returns whether the list shows.
std::function<bool()> addAppChooser(RowItems& items, const SectionServices& services, RowBase row,
                                    std::vector<RunningAppEntry> (*entries)(const SectionServices&), ListRead read,
                                    std::function<void()> relisted = {}) {
    const SectionServices* sv = &services;
    // Shared by the disclosure row, the reveal group, the picked rows and the returned function,
    // so that all of them see one open state for as long as any of them lives.
    auto open = std::make_shared<bool>(false);
    items.push_back(panel::makeDisclosureRow(
        std::move(row), nullptr, [open] { return *open; }, [open] { *open = !*open; }));
    const auto listed = [open, read] { return read == ListRead::Always || *open; };
    RowItems list;
    // The first function sums up what the list would show and the second makes its rows; both ask
    // `listed`, so they agree on when the list counts as empty.
    list.push_back(makeDynamicGroup(
        [sv, entries, listed] {
            std::string sig;
            if (listed())
                for (const auto& e : entries(*sv)) sig += e.id + '\x1f' + e.name + '\n';
            return sig;
        },
        [sv, open, entries, listed, relisted, built = std::make_shared<bool>(false)] {
            RowItems rows;
            // The exchange returns false on the first build and true on later ones, so `relisted`
            // stays quiet for the initial list. It comes before the closed check, so a rebuild
            // with the list closed reports too.
            if (std::exchange(*built, true) && relisted) relisted();
            if (!listed()) return rows;
            for (auto& e : entries(*sv))
                rows.push_back(std::make_unique<RunningAppRow>(std::move(e), [sv, open](const RunningAppEntry& picked) {
                    excludePickedApplication(*sv, picked.id, picked.name);
                    *open = false;
                }));
            return rows;
        }));
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(list)));
    // The run loop is dereferenced here, so the services must have one by the time the section is
    // built.
    items.push_back(panel::makeRevealGroup(
        *services.runLoop, [open] { return *open; }, std::move(nested)));
    return [open] { return *open; };
}

}  // namespace

// Needs the settings and the run loop to be set; a missing workspace is allowed and leads to the
// plain file dialog.
std::unique_ptr<panel::SectionBody> makeExcludedAppsSection(const SectionServices& services) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    // The same host goes to the shared record and, at the end, to the section body, which is how a
    // repaint asked for by a row reaches the panel showing this section.
    auto host = std::make_shared<SectionHost>();
    auto shown = std::make_shared<ShownApplications>(services, host);
    RowItems items;
    // Keyed on the identifiers alone: a changed name or icon does not alter this signature, and
    // such changes are followed by the shared record instead.
    items.push_back(makeDynamicGroup(
        [s] { return joined(s->blacklistedBundleIDs()); },
        [sv, s, shown] {
            RowItems rows;
            // An empty list shows a centred caption in place of rows.
            if (s->blacklistedBundleIDs().empty()) {
                CaptionStyle style;
                style.centred = true;
                style.top = 14;
                style.bottom = 14;
                rows.push_back(makeCaption([sv] { return sv->text("No excluded apps", "No excluded apps"); }, style));
            }
            for (const std::string& id : s->blacklistedBundleIDs())
                rows.push_back(std::make_unique<ExcludedAppRow>(*sv, id, shown));
            return rows;
        }));
    items.push_back(panel::makeHairline());
    addAppChooser(items, services, RowBase{"Add Running App", "plus.circle"}, runningAppEntries, ListRead::Always);
    // Where the workspace picks by name, an inline list of installed applications opens in the
    // panel; otherwise the row opens a file dialog.
    if (services.workspace && services.workspace->picksApplicationsByName()) {
        // The installed applications by name and icon: reading them costs a walk of the disk.
        shown->watchList(addAppChooser(items, services, RowBase{"Choose from Applications…", "folder"},
                                       installedAppEntries, ListRead::WhileOpen, [shown] { shown->relisted(); }));
    } else {
        items.push_back(
            makeActionRow(RowBase{"Choose from Applications…", "folder"}, [sv] { chooseExcludedApplication(*sv); }));
    }
    // Each key is also passed as its own fallback text.
    return makeSectionBody(*services.runLoop, std::move(items), host,
                           [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
