#pragma once
// The tour's window content on the Qt host: paints the tour's card from the tour's own state (media with
// the clip's current frame, page dots, texts, the step's card, the primary button and the top bar) at the
// moment of the run loop's clock, and gives every control a child widget with an accessible role and name
// that forwards its clicks to the tour.

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

#include "onboarding/onboarding_tour.h"

class QAbstractButton;
class QLabel;

namespace qv::onboarding_views {

class OnboardingWidget final : public QWidget {
public:
    explicit OnboardingWidget(OnboardingTour& tour, QWidget* parent = nullptr);
    ~OnboardingWidget() override;

    OnboardingTour& tour() { return tour_; }
    // Brings the controls in line with the tour (texts, states, which card shows) and repaints.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Control;
    class Switch;
    class Text;

    void place(QWidget* widget, const Rect& frame);
    void placeAll();
    void paintMedia(QPainter& p, double progress);
    void paintTexts(QPainter& p, double progress);
    void paintCard(QPainter& p, OnboardingStep step, double dx, double opacity);
    void paintTopBar(QPainter& p);
    void paintPrimaryButton(QPainter& p);
    QImage frameImage() const;
    void stepChanged();
    void scheduleTicks();

    OnboardingTour& tour_;
    int shownIndex_ = -1;
    QImage leavingMedia_;  // the last picture of the step being left, while it slides out
    std::optional<QImage> still_;
    bool stillLoaded_ = false;
    std::unique_ptr<Timer> ticks_;

    Control* back_ = nullptr;
    Control* finish_ = nullptr;
    Control* previous_ = nullptr;
    Control* next_ = nullptr;
    Control* primary_ = nullptr;
    Text* title_ = nullptr;
    Text* subtitle_ = nullptr;
    QWidget* statusCard_ = nullptr;
    Text* statusTitle_ = nullptr;
    Control* openSettings_ = nullptr;
    Control* chips_[5] = {};
    Text* chipNote_ = nullptr;
    Switch* tabSwitch_ = nullptr;
};

// Shows tours in Qt panels: the content widget of the tour's window.
OnboardingSurfaceMaker qtOnboardingSurfaces();

}  // namespace qv::onboarding_views
