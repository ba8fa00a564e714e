#pragma once
// The toolkit's application on a private X server, for a suite: the toolkit binds to one display per
// process, so a suite makes both once and hands the environment back as it found it, for the suites after.

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x11/x11_world.h"

namespace qv::x11test {

class ToolkitOnServer {
public:
    // Empty `error` on success.
    ToolkitOnServer(std::string& error, bool withWindowManager, WindowManager manager = WindowManager::openbox)
        : server_(error, withWindowManager, Size{1280, 800}, manager) {
        if (!error.empty()) return;
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("DISPLAY", server_.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_x11";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    ~ToolkitOnServer() {
        app_.reset();
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ToolkitOnServer(const ToolkitOnServer&) = delete;
    ToolkitOnServer& operator=(const ToolkitOnServer&) = delete;

    const std::string& display() const { return server_.display(); }
    bool ready() const { return app_ != nullptr; }

private:
    XServer server_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<QApplication> app_;
};

}  // namespace qv::x11test
