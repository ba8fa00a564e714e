/*
 * Keeps the custom layouts as one list in memory and stores the whole list as JSON in the user
 * defaults. add, update, setHotkey and deleteLayout edit a copy of all_, swap it in through
 * replaceAll, which tells observers, then save, and only then run the callbacks, so a callback
 * finds the new list in memory. setAll swaps the list without saving or running callbacks. The
 * constructor runs load; data that can't be read is held in unreadableData_ until a save has put
 * it aside.
 */
#include "layouts/custom_layout_store.h"

#include "settings/localization.h"
#include "foundation/corrupt_backup.h"
#include "platform/shared/bounded_json.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/program_wide.h"
#include "platform/log.h"
#include "foundation/json_coding.h"

namespace qv {

namespace {
const Logger& appLog() {
    static const Logger logger("app");
    return logger;
}
}  // namespace

CustomLayoutStore::CustomLayoutStore(UserDefaults& defaults, std::function<double()> now)
    : defaults_(defaults), now_(std::move(now)) {
    load();
}

CustomLayoutStore& CustomLayoutStore::shared() { return ProgramWide<CustomLayoutStore>::get("CustomLayoutStore"); }

std::vector<Uuid> CustomLayoutStore::favoriteLayoutsNewestFirst() const {
    std::vector<const CustomLayout*> favorites;
    for (const auto& l : all_)
        if (l.isFavorite) favorites.push_back(&l);
    // Stable, so favorites with the same date keep their order in the list. The pointers stay good
    // because all_ is not changed before the ids are copied out.
    std::stable_sort(favorites.begin(), favorites.end(), [](const CustomLayout* a, const CustomLayout* b) {
        return a->updatedAt.secondsSince2001 > b->updatedAt.secondsSince2001;
    });
    std::vector<Uuid> ids;
    ids.reserve(favorites.size());
    for (const CustomLayout* l : favorites) ids.push_back(l->id);
    return ids;
}

void CustomLayoutStore::setAll(std::vector<CustomLayout> layouts) { replaceAll(std::move(layouts)); }

void CustomLayoutStore::replaceAll(std::vector<CustomLayout> layouts) {
    // An equal list is assigned outside withMutation, so observers are not told of a change that
    // isn't one.
    if (layouts == all_) {
        all_ = std::move(layouts);
        return;
    }
    observation_.withMutation("all", [&] { all_ = std::move(layouts); });
}

// Gives all_.size() for an unknown id; callers must compare against it before indexing.
size_t CustomLayoutStore::indexOf(const Uuid& id) const {
    for (size_t i = 0; i < all_.size(); ++i)
        if (all_[i].id == id) return i;
    return all_.size();
}

std::optional<CustomLayout> CustomLayoutStore::layout(const Uuid& id) const {
    for (const auto& l : all_)
        if (l.id == id) return l;
    return std::nullopt;
}

std::optional<Uuid> CustomLayoutStore::layoutUsingHotkey(const KeyCombo& combo,
                                                         const std::optional<Uuid>& excluding) const {
    for (const auto& l : all_) {
        if (excluding && l.id == *excluding) continue;
        if (l.hotkey && *l.hotkey == combo) return l.id;
    }
    return std::nullopt;
}

std::string CustomLayoutStore::nextDefaultName(std::string_view format) const {
    // A format without its number would name every layout alike, and the search below would never end.
    if (formatIntegers(format, {1}) == formatIntegers(format, {2})) format = kDefaultNameFormat;
    std::set<std::string> names;
    for (const auto& l : all_) names.insert(l.name);
    // Counting starts past the list's size and skips taken names: with layouts numbered 1 to 3 and
    // the first deleted, two remain, so 3 is tried, found taken, and 4 is returned.
    for (size_t n = all_.size() + 1;; ++n) {
        std::string candidate = formatIntegers(format, {static_cast<long long>(n)});
        if (!names.count(candidate)) return candidate;
    }
}

void CustomLayoutStore::add(const CustomLayout& layout) {
    auto next = all_;
    next.push_back(layout);
    replaceAll(std::move(next));
    save();
    call(onChanged);
    if (layout.hotkey) call(onHotkeysChanged);
}

void CustomLayoutStore::update(const CustomLayout& layout) {
    const size_t index = indexOf(layout.id);
    // An unknown id is added instead, and then keeps the date the caller gave it; only a replaced
    // layout is stamped with the current time.
    if (index == all_.size()) {
        add(layout);
        return;
    }
    // Copied before the list is replaced, so that setting, changing or removing the hot key can be
    // told from an edit that leaves it alone.
    const std::optional<KeyCombo> previousHotkey = all_[index].hotkey;
    CustomLayout stamped = layout;
    stamped.updatedAt = Date{now_()};
    auto next = all_;
    next[index] = stamped;
    replaceAll(std::move(next));
    save();
    call(onChanged);
    if (previousHotkey != stamped.hotkey) call(onHotkeysChanged);
}

void CustomLayoutStore::setHotkey(const std::optional<KeyCombo>& hotkey, const Uuid& id) {
    const size_t index = indexOf(id);
    // Setting the hot key a layout already has changes neither its date nor the stored data, and
    // runs no callback.
    if (index == all_.size() || all_[index].hotkey == hotkey) return;
    auto next = all_;
    next[index].hotkey = hotkey;
    // The list is replaced twice, so observers can see the new hot key with the old date before
    // the new date follows; saving and the callbacks happen once, after both.
    replaceAll(next);
    next[index].updatedAt = Date{now_()};
    replaceAll(std::move(next));
    save();
    call(onChanged);
    call(onHotkeysChanged);
}

std::optional<CustomLayout> CustomLayoutStore::duplicate(const Uuid& id) {
    const auto source = layout(id);
    if (!source) return std::nullopt;
    const Date now{now_()};
    // The copy gets its own id and no hot key, so two layouts don't claim one combination and add
    // has no hot key change to report.
    CustomLayout copy{Uuid::random(), source->name + " Copy", source->slots, false, std::nullopt, now, now};
    add(copy);
    return copy;
}

void CustomLayoutStore::deleteLayout(const Uuid& id) {
    const size_t index = indexOf(id);
    if (index == all_.size()) return;
    const bool hadHotkey = all_[index].hotkey.has_value();
    auto next = all_;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    replaceAll(std::move(next));
    save();
    // Runs before the general callbacks, when the layout is already gone from the list and can't
    // be looked up by this id.
    if (onLayoutDeleted) onLayoutDeleted(id);
    call(onChanged);
    if (hadHotkey) call(onHotkeysChanged);
}

void CustomLayoutStore::load() {
    const auto data = defaults_.data(kDefaultsKey);
    if (!data) return;
    try {
        const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        // Checked before parsing, so text nested too deeply is refused before a document is built
        // from it.
        if (!jsonDepthWithin(text)) throw DecodingError("The data is nested too deeply to be read.");
        const auto j = nlohmann::json::parse(text);
        if (!j.is_array()) throw DecodingError("Expected to decode an array of custom layouts.");
        std::vector<CustomLayout> layouts;
        // Decoded into a local list: one element that throws rejects the whole array, and all_
        // never holds part of it.
        for (const auto& element : j) layouts.push_back(customLayoutFromJson(element));
        unreadableData_.reset();
        unreadableDataKey_.reset();
        replaceAll(std::move(layouts));
    } catch (const std::exception& e) {
        appLog().error("Failed to load custom layouts: %s", e.what());
        unreadableData_ = *data;
        unreadableDataKey_ = kDefaultsKey;
        replaceAll({});
    }
}

void CustomLayoutStore::save() {
    std::string text;
    try {
        nlohmann::json j = nlohmann::json::array();
        for (const auto& l : all_) j.push_back(customLayoutToJson(l));
        // The text is complete before the defaults are touched, so a failure here leaves the
        // stored list as it was, while the change stays in memory.
        text = json_coding::storedText(j);
    } catch (const std::exception& e) {
        appLog().error("Failed to save custom layouts: %s", e.what());
        if (onSaveFailed) onSaveFailed();
        return;
    }
    if (unreadableData_) {
        // The list in memory started empty because the stored one could not be read; keep that data
        // rather than writing over the user's only copy of it.
        const auto key = preserveUnreadableData(defaults_, kCorruptBackupKey, *unreadableData_);
        if (key.empty()) {
            appLog().error("Unreadable custom layouts could not be preserved; not saving over them.");
            // unreadableData_ is still set here, so the next save tries again to preserve it
            // before writing.
            return;
        }
        appLog().error("Unreadable custom layouts preserved under \"%s\" before saving.", key.c_str());
        unreadableData_.reset();
        unreadableDataKey_ = key;
    }
    defaults_.set(kDefaultsKey, dataFromString(text));
}

}  // namespace qv
