#pragma once
// A suite of the program's own windows: one X server and one toolkit application for the whole suite (the
// toolkit connects to one display per process), and the program's desktop opened for each test.

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include <memory>
#include <string>

#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"

namespace qv::x11test {

class ToolkitSuite : public ::testing::Test, protected ToolkitDesktop {
protected:
    static void SetUpTestSuite() {
        std::string error;
        toolkit_ = new ToolkitOnServer(error, true);
        ASSERT_EQ(error, "");
        text_ = std::make_unique<SuiteText>();  // on this application
    }
    static void TearDownTestSuite() {
        text_.reset();
        delete toolkit_;
        toolkit_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(toolkit_ && toolkit_->ready());
        ASSERT_EQ(openDesktop(toolkit_->display()), "");
        // The tests share the toolkit's application: a tray an earlier one stood up is gone only once the
        // toolkit has heard it went, and a status item made before then would dock into it.
        ASSERT_TRUE(runUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); })) << "a tray is left over";
    }
    void TearDown() override { closeDesktop(); }

    static inline ToolkitOnServer* toolkit_ = nullptr;
    static inline std::unique_ptr<SuiteText> text_;
};

}  // namespace qv::x11test
