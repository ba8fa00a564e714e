#pragma once
// The user's custom layouts: loaded from the user defaults ("customLayouts.v1") at first use, changed only
// through the operations below, each of which saves the whole list at once and reports through the two
// callbacks. Observers of `all` hear of every real change of the list.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/custom_layout.h"
#include "platform/shared/user_defaults.h"
#include "settings/custom_layout_directory.h"
#include "settings/observation.h"

namespace qv {

class CustomLayoutStore final : public CustomLayoutDirectory {
public:
    static constexpr const char* kDefaultsKey = "customLayouts.v1";
    // Where stored data that could not be read is kept before the first save replaces it.
    static constexpr const char* kCorruptBackupKey = "customLayouts.v1.corrupt-backup";

    // `now` gives the wall clock in seconds since 2001-01-01. The store loads at once.
    CustomLayoutStore(UserDefaults& defaults, std::function<double()> now);

    // The running program's store (see `ProgramWide`).
    static CustomLayoutStore& shared();

    std::function<void()> onChanged;
    std::function<void()> onHotkeysChanged;
    // A save could not encode the list: the change stays in memory only, and the user must hear of it.
    std::function<void()> onSaveFailed;
    // A layout was deleted (before `onChanged`): the favourites drop it.
    std::function<void(const Uuid&)> onLayoutDeleted;

    const std::vector<CustomLayout>& all() const { return all_; }
    // Replaces the list, telling observers only when it differs; never saves and never calls the callbacks.
    void setAll(std::vector<CustomLayout> layouts);

    std::optional<CustomLayout> layout(const Uuid& id) const;
    bool containsLayout(const Uuid& id) const override { return indexOf(id) != all_.size(); }
    std::vector<Uuid> favoriteLayoutsNewestFirst() const override;
    // The first layout holding the combination whose identifier is not `excluding`.
    std::optional<Uuid> layoutUsingHotkey(const KeyCombo& combo, const std::optional<Uuid>& excluding) const;
    // `format` ("Custom Layout %lld", as the interface language of the moment writes it) with the smallest
    // N above the number of layouts that no layout is named yet.
    std::string nextDefaultName(std::string_view format = kDefaultNameFormat) const;
    static constexpr const char* kDefaultNameFormat = "Custom Layout %lld";

    void add(const CustomLayout& layout);
    void update(const CustomLayout& layout);
    void setHotkey(const std::optional<KeyCombo>& hotkey, const Uuid& id);
    std::optional<CustomLayout> duplicate(const Uuid& id);
    void deleteLayout(const Uuid& id);

    void load();
    void save();

    // The user-defaults key that holds stored layouts the load could not read: the store's own key until
    // the first save copies them aside, then the key they were kept under. Nothing when all was read.
    std::optional<std::string> unreadableDataKey() const { return unreadableDataKey_; }

    ObservationRegistrar& observation() { return observation_; }

private:
    void replaceAll(std::vector<CustomLayout> layouts);
    // The position of the layout with `id`, or the list's size when there is none.
    size_t indexOf(const Uuid& id) const;
    void call(const std::function<void()>& callback) const {
        if (callback) callback();
    }

    UserDefaults& defaults_;
    std::function<double()> now_;
    std::vector<CustomLayout> all_;
    ObservationRegistrar observation_;
    // Stored data the last load could not read, kept aside before a save writes over it.
    std::optional<Data> unreadableData_;
    std::optional<std::string> unreadableDataKey_;
};

}  // namespace qv
