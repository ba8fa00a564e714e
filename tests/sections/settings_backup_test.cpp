// The settings backup file: what an export writes, what reading refuses before anything changes, and an
// import that replaces the settings, the favourites, the custom layouts, the workspaces and the language.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "sections/settings_backup.h"
#include "sections_harness.h"
#include "settings/app_settings.h"
#include "settings/settings_snapshot.h"

namespace qv::test {
namespace {

using sections::BackupError;
using json = nlohmann::json;

// Each test starts from one custom layout, one workspace, a favourite that names the layout, and
// German as the language, all held by the harness. An export is taken as bytes, or parsed and
// edited through exported() and bytes(), and then handed to applySettingsBackup or
// decodeSettingsBackup. Tests that compare whole states take a World before and after. The order
// matters: the file must be exported before the live state is changed, or there would be no
// difference left for the import to undo.
class SettingsBackupTest : public ::testing::Test {
protected:
    // Declared before backup, which holds pointers into it: members are destroyed in reverse
    // order, so the service goes first.
    SectionsHarness h;
    std::unique_ptr<sections::SettingsBackupService> backup;
    const Uuid layoutID = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const Uuid workspaceID = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3302");

    void SetUp() override {
        backup = std::make_unique<sections::SettingsBackupService>(sections::SettingsBackupService::Services{
            h.world.settings.get(), h.world.store.get(), h.spaces.get(), h.localization.get(), &h.bundle,
            &h.world.defaults, [this] { return h.loop.absoluteTime(); }});
        CustomLayout l;
        l.id = layoutID;
        l.name = "Reading";
        l.slots = {Rect(0, 0, 0.3, 1), Rect(0.3, 0, 0.7, 1)};
        l.hotkey = KeyCombo{40, carbon::kControl | carbon::kShift};
        // The quarter second gives the layout a fraction for the file to lose. The workspace below
        // gets the bare clock time, because the restore test compares workspaces without
        // correcting their dates.
        l.createdAt = Date{h.loop.absoluteTime() + 0.25};
        l.updatedAt = l.createdAt;
        h.world.store->add(l);
        workspaces::Workspace w;
        w.id = workspaceID;
        w.name = "Desk";
        w.createdAt = h.loop.absoluteTime();
        w.updatedAt = w.createdAt;
        // A result that tests true ends SetUp here, before the favourite and the language are set.
        ASSERT_FALSE(h.spaces->add(w));
        h.settings().addFavorite(FavoriteLayoutRef::custom(layoutID));
        h.localization->setLanguage(AppLanguage::de);
    }

    json exported() {
        const Data data = backup->exportSettingsBackup();
        return json::parse(stringFromData(data));
    }
    // Dumps without the export's indentation, so the imports that use it also show that reading
    // does not depend on the whitespace.
    static Data bytes(const json& j) { return dataFromString(j.dump()); }

    // Everything an import may change, to show that a refused file changed nothing.
    struct World {
        AppSettingsSnapshot snapshot;
        std::vector<FavoriteLayoutRef> favorites;
        std::vector<CustomLayout> layouts;
        std::vector<workspaces::Workspace> workspaces;
        AppLanguage language;
        // Compares member by member, so a change in the order of a list counts as a difference
        // too.
        bool operator==(const World&) const = default;
    };
    World world() const {
        return {h.world.settings->makeSnapshot(), h.world.settings->unifiedFavorites(), h.world.store->all(),
                h.spaces->all(), h.localization->language()};
    }
};

TEST_F(SettingsBackupTest, AnExportHasTheEightKeysSortedWithISODates) {
    // Set after SetUp has built the service, so the version has to be read at the time of the
    // export.
    h.bundle.setInfoString("CFBundleShortVersionString", "2.4.1");
    const Data data = backup->exportSettingsBackup();
    const std::string text = stringFromData(data);
    EXPECT_NE(text.find("\n  \"appSettings\""), std::string::npos) << "pretty-printed";
    const json doc = json::parse(text);
    std::vector<std::string> keys;
    // nlohmann's default object is a sorted map, so this walk yields sorted keys whatever the text
    // holds. It proves which keys exist, and the find comparisons below prove their order.
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appSettings", "appVersion", "customLayouts", "exportedAt", "favorites",
                                              "language", "schemaVersion", "workspaces"}));
    // The order in the text itself, not only in the parsed object.
    EXPECT_LT(text.find("\"appVersion\""), text.find("\"customLayouts\""));
    EXPECT_LT(text.find("\"favorites\""), text.find("\"language\""));
    EXPECT_EQ(doc["schemaVersion"], 1);
    EXPECT_EQ(doc["appVersion"], "2.4.1");
    EXPECT_EQ(doc["language"], "de");
    // The loop is not advanced between the export and this line, so both read the same time.
    EXPECT_EQ(doc["exportedAt"], json_coding::isoDateText(h.loop.absoluteTime()));
    EXPECT_TRUE(doc["customLayouts"][0]["createdAt"].is_string());
    EXPECT_TRUE(doc["workspaces"][0]["createdAt"].is_string());
    EXPECT_EQ(doc["favorites"].size(), h.settings().unifiedFavorites().size());

    // A bundle without a version must not make the export fail or drop the key.
    h.bundle.setInfoString("CFBundleShortVersionString", std::nullopt);
    EXPECT_EQ(exported()["appVersion"], "");
}

TEST_F(SettingsBackupTest, AnImportRestoresWhatWasExported) {
    const Data file = backup->exportSettingsBackup();
    const World before = world();

    // These edits touch all five parts of World, so the comparison at the end fails if the import
    // leaves one of them out.
    h.settings().setWindowGapsEnabled(true);
    h.settings().setSelectedModifierKeys({ModifierKey::control, ModifierKey::shift});
    h.settings().setKeyboardShortcut(ShortcutAction::centerWindow, std::nullopt);
    h.settings().removeFavorite(FavoriteLayoutRef::custom(layoutID));
    h.world.store->deleteLayout(layoutID);
    h.spaces->deleteWorkspace(workspaceID);
    h.localization->setLanguage(AppLanguage::fr);
    // The counters are attached after the deletions above, so they count only what the import
    // causes: one call for each store, however many entries it replaces.
    int layoutHotkeys = 0, workspaceHotkeys = 0;
    h.world.store->onHotkeysChanged = [&] { ++layoutHotkeys; };
    h.spaces->onHotkeysChanged = [&] { ++workspaceHotkeys; };

    const sections::ImportSummary summary = backup->applySettingsBackup(file);
    EXPECT_EQ(summary.schemaVersion, 1);
    EXPECT_EQ(summary.customLayoutCount, 1u);
    EXPECT_EQ(summary.workspaceCount, 1u);
    EXPECT_EQ(layoutHotkeys, 1);
    EXPECT_EQ(workspaceHotkeys, 1);

    World after = world();
    // The file keeps whole seconds: the layout's fraction of a second is gone, nothing else.
    ASSERT_EQ(after.layouts.size(), 1u);
    // With the clock at 100, SetUp's 100.25 must come back as 100.
    EXPECT_DOUBLE_EQ(after.layouts[0].createdAt.secondsSince2001,
                     std::floor(before.layouts[0].createdAt.secondsSince2001));
    // The fractions are put back by hand so that one comparison can cover everything else exactly.
    after.layouts[0].createdAt = before.layouts[0].createdAt;
    after.layouts[0].updatedAt = before.layouts[0].updatedAt;
    EXPECT_TRUE(after == before);
    // The restored lists were saved: a fresh store reads them back.
    CustomLayoutStore reread(h.world.defaults, [] { return 0.0; });
    EXPECT_EQ(reread.all().size(), 1u);
}

TEST_F(SettingsBackupTest, AnImportedShortcutWithoutAModifierGoesThroughTheLoadingRule) {
    json doc = exported();
    // The key code equals the default's, so only the modifiers tell the restored default from the
    // imported value.
    doc["appSettings"]["keyboardShortcuts"]["centerWindow"] = {{"keyCode", 13}, {"carbonModifiers", 0}};
    doc["appSettings"]["keyboardShortcuts"]["hideApp"] = {{"keyCode", 4}, {"carbonModifiers", 0}};
    backup->applySettingsBackup(bytes(doc));
    const auto& map = h.settings().keyboardShortcuts();
    EXPECT_EQ(map.at(ShortcutAction::centerWindow), (KeyCombo{13, carbon::kControl | carbon::kOption}))
        << "its default";
    // With no default to fall back on, the action must be missing from the map, not present with
    // an empty combination.
    EXPECT_EQ(map.count(ShortcutAction::hideApp), 0u) << "no default: no shortcut";
}

TEST_F(SettingsBackupTest, AFileThatIsNoBackupIsRefusedWithNothingChanged) {
    // Each case that needs a nearly valid file copies this one and spoils the copy, so the cases
    // do not affect each other.
    const json good = exported();
    struct Case {
        const char* what;
        std::function<Data()> file;
        BackupError::Kind kind;
    };
    const Case cases[] = {
        {"not JSON", [] { return dataFromString("{\"schemaVersion\": 1,"); }, BackupError::Kind::decodeFailed},
        {"another program's JSON",
         [] {
             // This parses as JSON, so the refusal has to come from decoding the fields.
             return bytes(json{{"name", "x"}, {"items", json::array()}});
         },
         BackupError::Kind::decodeFailed},
        {"no workspaces",
         [&] {
             json d = good;
             // A missing list is refused, while an empty one is accepted, as the test of the empty
             // layout list shows.
             d.erase("workspaces");
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"a date in another form",
         [&] {
             json d = good;
             d["exportedAt"] = 762523200;
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"an export date out of range",
         [&] {
             json d = good;
             // The shape is right and the values are not: month 13, day 45, hour 25. Matching the
             // pattern alone would let it through.
             d["exportedAt"] = "2025-13-45T25:61:61Z";
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"an export date with short fields",
         [&] {
             json d = good;
             // Here the numbers could pass as a date, but the fields lack their padding, so the
             // width of each field has to be checked as well.
             d["exportedAt"] = "25-3-1T1:2:3Z";
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"a layout date with a space in it",
         [&] {
             json d = good;
             // A reader that skips blanks before a number, as sscanf does for %d, would take this
             // as second 0. It also shows that dates inside a layout are read as strictly as the
             // export date.
             d["customLayouts"][0]["createdAt"] = "2025-03-01T12:00: 0Z";
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"a layout its store refuses",
         [&] {
             json d = good;
             // One bad entry refuses the whole file; it is not left out while the rest is
             // imported.
             d["customLayouts"][0].erase("id");
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
        {"a future schema",
         [&] {
             json d = good;
             d["schemaVersion"] = 2;
             return bytes(d);
         },
         BackupError::Kind::unsupportedSchemaVersion},
        {"a future schema that no longer decodes",
         [&] {
             json d = good;
             d["schemaVersion"] = 2;
             // Both faults are present, and the error is decodeFailed, so the fields are decoded
             // before the version is judged.
             d.erase("favorites");
             return bytes(d);
         },
         BackupError::Kind::decodeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the live settings differ from the exported file, so an import that wrote the
        // settings before failing would show in the comparison.
        h.settings().setWindowGapsEnabled(true);
        const World before = world();
        try {
            backup->applySettingsBackup(c.file());
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const BackupError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        EXPECT_TRUE(world() == before);
    }
}

TEST_F(SettingsBackupTest, EveryErrorHasItsFixedText) {
    using K = BackupError::Kind;
    // The third argument is the version, and it is the only part of the text that varies.
    EXPECT_EQ(BackupError(K::unsupportedSchemaVersion, "", 2).description(),
              "Unsupported backup version 2. Update Quorvane and try again.");
    // The detail "x" must not appear in the description.
    EXPECT_EQ(BackupError(K::decodeFailed, "x").description(), "The backup file is not a valid Quorvane export.");
    EXPECT_EQ(BackupError(K::encodeFailed, "x").description(), "Failed to encode your settings.");
    EXPECT_EQ(BackupError(K::fileReadFailed, "x").description(), "Could not read the selected file.");
    EXPECT_EQ(BackupError(K::fileWriteFailed, "x").description(), "Could not write the backup file.");
    EXPECT_EQ(BackupError(K::userCancelled, "").description(), "");
    json doc = exported();
    doc["schemaVersion"] = 2;
    try {
        // Decoding alone refuses the version, without an import, and the error carries the number
        // found in the file.
        backup->decodeSettingsBackup(bytes(doc));
        ADD_FAILURE();
    } catch (const BackupError& e) {
        EXPECT_EQ(e.version(), 2);
        EXPECT_STREQ(e.what(), "Unsupported backup version 2. Update Quorvane and try again.");
    }
}

TEST_F(SettingsBackupTest, ANumberThatIsNotFiniteCannotBeExported) {
    // JSON has no infinity, and nlohmann's dump would write null in its place, so the export must
    // notice the value itself.
    h.settings().setInnerGap(std::numeric_limits<double>::infinity());
    try {
        backup->exportSettingsBackup();
        ADD_FAILURE() << "exported";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.kind(), BackupError::Kind::encodeFailed);
    }
}

TEST_F(SettingsBackupTest, TheLanguageIsTakenOnlyWhenItIsOne) {
    // Null stands for a file without the key, "xx-YY" for text that names no known language, and 7
    // for a value of the wrong type.
    for (const json& language : {json(nullptr), json("xx-YY"), json(7)}) {
        SCOPED_TRACE(language.dump());
        json doc = exported();
        if (language.is_null()) doc.erase("language");
        else doc["language"] = language;
        h.localization->setLanguage(AppLanguage::ja);
        // Flipped after the export, so the live value is the opposite of the file's and only a
        // real import can bring it back.
        h.settings().setWindowGapsEnabled(!h.settings().windowGapsEnabled());
        const bool gaps = doc["appSettings"]["windowGapsEnabled"].get<bool>();
        // The wrong type makes the file invalid, while a missing or unknown language only leaves
        // the current one in place.
        if (language.is_number()) {
            EXPECT_THROW(backup->applySettingsBackup(bytes(doc)), BackupError);
            continue;
        }
        backup->applySettingsBackup(bytes(doc));
        EXPECT_EQ(h.localization->language(), AppLanguage::ja);
        EXPECT_EQ(h.settings().windowGapsEnabled(), gaps) << "the rest is imported";
    }
    json doc = exported();
    doc["language"] = "pt-BR";
    backup->applySettingsBackup(bytes(doc));
    EXPECT_EQ(h.localization->language(), AppLanguage::ptBR);
}

TEST_F(SettingsBackupTest, AnEmptyLayoutListDropsTheCustomFavourites) {
    json doc = exported();
    // The favourites in the file still name the layout, so the import has to check them against
    // the layouts it brings.
    doc["customLayouts"] = json::array();
    backup->applySettingsBackup(bytes(doc));
    EXPECT_TRUE(h.world.store->all().empty());
    for (const auto& f : h.settings().unifiedFavorites()) EXPECT_NE(f, FavoriteLayoutRef::custom(layoutID));
}

TEST_F(SettingsBackupTest, TheExportDateIsRememberedAndForgotten) {
    backup->rememberBackupExportDate(1234.0);
    // An assertion that ends the test, because the next line dereferences the result.
    ASSERT_TRUE(h.world.defaults.date(sections::kLastExportedAtKey));
    EXPECT_EQ(h.world.defaults.date(sections::kLastExportedAtKey)->secondsSince2001, 1234.0);
    // Passing no date must remove the key, not store some value that stands for never.
    backup->rememberBackupExportDate(std::nullopt);
    EXPECT_FALSE(h.world.defaults.object(sections::kLastExportedAtKey));
}

}  // namespace
}  // namespace qv::test
