// For the test programs whose views lay out text: an offscreen application for the fonts, made before
// the first test, and the Qt host's text service installed for the whole run, so the layouts under test
// measure text as the painted views do.

#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef QV_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "platform/qt/qt_text_metrics.h"

namespace {

class TextEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "quorvane_test";
            static char* argv[] = {name, nullptr};
            app_ = new TestApplication(argc, argv);
        }
        qv::qt::installQtTextMetrics();
    }
    void TearDown() override {
        qv::installTextMetrics(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    TestApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new TextEnvironment);

}  // namespace
