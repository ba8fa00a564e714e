#pragma once
// The program's view of its accessibility permission: whether it is trusted now, and a poll that notices
// when the user takes the permission away while the program runs. The check never asks the system to
// show its prompt. Main thread only.

#include <functional>
#include <memory>

#include "platform/accessibility.h"
#include "platform/run_loop.h"
#include "settings/observation.h"

namespace qv::app {

class AccessibilityManager : public std::enable_shared_from_this<AccessibilityManager> {
public:
    static constexpr double kPollInterval = 2.0;

    // The running program's manager (see `ProgramWide`).
    static AccessibilityManager& shared();
    // A manager that has made its first silent check; it does not poll yet.
    static std::shared_ptr<AccessibilityManager> create(Accessibility& accessibility, RunLoop& runLoop);

    AccessibilityManager(const AccessibilityManager&) = delete;
    AccessibilityManager& operator=(const AccessibilityManager&) = delete;

    bool isAccessibilityGranted() const { return isAccessibilityGranted_; }
    // Called when a poll sees the permission go from granted to not granted.
    const std::function<void()>& onPermissionRevoked() const { return onPermissionRevoked_; }
    void setOnPermissionRevoked(std::function<void()> handler);
    bool isPolling() const { return pollTimer_ != nullptr; }

    // Starts the revocation poll unless it runs already; nothing stops it afterwards. Where the trust is not
    // the user's to take back, nothing can revoke it and no poll runs.
    void startPolling();
    // One tick of the poll: a changed answer is applied on a later turn of the main queue.
    void pollTrust();
    void applyTrustChange(bool granted);

    ObservationRegistrar& observation() { return observation_; }

private:
    AccessibilityManager(Accessibility& accessibility, RunLoop& runLoop);
    bool silentTrustCheck() const { return accessibility_.isProcessTrusted(false); }

    Accessibility& accessibility_;
    RunLoop& runLoop_;
    bool isAccessibilityGranted_ = false;
    std::function<void()> onPermissionRevoked_;
    std::unique_ptr<Timer> pollTimer_;
    ObservationRegistrar observation_;
};

}  // namespace qv::app
