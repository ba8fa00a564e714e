#pragma once
// The program's own windows on a real desktop: each panel a top-level Qt window of its own at its screen
// frame (overlays frameless, above the others, out of the window manager's hands and, where the panel
// ignores the mouse, transparent to input), and the status item in the desktop's system tray, or, where
// there is none, a small window of its own at the top right of the primary screen.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/panels.h"
#include "platform/qt/panel_painters.h"

class QSystemTrayIcon;

namespace qv {
class RunLoop;
class Screens;
}  // namespace qv

namespace qv::qt {

class TopLevelPanelFactory;

class TopLevelPanel final : public Panel {
public:
    TopLevelPanel(TopLevelPanelFactory& factory, const PanelStyle& style);
    ~TopLevelPanel() override;
    TopLevelPanel(const TopLevelPanel&) = delete;
    TopLevelPanel& operator=(const TopLevelPanel&) = delete;

    void setFrame(const Rect& screenFrame, bool display = true) override;
    Rect frame() const override { return frame_; }
    void setLevel(int level) override { level_ = level; }
    int level() const override { return level_; }
    void setAlpha(double alpha) override;
    double alpha() const override { return alpha_; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setHasShadow(bool shadow) override { hasShadow_ = shadow; }
    void orderFront() override;
    void orderOut() override;
    void orderBelow(uint32_t windowNumber) override;
    bool isVisible() const override { return visible_; }
    void setContent(DisplayList content) override;
    const DisplayList& content() const override { return content_; }
    uint32_t windowNumber() const override;
    const PanelStyle& style() const override { return style_; }

    QWidget* window() const { return window_.data(); }

protected:
    DisplayList& mutableContent() override { return content_; }
    void contentChanged() override;

private:
    friend class PanelWindow;
    void place();

    TopLevelPanelFactory& factory_;
    PanelStyle style_;
    Rect frame_;
    int level_;
    double alpha_ = 1.0;
    bool ignoresMouse_;
    bool hasShadow_;
    bool visible_ = false;
    DisplayList content_;
    QPointer<QWidget> window_;
};

class TopLevelPanelFactory final : public PanelFactory, public PanelPainters {
public:
    // `screens` places the panels: their frames are in screen coordinates.
    explicit TopLevelPanelFactory(const Screens& screens) : screens_(screens) {}
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override;

    void setPanelPainter(const std::string& identifier, PanelPainter painter) override {
        painters_[identifier] = std::move(painter);
    }
    const PanelPainter* painter(const std::string& identifier) const;

    // A screen-coordinate rectangle as a global Qt rectangle (top-left origin).
    QRect globalRect(const Rect& screenFrame) const;

private:
    const Screens& screens_;
    std::map<std::string, PanelPainter> painters_;
};

// The status item: the tray's icon where the desktop has a tray, else a small window of its own.
class TopLevelStatusItem final : public StatusItem {
public:
    TopLevelStatusItem(const Screens& screens, RunLoop* runLoop, bool useTray);
    ~TopLevelStatusItem() override;

    void setIcon(StatusIcon icon) override;
    StatusIcon icon() const override { return icon_; }
    void setToolTip(const std::string& text) override;
    void setHighlighted(bool highlighted) override;
    Rect buttonScreenFrame() const override;
    void popUpMenu(const Menu& menu) override;
    bool isMenuOpen() const override { return menuOpen_; }

    bool inTray() const { return tray_ != nullptr; }
    QWidget* ownWindow() const { return window_.data(); }

private:
    void refresh();

    const Screens& screens_;
    RunLoop* runLoop_;
    StatusIcon icon_ = StatusIcon::enabled;
    bool highlighted_ = false;
    bool menuOpen_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QPointer<QWidget> window_;
    std::shared_ptr<TopLevelStatusItem*> self_;
};

class TopLevelStatusBar final : public StatusBar {
public:
    TopLevelStatusBar(const Screens& screens, RunLoop* runLoop, bool useTray)
        : screens_(screens), runLoop_(runLoop), useTray_(useTray) {}
    StatusItem& makeStatusItem() override;

private:
    const Screens& screens_;
    RunLoop* runLoop_;
    bool useTray_;
    std::vector<std::unique_ptr<TopLevelStatusItem>> items_;
};

}  // namespace qv::qt
