/*
 * Turns keys, clicks and confirmations from the panel into state changes of the section and calls
 * on the workspace store. A key travels from the local monitor through handleKey and keyToField
 * into a text editor; Return or Escape then goes through an InlineTextField, which closes only if
 * saveCapture or commitRename accepts the text. The focus order decides which of the two name
 * fields gets the keyboard, and moving the focus commits the field that loses it. Destructive row
 * actions take two steps: a request fills a pending slot, and the confirmation empties it and
 * acts. The free functions at the end build new window, group or fallback lists from a given
 * workspace and hand whole lists to the store.
 */
#include "sections/workspaces_section_model.h"

#include "settings/localization.h"

#include <algorithm>
#include <unordered_set>

namespace qv::sections {

using workspaces::Workspace;
using workspaces::WorkspaceStore;

// `accept` runs while the field still counts as open, so a refusal leaves the session as it was.
// An empty `accept` closes the field without storing anything.
bool InlineTextField::pressReturn(const std::function<bool()>& accept) {
    if (!open_) return false;
    if (accept && !accept()) return false;
    open_ = false;
    return true;
}

bool InlineTextField::pressEscape(const std::function<void()>& cancel) {
    if (!open_) return false;
    // Closed before the callback runs, so a Return or Escape that comes in from within `cancel`
    // finds no open session.
    open_ = false;
    if (cancel) cancel();
    return true;
}

WorkspacesSectionModel::WorkspacesSectionModel(WorkspacesSectionDeps deps) : deps_(std::move(deps)) {
    captureEditor_.setClipboard(deps_.clipboard);
    renameEditor_.setClipboard(deps_.clipboard);
    // The handler asks the lifetime watch first; once the scope has ended it answers false without
    // touching `this`.
    if (deps_.monitors)
        keyMonitor_ = deps_.monitors->addLocalMonitor(
            eventMaskBit(EventType::keyDown),
            [this, watch = scope_.watch()](const Event& e) { return !watch.expired() && handleKey(e); });
}

WorkspacesSectionModel::~WorkspacesSectionModel() {
    if (deps_.monitors && keyMonitor_) deps_.monitors->removeMonitor(keyMonitor_);
    // Each waiting click's work captures this model and would act on it when the interval ends.
    for (const auto& p : pendingNameClicks_) p.work->cancel();
    if (deps_.hidePreview) deps_.hidePreview();
}

// ------------------------------------------------------------------------------------- name fields

bool WorkspacesSectionModel::isFieldOpen(TextFieldID field) const {
    // Both conditions count. cancelCapture and cancelRename clear only the form flag or the
    // renamed id, so after a direct call the InlineTextField still says open, and only the second
    // condition shows the field as closed.
    return field == TextFieldID::capture ? captureField_.isOpen() && showingCaptureForm_
                                         : renameField_.isOpen() && renamingID_.has_value();
}

// Closing a field does not take it out of focusOrder_, so the last entry may be a closed field and
// must be checked.
std::optional<TextFieldID> WorkspacesSectionModel::focusedField() const {
    // A field that closed gives the focus to no one: the other open field waits for a click.
    if (!focusOrder_.empty() && isFieldOpen(focusOrder_.back())) return focusOrder_.back();
    return std::nullopt;
}

const TextField& WorkspacesSectionModel::editor(TextFieldID field) const {
    return field == TextFieldID::capture ? captureEditor_ : renameEditor_;
}

// Leaving a field stores its text the way Return does. A refused name therefore leaves the field
// open, and the callers decide who has the focus afterwards.
void WorkspacesSectionModel::loseFocus(TextFieldID field) {
    if (!isFieldOpen(field)) return;
    // What an input method is still composing is kept, as the platform's fields keep it when they lose
    // the keyboard.
    if (TextField& e = editorOf(field); e.isComposing()) e.commitComposition(std::string(e.composition()));
    if (field == TextFieldID::capture) captureField_.pressReturn([this] { return saveCapture(); });
    else renameField_.pressReturn([this] { return commitRename(); });
}

// The old field commits before the order changes. Erasing before appending keeps one entry per
// field: with capture, rename in the order, focusing capture gives rename, capture. The field need
// not be open yet; startCapture and beginRename rely on that.
void WorkspacesSectionModel::focus(TextFieldID field) {
    if (const auto current = focusedField(); current && *current != field) loseFocus(*current);
    focusOrder_.erase(std::remove(focusOrder_.begin(), focusOrder_.end(), field), focusOrder_.end());
    focusOrder_.push_back(field);
}

void WorkspacesSectionModel::clickInField(TextFieldID field, size_t position, bool extend) {
    if (!isFieldOpen(field)) return;
    focus(field);
    // focus() may have committed the other field, which runs store and alert code from outside
    // this model, so the field is checked again before its editor is touched. The other entry
    // points below do the same.
    if (!isFieldOpen(field)) return;
    const double now = deps_.runLoop ? deps_.runLoop->mediaTime() : 0;
    const double interval = deps_.monitors ? deps_.monitors->doubleClickInterval() : 0.5;
    if (deps_.monitors && (deps_.monitors->currentModifierFlags() & eventflags::kShift)) extend = true;
    // Each click is measured against the one before it, not against the first. With an interval of
    // 0.5, clicks at 10.0, 10.3 and 10.6 count 1, 2 and 3, and one at 11.2 starts again at 1. A
    // Shift click never continues a series, and neither does a click in the other field.
    const bool series =
        !extend && lastFieldClick_ && lastFieldClick_->field == field && now - lastFieldClick_->time <= interval;
    const int64_t count = series ? lastFieldClick_->count + 1 : 1;
    editorOf(field).click(position, count, extend);
    lastFieldClick_ = FieldClick{field, now, count};
}

void WorkspacesSectionModel::dragInField(TextFieldID field, size_t position) {
    // With no focused field the optional compares unequal to any field, so this returns in that
    // case too.
    if (focusedField() != field) return;
    // After a double or triple click the word or the whole text stays selected: the drag selects by
    // graphemes only from a single click.
    if (lastFieldClick_ && lastFieldClick_->count > 1) return;
    editorOf(field).placeCaret(position, true);
}

// If the store refuses the name, the field stays open but still loses the keyboard, because the
// order is emptied whatever the commit returned.
void WorkspacesSectionModel::endEditing(TextFieldID field) {
    if (focusedField() != field) return;
    loseFocus(field);
    // The keyboard goes to no field, not back to one focused earlier.
    focusOrder_.clear();
}

void WorkspacesSectionModel::leavePanel() {
    // The capture first: a rename that is refused raises its alert last, over a settled list.
    loseFocus(TextFieldID::capture);
    loseFocus(TextFieldID::rename);
}

// Works on a closed field as well and moves no focus, unlike typeIntoField.
void WorkspacesSectionModel::setFieldText(TextFieldID field, std::string text) { editorOf(field).setText(text); }

void WorkspacesSectionModel::typeIntoField(TextFieldID field, const std::string& text) {
    if (!isFieldOpen(field)) return;
    focus(field);
    if (!isFieldOpen(field)) return;
    editorOf(field).insert(text);
}

void WorkspacesSectionModel::selectInField(TextFieldID field, size_t anchor, size_t caret) {
    if (!isFieldOpen(field)) return;
    focus(field);
    if (!isFieldOpen(field)) return;
    TextField& e = editorOf(field);
    // The first call sets down the anchor and the second extends the selection from it, so the
    // order of the two cannot be swapped.
    e.placeCaret(anchor);
    e.placeCaret(caret, true);
}

void WorkspacesSectionModel::replaceInField(TextFieldID field, size_t from, size_t to, const std::string& with) {
    if (!isFieldOpen(field)) return;
    focus(field);
    if (!isFieldOpen(field)) return;
    editorOf(field).replaceRange(from, to, with);
}

bool WorkspacesSectionModel::sendKeyToField(TextFieldID field, uint16_t keyCode, uint64_t flags,
                                            const std::string& characters,
                                            const std::string& charactersIgnoringModifiers) {
    // A Return whose name was refused still counts as taken: the result tells what the key meant
    // to the editor, not whether the store accepted the text.
    return keyToField(field, keyCode, flags, characters, charactersIgnoringModifiers) != FieldKeyResult::ignored;
}

FieldKeyResult WorkspacesSectionModel::keyToField(TextFieldID field, uint16_t keyCode, uint64_t flags,
                                                  const std::string& characters,
                                                  const std::string& charactersIgnoringModifiers) {
    if (!isFieldOpen(field)) return FieldKeyResult::ignored;
    focus(field);
    if (!isFieldOpen(field)) return FieldKeyResult::ignored;
    // The editor only recognises Return and Escape; storing or dropping the text happens below.
    // saveCapture and commitRename read the text from the same editor, so it must have handled the
    // key first.
    const FieldKeyResult result = editorOf(field).key(keyCode, flags, characters, charactersIgnoringModifiers);
    if (result == FieldKeyResult::commit) {
        if (field == TextFieldID::capture) captureField_.pressReturn([this] { return saveCapture(); });
        else renameField_.pressReturn([this] { return commitRename(); });
    } else if (result == FieldKeyResult::cancel) {
        if (field == TextFieldID::capture) captureField_.pressEscape([this] { cancelCapture(); });
        else renameField_.pressEscape([this] { cancelRename(); });
    }
    return result;
}

void WorkspacesSectionModel::inputMethodToField(TextFieldID field, const std::string& commit,
                                                const std::string& preedit, size_t preeditCaret) {
    if (!isFieldOpen(field)) return;
    focus(field);
    if (!isFieldOpen(field)) return;
    TextField& e = editorOf(field);
    // The finished text goes in before the new pre-edit. An empty commit is skipped, but
    // setComposition runs in every case, since an empty pre-edit is what ends a composition.
    if (!commit.empty()) e.commitComposition(commit);
    e.setComposition(preedit, preeditCaret);
}

bool WorkspacesSectionModel::handleKey(const Event& event) {
    const auto field = focusedField();
    if (!field) return false;
    // What the key types on the user's keyboard layout when the host knows it; else the key's own character.
    const std::string& characters = event.characters.empty() ? event.charactersIgnoringModifiers : event.characters;
    // Copied before the key is handled, because onFieldEdit is given what the field showed until
    // then.
    const TextField::Display before = editor(*field).display();
    const FieldKeyResult result =
        keyToField(*field, event.keyCode, event.flags, characters, event.charactersIgnoringModifiers);
    if (result == FieldKeyResult::ignored) return false;
    // Within the field that had the keyboard, which keeps it: nothing else of the section changed.
    if ((result == FieldKeyResult::edited || result == FieldKeyResult::moved) && onFieldEdit)
        onFieldEdit(*field, before);
    else changed();
    return true;
}

// ---------------------------------------------------------------------------------- the main line

void WorkspacesSectionModel::nameClicked(const Uuid& id) {
    // A waiting entry for the same row marks this click as the second one. With an interval of
    // 0.5, a click 0.3 after the first cancels the restore and renames; a click 0.7 after it finds
    // the first already carried out and starts its own wait.
    const auto same = [&id](const PendingNameClick& p) { return p.id == id; };
    if (const auto it = std::find_if(pendingNameClicks_.begin(), pendingNameClicks_.end(), same);
        it != pendingNameClicks_.end()) {
        // The second click of a double click: rename, and the first click restores nothing.
        it->work->cancel();
        pendingNameClicks_.erase(it);
        beginRename(id);
        return;
    }
    // Without a run loop there is nothing to wait on, so the click restores at once and a double
    // click cannot rename.
    if (!deps_.runLoop) {
        runWorkspace(id);
        return;
    }
    const double interval = deps_.monitors ? deps_.monitors->doubleClickInterval() : 0.5;
    WorkItemHandle work = scope_.postAfter(*deps_.runLoop, interval, [this, id] {
        // The entry goes before the restore runs; left in place, it would turn the next single
        // click on this row into a rename.
        std::erase_if(pendingNameClicks_, [&id](const PendingNameClick& p) { return p.id == id; });
        runWorkspace(id);
        changed();
    });
    pendingNameClicks_.push_back(PendingNameClick{id, std::move(work)});
}

void WorkspacesSectionModel::runWorkspace(const Uuid& id) {
    // A rename may have begun while a click was waiting; the late restore then does nothing.
    if (renamingID_ == id) return;
    if (deps_.hidePreview) deps_.hidePreview();
    if (deps_.execute) deps_.execute(id.uuidString());
}

void WorkspacesSectionModel::duplicate(const Uuid& id) { deps_.store->duplicate(id); }

void WorkspacesSectionModel::hover(const Uuid& id, bool hovering) {
    if (hovering) hoveredID_ = id;
    else if (hoveredID_ == id) hoveredID_.reset();
    // Read anew from the store, so the preview follows the workspace's current settings. Both
    // conditions must hold: previews enabled, and a restore that includes the layout.
    const auto w = deps_.store->workspace(id);
    if (!w || w->hoverPreviewMode != workspaces::WorkspaceHoverPreviewMode::enabled ||
        w->restoreMode != workspaces::WorkspaceRestoreMode::appsAndLayout)
        return;
    if (hovering) {
        if (deps_.showPreview) deps_.showPreview(*w);
    } else if (deps_.hidePreview) {
        deps_.hidePreview();
    }
}

void WorkspacesSectionModel::toggleDetail(DetailKind kind, const Uuid& id) {
    // One pane is open in the whole list, so toggling another row or the other kind replaces the
    // open one, and setOpenDetail settles whatever was pending in it.
    setOpenDetail(isDetailOpen(kind, id) ? std::nullopt : std::optional(WorkspaceDetail{kind, id}));
}

// ---------------------------------------------------------------------------------- app removal

void WorkspacesSectionModel::requestAppRemoval(const Uuid& id, const std::string& bundleID) {
    pendingRemoval_ = std::make_pair(id, bundleID);
}

void WorkspacesSectionModel::confirmAppRemoval() {
    if (!pendingRemoval_) return;
    // A copy, because the slot it comes from is emptied on the next line.
    const auto [id, bundleID] = *pendingRemoval_;
    pendingRemoval_.reset();
    // Looked up again at confirmation: a workspace deleted since the request is left alone, and
    // the removal starts from the windows stored now.
    if (const auto w = deps_.store->workspace(id)) removeAppFromWorkspace(*deps_.store, *w, bundleID);
}

std::string WorkspacesSectionModel::lookup(std::string_view key, std::string_view english) const {
    if (deps_.text) return deps_.text(key, english);
    return std::string(english);
}

std::string WorkspacesSectionModel::defaultCaptureName() const {
    // In the interface language of the moment it is made; once stored, a name stays as it was written.
    std::string format = lookup("workspace.defaultName", "Workspace %lld");
    // A format without its number would name every workspace alike, and the search below would never end.
    if (formatIntegers(format, {1}) == formatIntegers(format, {2})) format = "Workspace %lld";
    // Starts one past the number of workspaces and counts up past taken names. If "Workspace 1" of
    // three was deleted, two remain, so 3 is tried first, found taken, and "Workspace 4" is
    // returned.
    size_t n = deps_.store->all().size() + 1;
    for (;; ++n) {
        std::string candidate = formatIntegers(format, {static_cast<long long>(n)});
        if (!deps_.store->isNameTaken(candidate, std::nullopt)) return candidate;
    }
}

void WorkspacesSectionModel::startCapture() {
    // A missing permission callback counts as permission not granted.
    if (!deps_.accessibilityGranted || !deps_.accessibilityGranted()) {
        if (deps_.openURL) deps_.openURL(kAccessibilityPrivacyURL);
        return;
    }
    captureErrorText_.reset();
    captureEditor_.setText(defaultCaptureName());
    captureMode_ = workspaces::WorkspaceRestoreMode::appsAndLayout;
    // The form is not yet marked as shown: if a live rename holds the focus, it commits here, and
    // a refusal raises its alert before the form's state is set.
    focus(TextFieldID::capture);
    showingCaptureForm_ = true;
    captureField_.begin();
    // Changes nothing if capture is still last in the order; it takes the focus back if something
    // else claimed it during the commit above.
    focus(TextFieldID::capture);
    // The field takes the focus with its text selected, so typing replaces the proposal.
    captureEditor_.selectAll();
}

namespace {
std::string trimmed(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(ws);
    // A text of blanks alone comes back empty, which saveCapture treats as no name. Without this
    // check, substr would throw on npos.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}
}  // namespace

bool WorkspacesSectionModel::saveCapture() {
    const std::string name = trimmed(captureEditor_.text());
    const std::string emptyText = lookup("workspace.nameEmptyBody", "Type a name and press Enter.");
    const std::string takenText = lookup("workspace.nameExistsBody", "Pick a different name.");
    if (name.empty()) {
        captureErrorText_ = emptyText;
        return false;
    }
    // The name is checked before the capture, so a refused name costs no capture and leaves the
    // form as it is, with only the error text changed.
    if (deps_.store->isNameTaken(name, std::nullopt)) {
        captureErrorText_ = takenText;
        return false;
    }
    workspaces::CaptureResult captured;
    if (deps_.capture) captured = deps_.capture();
    Workspace w;
    w.id = Uuid::random();
    w.name = name;
    w.restoreMode = captureMode_;
    w.windows = std::move(captured.windows);
    w.capturedTopology = std::move(captured.capturedTopology);
    w.tabGroups = std::move(captured.tabGroups);
    w.createdAt = deps_.now ? deps_.now() : 0;
    w.updatedAt = deps_.now ? deps_.now() : 0;
    // The store has the last word, as the capture ran in between. Any refusal other than an empty
    // name is shown as a taken name.
    if (const auto error = deps_.store->add(w)) {
        captureErrorText_ = *error == WorkspaceStore::NameError::emptyName ? emptyText : takenText;
        return false;
    }
    captureErrorText_.reset();
    showingCaptureForm_ = false;
    return true;
}

void WorkspacesSectionModel::cancelCapture() { showingCaptureForm_ = false; }

void WorkspacesSectionModel::beginRename(const Uuid& id) {
    const auto w = deps_.store->workspace(id);
    if (!w) return;
    // Another row's open field goes away: it commits what was typed in it first.
    if (renamingID_ && *renamingID_ != id) endRenameByLeaving();
    // The rename field is not yet open for this row, so this call serves to commit a live capture
    // form before the editor is filled.
    focus(TextFieldID::rename);
    // All rows share this one editor, so its text may be replaced only after the previous row's
    // rename has ended.
    renameEditor_.setText(w->name);
    renameEditor_.selectAll();
    renamingID_ = id;
    renameField_.begin();
    focus(TextFieldID::rename);
}

bool WorkspacesSectionModel::commitRename() {
    if (!renamingID_) return false;
    // On a refusal renamingID_ stays set, which together with the false result keeps the field
    // open on the same row with the typed text.
    const auto error = deps_.store->rename(*renamingID_, renameEditor_.text());
    if (!error) {
        renamingID_.reset();
        return true;
    }
    std::string title, body;
    switch (*error) {
        case WorkspaceStore::NameError::emptyName:
            title = lookup("workspace.nameEmptyTitle", "Name can't be empty");
            body = lookup("workspace.nameEmptyBody", "Type a name and press Enter.");
            break;
        case WorkspaceStore::NameError::duplicateName:
            title = lookup("workspace.nameExistsTitle", "Name already exists");
            body = lookup("workspace.nameExistsBody", "Pick a different name.");
            break;
        case WorkspaceStore::NameError::notFound:
        case WorkspaceStore::NameError::invalidValue:
            title = lookup("workspace.renameFailTitle", "Couldn't rename");
            body = lookup("workspace.renameFailBody", "This workspace may have been deleted.");
            break;
    }
    if (deps_.showAlert) deps_.showAlert(title, body);
    return false;
}

void WorkspacesSectionModel::cancelRename() { renamingID_.reset(); }

void WorkspacesSectionModel::setOpenDetail(std::optional<WorkspaceDetail> detail) {
    // Set first, because the checks below ask whether the pane that owns each pending item is
    // still open under the new value.
    openDetail_ = detail;
    if (deps_.hidePreview) deps_.hidePreview();
    // A hot key recording belongs to its row's settings pane and is dropped when that pane is not
    // the open one.
    if (const auto recorded = recording_->workspace(); recorded && !isDetailOpen(DetailKind::settings, *recorded))
        recording_->clear();
    // A removal question belongs to the apps pane of its row. Switching that row from apps to
    // settings drops it too.
    if (pendingRemoval_ && !isDetailOpen(DetailKind::apps, pendingRemoval_->first)) pendingRemoval_.reset();
    // A card, a rename or a removal question never outlives the settings pane it was asked in.
    if (pendingRowAction_ &&
        !(openDetail_ && openDetail_->kind == DetailKind::settings && openDetail_->id == pendingRowAction_->first))
        pendingRowAction_.reset();
    if (renamingID_ && !(openDetail_ && openDetail_->kind == DetailKind::settings && openDetail_->id == *renamingID_))
        endRenameByLeaving();
}

void WorkspacesSectionModel::endRenameByLeaving() {
    if (renameField_.isOpen()) renameField_.pressReturn([this] { return commitRename(); });
    // Reached after a refused commit as well: the field closes anyway, the stored name stays and
    // the typed text is given up. Without the fresh object the session would remain open with no
    // row.
    renameField_ = InlineTextField{};
    renamingID_.reset();
}

void WorkspacesSectionModel::requestRerecord(const Uuid& id) {
    if (!deps_.accessibilityGranted || !deps_.accessibilityGranted()) {
        if (deps_.openURL) deps_.openURL(kAccessibilityPrivacyURL);
        return;
    }
    // Re-record and delete share one slot, so a new request replaces an unanswered one, for this
    // or another row.
    pendingRowAction_ = std::make_pair(id, RowAction::rerecord);
}

void WorkspacesSectionModel::requestDelete(const Uuid& id) {
    pendingRowAction_ = std::make_pair(id, RowAction::remove);
}

void WorkspacesSectionModel::confirmRowAction() {
    if (!pendingRowAction_) return;
    const auto [id, action] = *pendingRowAction_;
    pendingRowAction_.reset();
    if (action == RowAction::rerecord) {
        // The permission can go while the card is up; a capture made without it sees no windows and
        // would wipe the workspace, so ask for the permission instead of overwriting, and never store a
        // capture taken while the permission was gone.
        const auto granted = [this] { return deps_.accessibilityGranted && deps_.accessibilityGranted(); };
        if (!granted()) {
            if (deps_.openURL) deps_.openURL(kAccessibilityPrivacyURL);
            return;
        }
        workspaces::CaptureResult captured;
        if (deps_.capture) captured = deps_.capture();
        if (!granted()) {
            if (deps_.openURL) deps_.openURL(kAccessibilityPrivacyURL);
            return;
        }
        // The question was asked about the old window list, which the new capture is about to
        // replace.
        pendingRemoval_.reset();
        deps_.store->updateCapture(id, std::move(captured.windows), std::move(captured.capturedTopology),
                                   std::move(captured.tabGroups));
        return;
    }
    if (openDetail_ && openDetail_->kind == DetailKind::settings && openDetail_->id == id) openDetail_.reset();
    deps_.store->deleteWorkspace(id);
}

// ------------------------------------------------------------------------------------------- apps

std::vector<WorkspaceAppEntry> workspaceAppEntries(const Workspace& workspace) {
    std::vector<WorkspaceAppEntry> entries;
    for (const auto& record : workspace.windows) {
        // A linear search keeps the order of first appearance: windows of A, B, A give A with 2
        // and B with 1.
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const WorkspaceAppEntry& e) { return e.bundleID == record.bundleID; });
        if (it == entries.end()) entries.push_back({record.bundleID, 1});
        else ++it->windowCount;
    }
    return entries;
}

std::optional<TabGroupRecord> tabGroupWithout(const TabGroupRecord& group, const std::string& bundleID) {
    std::vector<size_t> positions;
    for (size_t i = 0; i < group.memberBundleIDs.size(); ++i)
        if (group.memberBundleIDs[i] == bundleID) positions.push_back(i);
    // A group the application has no part in comes back unchanged, even if it has fewer than two
    // members.
    if (positions.empty()) return group;
    TabGroupRecord out = group;
    // Erased from the back, so the positions still to come stay valid.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const auto p = static_cast<std::ptrdiff_t>(*it);
        out.memberBundleIDs.erase(out.memberBundleIDs.begin() + p);
        // Titles and accessibility identifiers run parallel to the members but may be shorter, so
        // each list is checked before its entry is erased.
        if (*it < out.memberTitles.size()) out.memberTitles.erase(out.memberTitles.begin() + p);
        if (*it < out.memberAXIdentifiers.size()) out.memberAXIdentifiers.erase(out.memberAXIdentifiers.begin() + p);
    }
    if (out.memberBundleIDs.size() < 2) return std::nullopt;
    // Keeps the same member active by counting the removed ones before it, compared with the
    // original index. Members A, B, A, C with active 3, less A: positions 0 and 2 go, 3 becomes 1,
    // and that is C in B, C.
    int64_t active = group.activeIndex;
    for (size_t p : positions)
        if (static_cast<int64_t>(p) < group.activeIndex) --active;
    // Needed when the active member was itself removed from the end: A, B, C with active 2, less
    // C, gives 2, brought down to 1. The next line raises a negative index to 0.
    active = std::min<int64_t>(active, static_cast<int64_t>(out.memberBundleIDs.size()) - 1);
    out.activeIndex = std::max<int64_t>(active, 0);
    return out;
}

void removeAppFromWorkspace(WorkspaceStore& store, const Workspace& workspace, const std::string& bundleID) {
    std::vector<TabGroupRecord> groups;
    for (const auto& g : workspace.tabGroups)
        if (auto kept = tabGroupWithout(g, bundleID)) groups.push_back(std::move(*kept));
    // The other applications' records keep their group identifier even when that group is dissolved: a
    // restore regroups from the group records alone, so an identifier without its record groups nothing.
    std::vector<workspaces::WorkspaceWindowRecord> windows;
    for (const auto& record : workspace.windows)
        if (record.bundleID != bundleID) windows.push_back(record);
    // Windows and groups are stored in one call, so the store never holds the new windows with the
    // old groups.
    store.updateWindows(workspace.id, std::move(windows), std::move(groups));
}

// ----------------------------------------------------------------------------------- fallback chain

std::vector<FallbackEntry> fallbackEntries(const WorkspaceStore& store, const Workspace& edited) {
    std::vector<FallbackEntry> entries;
    // An id the store no longer finds still gets an entry, with no workspace in it. Indices thus
    // match the stored chain, which the move and remove functions below expect.
    for (size_t i = 0; i < edited.fallbackWorkspaceIDs.size(); ++i)
        entries.push_back({i, edited.fallbackWorkspaceIDs[i], store.workspace(edited.fallbackWorkspaceIDs[i])});
    return entries;
}

std::vector<Workspace> fallbackCandidates(const WorkspaceStore& store, const Workspace& edited) {
    // Workspaces already in the chain and the edited one itself are left out, so picking from this
    // list adds neither a duplicate nor a self-reference.
    const std::unordered_set<Uuid> inChain(edited.fallbackWorkspaceIDs.begin(), edited.fallbackWorkspaceIDs.end());
    std::vector<Workspace> out;
    for (const auto& w : store.all())
        if (w.id != edited.id && !inChain.count(w.id)) out.push_back(w);
    return out;
}

void addFallback(WorkspaceStore& store, const Workspace& edited, const Uuid& candidate) {
    // Appends at the end without looking for duplicates; fallbackCandidates does that filtering.
    auto chain = edited.fallbackWorkspaceIDs;
    chain.push_back(candidate);
    store.setFallbackChain(chain, edited.id);
}

void moveFallbackUp(WorkspaceStore& store, const Workspace& edited, size_t index) {
    // The first entry has nothing above it, and an index past the end is ignored. For A, B, C,
    // index 2 gives A, C, B.
    if (index == 0 || index >= edited.fallbackWorkspaceIDs.size()) return;
    auto chain = edited.fallbackWorkspaceIDs;
    std::swap(chain[index - 1], chain[index]);
    store.setFallbackChain(chain, edited.id);
}

void moveFallbackDown(WorkspaceStore& store, const Workspace& edited, size_t index) {
    // Adding to the index rather than subtracting from the size keeps an empty chain from wrapping
    // around to a huge number.
    if (index + 1 >= edited.fallbackWorkspaceIDs.size()) return;
    auto chain = edited.fallbackWorkspaceIDs;
    std::swap(chain[index], chain[index + 1]);
    store.setFallbackChain(chain, edited.id);
}

void removeFallback(WorkspaceStore& store, const Workspace& edited, size_t index) {
    // Erasing at or past the end would be undefined behaviour, so an index that no longer fits the
    // chain does nothing.
    if (index >= edited.fallbackWorkspaceIDs.size()) return;
    auto chain = edited.fallbackWorkspaceIDs;
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(index));
    store.setFallbackChain(chain, edited.id);
}

}  // namespace qv::sections
