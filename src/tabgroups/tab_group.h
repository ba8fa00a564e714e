#pragma once
// The live model of a tab group: windows of other applications that share one frame under an overlay
// tab bar, one shown and the others waiting behind it. The group's `frame` is its outer frame (bar strip
// included, accessibility coordinates); each member window is given the content frame inside it.
//
// Both classes belong to the main thread. The manager (TabGroupManager) is their only writer, besides the
// window actions and layouts that set a group's frame through the manager's public surface.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "foundation/uuid.h"
#include "foundation/tab_bar_types.h"
#include "windows/window_manager.h"

namespace qv {

using WindowIdentifier = WindowManager::WindowIdentifier;

// Why a window left its group; log lines carry the case name.
enum class TabDetachReason { manualMove, userAction, minimize, fullscreen, closed, spaceChange, settingsChanged };
const char* caseName(TabDetachReason reason);

// Localized names of the three tab settings' cases (English default when the key is missing).
std::string displayName(TabBarPosition position);
std::string displayName(TabYellowButtonBehavior behavior);
std::string displayName(TabDisbandPlacement placement);

// One window in a group. The identity and the element never change: a window whose element went stale is
// represented by a new member object.
class TabMember {
public:
    TabMember(WindowIdentifier id, AXElement element, std::optional<std::string> bundleID, std::string title,
              std::optional<Rect> preGroupFrame = std::nullopt)
        : id_(id), element_(element), bundleID_(std::move(bundleID)), title_(std::move(title)),
          preGroupFrame_(preGroupFrame) {}

    const WindowIdentifier& id() const { return id_; }
    AXElement element() const { return element_; }
    const std::optional<std::string>& bundleID() const { return bundleID_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The frame the window had before it was first grouped; nothing when it could not be read.
    const std::optional<Rect>& preGroupFrame() const { return preGroupFrame_; }
    void setPreGroupFrame(std::optional<Rect> frame) { preGroupFrame_ = frame; }

private:
    WindowIdentifier id_;
    AXElement element_;
    std::optional<std::string> bundleID_;
    std::string title_;
    std::optional<Rect> preGroupFrame_;
};

using TabMemberRef = std::shared_ptr<TabMember>;

class TabGroup {
public:
    TabGroup(Uuid id, std::vector<TabMemberRef> members, int activeIndex, Rect frame, uint32_t displayID,
             TabBarPosition barPosition, double barThickness)
        : id_(id), members_(std::move(members)), activeIndex_(activeIndex), frame_(frame), displayID_(displayID),
          barPosition_(barPosition), barThickness_(barThickness) {}

    const Uuid& id() const { return id_; }
    const std::vector<TabMemberRef>& members() const { return members_; }
    std::vector<TabMemberRef>& mutableMembers() { return members_; }
    int memberCount() const { return static_cast<int>(members_.size()); }
    int activeIndex() const { return activeIndex_; }
    void setActiveIndex(int index) { activeIndex_ = index; }
    // The member at the active index; nothing when the index lies outside the members.
    TabMemberRef activeMember() const;
    // The index of the first member with that window, or -1.
    int indexOf(const WindowIdentifier& id) const;

    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame) { frame_ = frame; }
    uint32_t displayID() const { return displayID_; }
    void setDisplayID(uint32_t displayID) { displayID_ = displayID; }
    TabBarPosition barPosition() const { return barPosition_; }
    void setBarPosition(TabBarPosition position) { barPosition_ = position; }
    // The bar's thickness in the bar's points (as the user sets it and a workspace keeps it).
    double barThickness() const { return barThickness_; }
    void setBarThickness(double thickness) { barThickness_ = thickness; }
    // Screen units to the bar's points on the group's screen (Panel::contentScale): where screen coordinates
    // count a scaled screen's device pixels, the bar is as many times thicker in them.
    double barScale() const { return barScale_; }
    void setBarScale(double scale) { barScale_ = scale > 0 ? scale : 1; }
    // The thickness in screen units, which the bar takes from the group's frame.
    double barThicknessOnScreen() const { return barThickness_ * barScale_; }
    bool isGroupMinimized() const { return isGroupMinimized_; }
    void setGroupMinimized(bool minimized) { isGroupMinimized_ = minimized; }
    const std::optional<Rect>& savedPreMaximizeFrame() const { return savedPreMaximizeFrame_; }
    void setSavedPreMaximizeFrame(std::optional<Rect> frame) { savedPreMaximizeFrame_ = frame; }

    // The bar strip of the frame, on the group's side with its thickness.
    Rect barFrame() const { return barFrame(frame_, barPosition_, barThicknessOnScreen()); }
    Rect contentFrame() const { return contentFrame(frame_, barPosition_, barThicknessOnScreen()); }
    // The outer frame around a window frame, for this group's bar.
    Rect outerFrameForWindow(const Rect& windowFrame) const {
        return outerFrame(windowFrame, barPosition_, barThicknessOnScreen());
    }
    TabBarLimit tabBarLimit() const;

    static Rect barFrame(const Rect& outer, TabBarPosition position, double thickness);
    // The frame member windows get; the depth across the bar never goes below 0.
    static Rect contentFrame(const Rect& outer, TabBarPosition position, double thickness);
    // Never clamps: the inverse of contentFrame while the outer frame is at least as deep as the bar.
    static Rect outerFrame(const Rect& window, TabBarPosition position, double thickness);

private:
    Uuid id_;
    std::vector<TabMemberRef> members_;
    int activeIndex_ = 0;
    Rect frame_;
    uint32_t displayID_ = 0;
    TabBarPosition barPosition_ = TabBarPosition::top;
    double barThickness_ = 28;
    double barScale_ = 1;
    bool isGroupMinimized_ = false;
    std::optional<Rect> savedPreMaximizeFrame_;
};

using TabGroupRef = std::shared_ptr<TabGroup>;

}  // namespace qv
