#pragma once
// The text service for the X11 suite, whose program lays its tab bars' titles out. The suite cannot take the
// other test programs' global text environment: that makes an offscreen application before the first test,
// and the panels' tests need the toolkit on an X server of their own, which exists only once their suite
// starts. So each suite installs the service for its own run, on the application it has.

#ifdef QV_TEST_TEXT
#include <QGuiApplication>

#include "platform/qt/qt_text_metrics.h"
#endif

#include "platform/kit/text_metrics.h"

namespace qv::x11test {

// For a suite without windows of the toolkit's own: an offscreen application for the fonts, unless one
// is running.
class SuiteText {
public:
    SuiteText() {
#ifdef QV_TEST_TEXT
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "test_x11";
            static char* argv[] = {name, nullptr};
            app_ = new QGuiApplication(argc, argv);
        }
        qt::installQtTextMetrics();
#endif
    }
    ~SuiteText() {
        installTextMetrics(nullptr);
#ifdef QV_TEST_TEXT
        delete app_;
#endif
    }
    SuiteText(const SuiteText&) = delete;
    SuiteText& operator=(const SuiteText&) = delete;

private:
#ifdef QV_TEST_TEXT
    QGuiApplication* app_ = nullptr;
#endif
};

}  // namespace qv::x11test
