/*
 * Holds the list of workspaces in memory and keeps it as one JSON array under a single defaults
 * key. A change copies the list, edits the copy, hands it to `setAll`, which tells observers only
 * of a real difference, and ends in `commit`, which saves and then calls `onChanged`. `save`
 * reuses the text in `encoded_` for each workspace that has not changed since it was last encoded.
 * Loading happens once, in the constructor, and sets unreadable bytes aside before it leaves the
 * list empty.
 */
#include "workspaces/workspace_store.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "foundation/app_log.h"
#include "foundation/corrupt_backup.h"
#include "foundation/json_coding.h"
#include "platform/shared/bounded_json.h"
#include "workspaces/text_compare.h"

namespace qv::workspaces {

namespace {
constexpr const char* kAllProperty = "all";

// Two absent hotkeys count as equal, so clearing one that is not set changes nothing.
bool sameHotkey(const std::optional<KeyCombo>& a, const std::optional<KeyCombo>& b) { return a == b; }
}  // namespace

WorkspaceStore::WorkspaceStore(UserDefaults& defaults, std::function<double()> now)
    : defaults_(defaults), now_(std::move(now)) {
    // Loading goes through `setAll` and not `commit`, so it neither writes the list back nor calls
    // `onChanged`.
    load();
}

void WorkspaceStore::setAll(std::vector<Workspace> workspaces) {
    // Equal lists are swapped without telling observers. The assignment still matters, as equality
    // leaves some things out, such as the position and index of a primary display's role.
    if (workspaces == all_) {
        all_ = std::move(workspaces);
        return;
    }
    observation_.withMutation(kAllProperty, [&] { all_ = std::move(workspaces); });
}

void WorkspaceStore::load() {
    const auto data = defaults_.data(kDefaultsKey);
    // Nothing stored yet is not an error: the list stays empty and no backup is made.
    if (!data) return;
    try {
        const auto j = parseBoundedJson(stringFromData(*data));
        // A parse failure that comes back as a discarded value is turned into an exception, so
        // malformed text and a faulty field take the same path below. One faulty workspace makes
        // the whole list unreadable.
        if (j.is_discarded()) throw DecodingError("The data couldn't be read because it isn't in the correct format.");
        setAll(workspacesFromJson(j));
    } catch (const std::exception& e) {
        AppLog::app().error("Failed to load workspaces: %s — preserving raw data under backup key.", e.what());
        // Must happen before the next save, which overwrites the main key. This function itself
        // writes nothing there.
        preserveUnreadable(*data);
        setAll({});
        return;
    }
    // Encoded now, at start, so that the user's first change does not pay for the whole list.
    try {
        // `toJson` throws on a non-finite number, so such a workspace is left out here rather than
        // costing the others their cached text. If an identifier occurs twice the last text stays;
        // `save` compares values before using it.
        for (const auto& w : all_)
            if (isFinite(w)) encoded_.insert_or_assign(w.id, Encoded{w, json_coding::storedText(toJson(w))});
    } catch (const std::exception&) {
        encoded_.clear();  // the first save encodes what it needs
    }
}

void WorkspaceStore::preserveUnreadable(const Data& data) {
    // A backup holding other bytes is an earlier, different corruption: the user's only copy of it.
    const std::string key = preserveUnreadableData(defaults_, kCorruptBackupKey, data);
    // With no backup key free, the main key is named, because the bytes still lie there until the
    // next save.
    unreadableDataKey_ = key.empty() ? std::string(kDefaultsKey) : key;
    if (key.empty()) AppLog::app().error("Unreadable workspaces could not be kept: every backup key holds other data.");
    else if (key != kCorruptBackupKey)
        AppLog::app().error("Workspace backup \"%s\" holds earlier unreadable data; keeping this one under \"%s\".",
                            kCorruptBackupKey, key);
}

// Builds the new cache and the list of texts first, and writes only when every workspace has been
// encoded. A failure on the way therefore leaves the stored bytes as they were.
void WorkspaceStore::save() {
    std::unordered_map<Uuid, Encoded> next;
    next.reserve(all_.size());
    std::vector<const std::string*> parts;
    parts.reserve(all_.size());
    std::vector<std::string> repeated;  // texts of identifiers met twice (kept apart from the cache)
    repeated.reserve(all_.size());      // no reallocation: `parts` points into it
    // Two brackets, then one byte per element for a comma. Texts of 10 and 20 bytes reserve 2 + 11
    // + 21 = 34 and fill 33, as the last element has no comma.
    size_t total = 2;
    try {
        // The JSON library would write a non-finite number as null, which the next load could not read.
        for (const auto& w : all_)
            if (!isFinite(w)) throw EncodingError("Unable to encode a non-finite number in JSON.");
        for (const auto& w : all_) {
            // The cache has room for one text per identifier, so a second workspace with the same
            // one is encoded apart and still written in its place in the list.
            if (next.count(w.id)) {
                repeated.push_back(json_coding::storedText(toJson(w)));
                parts.push_back(&repeated.back());
                total += repeated.back().size() + 1;
                continue;
            }
            const auto cached = encoded_.find(w.id);
            // The comparison covers the whole value, so any edit, even to `updatedAt` alone,
            // forces a new encoding. On a match the text is moved out of the old cache, which is
            // then replaced or cleared and never read again in this state.
            Encoded entry = cached != encoded_.end() && cached->second.value == w
                                ? std::move(cached->second)
                                : Encoded{w, json_coding::storedText(toJson(w))};
            const auto at = next.emplace(w.id, std::move(entry)).first;
            // Pointers to elements of an `unordered_map` survive rehashing, so later insertions do
            // not disturb this one.
            parts.push_back(&at->second.text);
            total += at->second.text.size() + 1;
        }
    } catch (const std::exception& e) {
        encoded_.clear();  // entries may have been moved out
        AppLog::app().error("Failed to save workspaces: %s", e.what());
        if (onSaveFailed) onSaveFailed();
        return;
    }
    // The list's text is its elements' texts joined, exactly as the encoder writes an array; written
    // straight into the stored bytes, without an intermediate copy of a text that may run to megabytes.
    Data data;
    data.reserve(total);
    data.push_back('[');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) data.push_back(',');
        data.insert(data.end(), parts[i]->begin(), parts[i]->end());
    }
    data.push_back(']');
    // Entries of workspaces no longer in the list go away with the old map. The pointers in
    // `parts` have done their work by now.
    encoded_ = std::move(next);
    defaults_.set(kDefaultsKey, std::move(data));
}

std::optional<Workspace> WorkspaceStore::workspace(const Uuid& id) const {
    const size_t i = indexOf(id);
    if (i == all_.size()) return std::nullopt;
    return all_[i];
}

// The first match in list order wins. `ignoring` lets a workspace that is being edited keep its
// own combination.
std::optional<Uuid> WorkspaceStore::workspaceUsingHotkey(const KeyCombo& hotkey,
                                                         const std::optional<Uuid>& ignoring) const {
    for (const auto& w : all_) {
        if (!w.hotkey || *w.hotkey != hotkey) continue;
        if (ignoring && w.id == *ignoring) continue;
        return w.id;
    }
    return std::nullopt;
}

// Compares without regard to case or surrounding space in the candidate: " Work " becomes "work"
// and collides with a stored "WORK". A blank candidate is never taken; `add` and `rename` report
// it as an empty name instead.
bool WorkspaceStore::isNameTaken(const std::string& candidate, const std::optional<Uuid>& ignoring) const {
    const std::string key = text::lowercased(text::trimmed(candidate));
    if (key.empty()) return false;
    return std::any_of(all_.begin(), all_.end(), [&](const Workspace& w) {
        if (ignoring && w.id == *ignoring) return false;
        return text::canonicallyEqual(text::lowercased(w.name), key);
    });
}

// An empty result means success. Every check comes before the list is touched, so a refused
// workspace leaves no trace.
WorkspaceStore::Result WorkspaceStore::add(const Workspace& workspace) {
    const std::string name = text::trimmed(workspace.name);
    if (name.empty()) return NameError::emptyName;
    if (isNameTaken(name, std::nullopt)) return NameError::duplicateName;
    // Refused here because one non-finite number would make `save` give up on the entire list.
    if (!isFinite(workspace)) return NameError::invalidValue;
    Workspace added = workspace;
    added.name = name;
    auto next = all_;
    next.push_back(std::move(added));
    setAll(std::move(next));
    commit();
    // Called after the commit, so a listener that reads the list back finds the new workspace in
    // it.
    if (workspace.hotkey && onHotkeysChanged) onHotkeysChanged();
    return std::nullopt;
}

// For "Work" this tries "Work Copy", then "Work Copy 2", "Work Copy 3" and so on. It ends because
// the list holds finitely many names.
std::string WorkspaceStore::uniqueWorkspaceName(const std::string& base) const {
    std::string candidate = base + " Copy";
    for (int n = 2; isNameTaken(candidate, std::nullopt); ++n) candidate = base + " Copy " + std::to_string(n);
    return candidate;
}

std::optional<Workspace> WorkspaceStore::duplicate(const Uuid& id) {
    const auto source = workspace(id);
    if (!source) return std::nullopt;
    Workspace copy = *source;
    copy.id = Uuid::random();
    copy.name = uniqueWorkspaceName(source->name);
    // A combination identifies one workspace in `workspaceUsingHotkey`, so the copy starts without
    // one.
    copy.hotkey.reset();
    copy.createdAt = copy.updatedAt = now_();
    // A value returned by `add` is an error. On success the copy is read back from the list, since
    // `add` may have trimmed its name.
    if (add(copy)) return std::nullopt;
    return workspace(copy.id);
}

WorkspaceStore::Result WorkspaceStore::rename(const Uuid& id, const std::string& newName) {
    const std::string name = text::trimmed(newName);
    if (name.empty()) return NameError::emptyName;
    const size_t i = indexOf(id);
    if (i == all_.size()) return NameError::notFound;
    // The workspace's own identifier is ignored, so changing only the case, "work" to "Work", is
    // allowed.
    if (isNameTaken(name, id)) return NameError::duplicateName;
    // An unchanged name succeeds without a save or a new `updatedAt`.
    if (all_[i].name == name) return std::nullopt;
    auto next = all_;
    next[i].name = name;
    setAll(std::move(next));
    touchAndCommit(i, now_());
    return std::nullopt;
}

namespace {
// Sets one member, chosen by pointer, and returns whether anything changed. An index equal to the
// list's size is how `indexOf` says "not found"; it carries over because the list passed in is a
// copy of the same length.
template <typename T>
bool setField(std::vector<Workspace>& list, size_t i, T Workspace::*field, const T& value) {
    if (i == list.size() || list[i].*field == value) return false;
    list[i].*field = value;
    return true;
}
}  // namespace

void WorkspaceStore::setRestoreMode(WorkspaceRestoreMode mode, const Uuid& id) {
    auto next = all_;
    const size_t i = indexOf(id);
    if (!setField(next, i, &Workspace::restoreMode, mode)) return;
    // The index found earlier stays good for the second step, since replacing a field does not
    // move any element. The other option setters follow the same pattern.
    setAll(std::move(next));
    touchAndCommit(i, now_());
}

void WorkspaceStore::setHoverPreviewMode(WorkspaceHoverPreviewMode mode, const Uuid& id) {
    auto next = all_;
    const size_t i = indexOf(id);
    if (!setField(next, i, &Workspace::hoverPreviewMode, mode)) return;
    setAll(std::move(next));
    touchAndCommit(i, now_());
}

void WorkspaceStore::setOtherWindowsBehavior(OtherWindowsBehavior behavior, const Uuid& id) {
    auto next = all_;
    const size_t i = indexOf(id);
    if (!setField(next, i, &Workspace::otherWindowsBehavior, behavior)) return;
    setAll(std::move(next));
    touchAndCommit(i, now_());
}

void WorkspaceStore::setAdaptationMode(AdaptationMode mode, const Uuid& id) {
    auto next = all_;
    const size_t i = indexOf(id);
    if (!setField(next, i, &Workspace::adaptationMode, mode)) return;
    setAll(std::move(next));
    touchAndCommit(i, now_());
}

void WorkspaceStore::setHotkey(const std::optional<KeyCombo>& hotkey, const Uuid& id) {
    const size_t i = indexOf(id);
    if (i == all_.size() || sameHotkey(all_[i].hotkey, hotkey)) return;
    auto next = all_;
    next[i].hotkey = hotkey;
    setAll(std::move(next));
    touchAndCommit(i, now_());
    // Reached only for a real change, and after the list has been saved.
    if (onHotkeysChanged) onHotkeysChanged();
}

// Replaces windows, topology and tab groups together. The finite check runs on the copy, so a
// refused capture leaves the earlier one whole. Equal content is not filtered out: a repeated
// capture still gets a new `updatedAt`.
WorkspaceStore::Result WorkspaceStore::updateCapture(const Uuid& id, std::vector<WorkspaceWindowRecord> windows,
                                                     TopologyFingerprint topology,
                                                     std::vector<TabGroupRecord> tabGroups) {
    const size_t i = indexOf(id);
    if (i == all_.size()) return NameError::notFound;
    auto next = all_;
    next[i].windows = std::move(windows);
    next[i].capturedTopology = std::move(topology);
    next[i].tabGroups = std::move(tabGroups);
    if (!isFinite(next[i])) return NameError::invalidValue;
    setAll(std::move(next));
    touchAndCommit(i, now_());
    return std::nullopt;
}

// Leaves `capturedTopology` as it was, unlike `updateCapture`.
WorkspaceStore::Result WorkspaceStore::updateWindows(const Uuid& id, std::vector<WorkspaceWindowRecord> windows,
                                                     std::vector<TabGroupRecord> tabGroups) {
    const size_t i = indexOf(id);
    if (i == all_.size()) return NameError::notFound;
    auto next = all_;
    next[i].windows = std::move(windows);
    next[i].tabGroups = std::move(tabGroups);
    if (!isFinite(next[i])) return NameError::invalidValue;
    setAll(std::move(next));
    touchAndCommit(i, now_());
    return std::nullopt;
}

// A workspace cannot be its own fallback: for A, the chain B, A, C is stored as B, C. The
// comparison with the present chain comes after this filtering, so adding only A itself changes
// nothing.
void WorkspaceStore::setFallbackChain(const std::vector<Uuid>& chain, const Uuid& id) {
    const size_t i = indexOf(id);
    if (i == all_.size()) return;
    std::vector<Uuid> filtered;
    for (const Uuid& u : chain)
        if (u != id) filtered.push_back(u);
    if (filtered == all_[i].fallbackWorkspaceIDs) return;
    auto next = all_;
    next[i].fallbackWorkspaceIDs = std::move(filtered);
    setAll(std::move(next));
    touchAndCommit(i, now_());
}

void WorkspaceStore::deleteWorkspace(const Uuid& id) {
    const size_t i = indexOf(id);
    if (i == all_.size()) return;
    const double now = now_();
    // Read before the erase, after which the index refers to another workspace or to the end.
    const bool hadHotkey = all_[i].hotkey.has_value();
    auto next = all_;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
    for (auto& w : next) {
        auto& chain = w.fallbackWorkspaceIDs;
        // Only workspaces that named the deleted one as a fallback are edited and get a new
        // `updatedAt`.
        if (std::find(chain.begin(), chain.end(), id) == chain.end()) continue;
        std::erase(chain, id);
        w.updatedAt = now;
    }
    setAll(std::move(next));
    commit();
    if (hadHotkey && onHotkeysChanged) onHotkeysChanged();
}

// Returns the list's size when the identifier is absent, which callers must check before indexing.
size_t WorkspaceStore::indexOf(const Uuid& id) const {
    for (size_t i = 0; i < all_.size(); ++i)
        if (all_[i].id == id) return i;
    return all_.size();
}

// `index` must be valid, as it is not checked here. The timestamp is a second pass through
// `setAll`, after the caller's own edit, but both are written by a single save.
void WorkspaceStore::touchAndCommit(size_t index, double now) {
    auto next = all_;
    next[index].updatedAt = now;
    setAll(std::move(next));
    commit();
}

// Listeners run after the write has been attempted, and also when it failed, because the list in
// memory has changed either way.
void WorkspaceStore::commit() {
    save();
    if (onChanged) onChanged();
}

}  // namespace qv::workspaces
