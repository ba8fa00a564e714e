// How an in-place rename ends: once, by commit or by cancel, whatever events follow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layouts/rename_field.h"

namespace qv {
namespace {

struct Recorded {
    RenameFieldCoordinator coordinator;
    std::vector<std::string> texts;
    int commits = 0, cancels = 0;
    Recorded() {
        // The callbacks capture this, so a Recorded has to stay where it was constructed.
        coordinator.onTextChanged = [this](const std::string& t) { texts.push_back(t); };
        coordinator.onCommit = [this] { ++commits; };
        coordinator.onCancel = [this] { ++cancels; };
    }
};

TEST(RenameField, EscapeCancelsOnceAndTheEndOfEditingThatFollowsDoesNotCommit) {
    Recorded r;
    r.coordinator.textDidChange("W");
    r.coordinator.textDidChange("Wo");
    EXPECT_EQ(r.texts, (std::vector<std::string>{"W", "Wo"})) << "every keystroke, before any commit";
    r.coordinator.cancelCommand();
    // Cancelling is followed by an end-of-editing event, which would commit the abandoned text if
    // the coordinator didn't remember that it had finished.
    r.coordinator.textDidEndEditing();
    r.coordinator.cancelCommand();
    r.coordinator.textDidEndEditing();
    EXPECT_EQ(r.cancels, 1);
    EXPECT_EQ(r.commits, 0);
}

TEST(RenameField, ReturnCommitsOnceAndNothingAfterwardsCounts) {
    Recorded r;
    // Here the end of editing comes first, so it commits, even with no text change before it. The
    // second end and the late cancel must leave the counts at 1 and 0.
    r.coordinator.textDidEndEditing();
    r.coordinator.textDidEndEditing();
    r.coordinator.cancelCommand();
    EXPECT_EQ(r.commits, 1);
    EXPECT_EQ(r.cancels, 0);
    EXPECT_TRUE(r.coordinator.isFinished());
}

}  // namespace
}  // namespace qv
