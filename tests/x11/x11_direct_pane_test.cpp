// A part of a widget shown straight on a real X server: what the server shows there is what the toolkit
// would show (a translucent widget over its parent included), picture after picture, with the toolkit
// painting nothing meanwhile; presses reach the widget beneath; and whatever would come in front of the part,
// move it or change what shines through takes the window off, after which the toolkit's pixels are right.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/qt/direct_pane.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_world.h"

// (The toolkit's session-bus allocation is kept out of the leak report by the panels' suite, in the same program.)

namespace qv::x11test {
namespace {

// A translucent page over a patterned window: a rounded panel that lets much of the window through, text, and a
// "picture" of coloured blocks that fades out towards its bottom, as a clip on a tour page does.
class Page final : public QWidget {
public:
    explicit Page(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

    QColor blocks[3] = {Qt::red, Qt::red, Qt::red};
    int paints = 0;  // the toolkit's paint events
    std::vector<QPoint> presses;

    static QRect picture() { return {20, 40, 240, 120}; }
    void paintArea(QPainter& p, const QRect& area) {
        p.save();
        p.setClipRect(area, Qt::IntersectClip);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(panel, QColor(246, 246, 248, 160));
        const QRect pic = picture();
        QImage layer(pic.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            for (int i = 0; i < 3; ++i) lp.fillRect(QRect(i * 80, 0, 80, pic.height()), blocks[i]);
            // Fading out over the lower third.
            QLinearGradient fade(0, pic.height() * 2 / 3, 0, pic.height());
            fade.setColorAt(0, QColor(0, 0, 0, 255));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(layer.rect(), fade);
        }
        p.drawImage(pic.topLeft(), layer);
        p.setPen(QColor(20, 20, 20));
        p.drawText(QRect(24, 44, 100, 30), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("‹ Ab gy"));
        p.restore();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QPainter p(this);
        paintArea(p, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

// The window beneath the page: stripes on a dark ground, the ground itself half transparent on a window of
// its own transparency (as the program's own windows are on X11).
class Backdrop final : public QWidget {
public:
    explicit Backdrop(bool translucent) : translucent_(translucent) {
        if (translucent) setAttribute(Qt::WA_TranslucentBackground);
    }
    QColor stripe = QColor(40, 90, 200);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(30, 30, 30, translucent_ ? 128 : 255));
        for (int x = 0; x < width(); x += 16) p.fillRect(QRect(x, 0, 8, height()), stripe);
    }

private:
    bool translucent_;
};

class X11DirectPaneTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        std::string error;
        toolkit_ = new ToolkitOnServer(error, false);
        ASSERT_EQ(error, "");
    }
    static void TearDownTestSuite() {
        delete toolkit_;
        toolkit_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(toolkit_ && toolkit_->ready());
        probe_ = std::make_unique<Probe>(toolkit_->display());
        ASSERT_NO_FATAL_FAILURE(makeWindow(false));
    }
    // The window with the page, and the direct pane over the page.
    void makeWindow(bool translucent) {
        direct_.reset();
        top_ = std::make_unique<Backdrop>(translucent);
        top_->setGeometry(60, 50, 420, 320);
        page_ = new Page(top_.get());
        page_->setGeometry(37, 23, 300, 240);
        top_->show();
        ASSERT_TRUE(runUntil([&] { return top_->windowHandle() && top_->windowHandle()->isExposed(); }));
        settle();
        direct_ = qt::DirectPane::make(
            *page_, [this](QPainter& p, const QRect& area) { page_->paintArea(p, area); },
            [this](const QRect& area) {
                repainted_.push_back(area);
                page_->update(area);
            });
        ASSERT_NE(direct_, nullptr);
    }
    void TearDown() override {
        direct_.reset();
        top_.reset();
        probe_.reset();
        QCoreApplication::processEvents();
    }

    bool runUntil(const std::function<bool()>& done, double seconds = kLastGuardSeconds) {
        const double deadline = steadySeconds() + seconds;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
            if (steadySeconds() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void settle(double seconds = 0.2) {
        runUntil([] { return false; }, seconds);
        probe_->sync();
    }

    // What the server shows over the top-level window, against what the toolkit renders for it: the largest
    // difference of a colour channel, and where.
    struct Difference {
        int most = 0;
        QPoint at;
    };
    // The toolkit's rendering of a twin of the window: rendering the window itself would repaint the page's
    // ancestors, which takes the direct window off.
    QImage toolkitRendering() {
        Backdrop twin(top_->testAttribute(Qt::WA_TranslucentBackground));
        twin.stripe = top_->stripe;
        twin.resize(top_->size());
        for (QObject* o : top_->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w) continue;
            QWidget* copy = nullptr;
            if (w == page_) {
                auto* page = new Page(&twin);
                std::copy(std::begin(page_->blocks), std::end(page_->blocks), page->blocks);
                if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page_->graphicsEffect())) {
                    auto* same = new QGraphicsOpacityEffect(page);
                    same->setOpacity(effect->opacity());
                    page->setGraphicsEffect(same);
                }
                copy = page;
            } else {
                copy = new QWidget(&twin);
                copy->setAutoFillBackground(w->autoFillBackground());
            }
            copy->setGeometry(w->geometry());
            copy->setVisible(!w->isHidden());
        }
        // As the X server keeps a window's pixels: premultiplied by their transparency.
        return twin.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The difference once the server shows what the toolkit renders (within a step of a channel, as the
    // server's and the toolkit's blending round), or, where it never comes to that, the last one seen.
    Difference compareWithToolkit() {
        Difference d;
        runUntil([&] {
            probe_->sync();
            d = differenceFromToolkit();
            return d.most <= kSameColour;
        });
        return d;
    }
    static constexpr int kSameColour = 2;
    Difference differenceFromToolkit() {
        const QImage expected = toolkitRendering();
        xcb_connection_t* c = probe_->connection();
        const auto top = static_cast<xcb_window_t>(top_->winId());
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, top, probe_->root(), 0, 0), nullptr);
        EXPECT_NE(at, nullptr);
        Difference d;
        if (!at) return d;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe_->root(), at->dst_x, at->dst_y,
                          static_cast<uint16_t>(expected.width()), static_cast<uint16_t>(expected.height()), ~0u),
            nullptr);
        std::free(at);
        EXPECT_NE(image, nullptr);
        if (!image) return d;
        const auto* data = xcb_get_image_data(image);
        const int stride = xcb_get_image_data_length(image) / expected.height();
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const uint8_t* px = data + y * stride + x * 4;
                const QRgb e = reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x];
                const int most =
                    std::max({std::abs(px[2] - qRed(e)), std::abs(px[1] - qGreen(e)), std::abs(px[0] - qBlue(e))});
                if (most > d.most) d = {most, QPoint(x, y)};
            }
        std::free(image);
        return d;
    }

    // Where the picture changes, and the new colours.
    void paintPicture(std::array<QColor, 3> colours, const QRect& changed) {
        std::copy(colours.begin(), colours.end(), page_->blocks);
        direct_->show(part(), changed);
    }
    static QRect part() { return Page::picture().adjusted(-4, -4, 4, 4); }

    static inline ToolkitOnServer* toolkit_ = nullptr;
    std::unique_ptr<Probe> probe_;
    std::unique_ptr<Backdrop> top_;
    Page* page_ = nullptr;
    std::unique_ptr<qt::DirectPane> direct_;
    std::vector<QRect> repainted_;
};

// The first picture asks for one block, yet the window shows the whole part as it goes on; each picture
// after changes one block, which alone is painted and sent.
TEST_F(X11DirectPaneTest, EachPictureShowsAsTheToolkitWouldWithoutItsRepaint) {
    paintPicture({Qt::red, Qt::red, Qt::red}, QRect(Page::picture().topLeft(), QSize(80, 120)));
    ASSERT_TRUE(direct_->isShown());
    settle();
    const int paintsBefore = page_->paints;
    EXPECT_NE(direct_->window(), 0u);
    Difference d = compareWithToolkit();
    EXPECT_LE(d.most, kSameColour) << "at " << d.at.x() << "," << d.at.y();

    const QRect pic = Page::picture();
    const std::array<std::array<QColor, 3>, 4> pictures{{
        {Qt::green, Qt::red, Qt::red},
        {Qt::green, Qt::blue, Qt::red},
        {Qt::green, Qt::blue, Qt::yellow},
        {Qt::magenta, Qt::blue, Qt::yellow},
    }};
    const std::array<int, 4> changedBlock{0, 1, 2, 0};
    for (size_t i = 0; i < pictures.size(); ++i) {
        paintPicture(pictures[i], QRect(pic.x() + changedBlock[i] * 80, pic.y(), 80, pic.height()));
        d = compareWithToolkit();
        EXPECT_LE(d.most, kSameColour) << "picture " << i << " at " << d.at.x() << "," << d.at.y();
    }
    EXPECT_EQ(page_->paints, paintsBefore) << "the toolkit painted the page while the window was on";
    EXPECT_TRUE(repainted_.empty());
}

// The program's own windows on X11 have pixels of their own transparency: the window over the part takes
// the parent's depth, and what shines through keeps its transparency.
TEST_F(X11DirectPaneTest, OnAWindowOfItsOwnTransparencyTooAsTheToolkitWould) {
    ASSERT_NO_FATAL_FAILURE(makeWindow(true));
    xcb_connection_t* c = probe_->connection();
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(top_->winId())), nullptr);
    ASSERT_NE(g, nullptr);
    const int depth = g->depth;
    std::free(g);
    ASSERT_EQ(depth, 32) << "the server gave the translucent window no visual with transparency";
    paintPicture({Qt::red, Qt::green, Qt::blue}, part());
    ASSERT_TRUE(direct_->isShown());
    Difference d = compareWithToolkit();
    EXPECT_LE(d.most, kSameColour) << "at " << d.at.x() << "," << d.at.y();
    paintPicture({Qt::yellow, Qt::green, Qt::blue}, QRect(Page::picture().topLeft(), QSize(80, 120)));
    d = compareWithToolkit();
    EXPECT_LE(d.most, kSameColour) << "second picture: at " << d.at.x() << "," << d.at.y();
}

TEST_F(X11DirectPaneTest, PressesOverThePartReachTheWidgetBeneath) {
    paintPicture({Qt::red, Qt::green, Qt::blue}, part());
    ASSERT_TRUE(direct_->isShown());
    settle();
    const QPoint inside = part().center();
    const QPoint onScreen = page_->mapToGlobal(inside);
    probe_->moveTo(onScreen.x(), onScreen.y());
    probe_->button(1, true);
    probe_->button(1, false);
    ASSERT_TRUE(runUntil([&] { return !page_->presses.empty(); }, 5)) << "the press never reached the page";
    EXPECT_EQ(page_->presses.front(), inside);
}

// What takes the window off, and the toolkit's pixels after it.
TEST_F(X11DirectPaneTest, WhatWouldShowDifferentlyTakesTheWindowOff) {
    struct Case {
        const char* name;
        std::function<void(X11DirectPaneTest&)> change;
        std::function<void(X11DirectPaneTest&)> undo;
        bool lasts;  // pictures go through the toolkit until it is undone
    };
    const std::vector<Case> cases{
        {"a sibling in front over the part",
         [](X11DirectPaneTest& t) {
             auto* front = new QWidget(t.top_.get());
             front->setObjectName("front");
             front->setAutoFillBackground(true);
             front->setGeometry(t.page_->geometry().x() + part().x() + 30, t.page_->geometry().y() + part().y() + 10,
                                60, 40);
             front->show();
         },
         [](X11DirectPaneTest& t) { delete t.top_->findChild<QWidget*>("front"); }, true},
        {"the page moved", [](X11DirectPaneTest& t) { t.page_->move(t.page_->pos() + QPoint(11, 7)); },
         [](X11DirectPaneTest& t) { t.page_->move(t.page_->pos() - QPoint(11, 7)); }, false},
        {"the page under an effect",
         [](X11DirectPaneTest& t) {
             auto* effect = new QGraphicsOpacityEffect(t.page_);
             effect->setOpacity(0.5);
             t.page_->setGraphicsEffect(effect);
         },
         [](X11DirectPaneTest& t) { t.page_->setGraphicsEffect(nullptr); }, true},
        {"a repaint beneath",
         [](X11DirectPaneTest& t) {
             t.top_->stripe = QColor(200, 60, 40);
             t.top_->update();
         },
         [](X11DirectPaneTest& t) {
             t.top_->stripe = QColor(40, 90, 200);
             t.top_->update();
         },
         false},
        {"the page hidden", [](X11DirectPaneTest& t) { t.page_->hide(); },
         [](X11DirectPaneTest& t) { t.page_->show(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paintPicture({Qt::red, Qt::green, Qt::blue}, part());
        ASSERT_TRUE(direct_->isShown());
        repainted_.clear();
        c.change(*this);
        EXPECT_TRUE(runUntil([&] { return !direct_->isShown(); }));
        EXPECT_EQ(direct_->window(), 0u);
        Difference d = compareWithToolkit();
        EXPECT_LE(d.most, kSameColour) << "at " << d.at.x() << "," << d.at.y();

        // The next picture: through the toolkit while the change lasts (a hidden page shows none at all),
        // else on a window again, over what shines through now.
        repainted_.clear();
        paintPicture({Qt::yellow, Qt::green, Qt::blue}, QRect(Page::picture().topLeft(), QSize(80, 120)));
        EXPECT_EQ(direct_->isShown(), !c.lasts);
        EXPECT_EQ(repainted_.empty(), !c.lasts);
        d = compareWithToolkit();
        EXPECT_LE(d.most, kSameColour) << "next picture: at " << d.at.x() << "," << d.at.y();

        c.undo(*this);
        settle();
        paintPicture({Qt::red, Qt::green, Qt::cyan}, part());
        EXPECT_TRUE(direct_->isShown());
        d = compareWithToolkit();
        EXPECT_LE(d.most, kSameColour) << "after: at " << d.at.x() << "," << d.at.y();
    }
}

// Another part makes the window and its shared memory anew: the old ones are let go, and no file of the
// memory stays open (the connection closes each once it has passed it to the server).
TEST_F(X11DirectPaneTest, AnotherPartLeavesNothingOfTheOldOneOpen) {
    const auto openMemoryFiles = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (target.find("quorvane-pane") != std::string::npos) ++count;
        }
        return count;
    };
    for (int i = 0; i < 6; ++i) {
        const QRect other = i % 2 ? part() : part().adjusted(0, 0, -16, -8);
        std::copy_n(std::array<QColor, 3>{Qt::yellow, i % 2 ? Qt::blue : Qt::green, Qt::red}.begin(), 3, page_->blocks);
        // The picture changes beyond the smaller part too: that goes through the toolkit.
        direct_->show(other, Page::picture());
        ASSERT_TRUE(direct_->isShown());
        const Difference d = compareWithToolkit();
        EXPECT_LE(d.most, kSameColour) << "part " << i << " at " << d.at.x() << "," << d.at.y();
        EXPECT_EQ(openMemoryFiles(), 0) << "part " << i;
    }
}

// A pane larger than the server's screen is not made: its two buffers would take memory out of all measure
// (a window a manager made 65534 pixels square asked 17 GB of each). One the screen holds is.
TEST_F(X11DirectPaneTest, APaneNoScreenHoldsIsNotMade) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(probe_->connection())).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    struct Case {
        PixelRect at;
        bool made;
    };
    const Case cases[] = {
        {{0, 0, width + 1, 40}, false}, {{0, 0, 40, height + 1}, false}, {{0, 0, 0, 40}, false},
        {{0, 0, width, height}, true},  {{10, 20, 40, 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.width) + " x " + std::to_string(c.at.height));
        auto pane = ownWindowSystem().openSharedMemoryPane();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->adopt(static_cast<uint32_t>(top_->winId())));
        EXPECT_EQ(pane->make(c.at), c.made);
        EXPECT_EQ(pane->window() != 0, c.made);
        EXPECT_EQ(pane->width(), c.made ? c.at.width : 0);
    }
}

}  // namespace
}  // namespace qv::x11test
