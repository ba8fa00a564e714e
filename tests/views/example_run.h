#pragma once
// Runs one of the example scripts with the program's windows, the way `quorvane --script` does, in a fresh
// folder of its own (where its `shot` steps write their pictures), and keeps its dump lines.

#include <QImage>
#include <QString>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "qt_test_support.h"
#include "test_paths.h"

namespace qv::test {

struct ExampleRun {
    int status = -1;
    std::string err;
    std::filesystem::path dir;
    std::vector<nlohmann::json> lines;
    QImage shot(const std::string& name) const { return QImage(QString::fromStdString((dir / name).string())); }
};

// `name` is the file under examples/; `dir` defaults to a folder named after it in the test program's
// picture folder (kept under QV_SCREENSHOT_DIR when that is set, else gone when the program ends).
inline ExampleRun runExample(const std::string& name, std::filesystem::path dir = {}) {
    qtApp();
    ExampleRun r;
    r.dir = dir.empty() ? pictureFolder() / name : std::move(dir);
    std::filesystem::remove_all(r.dir);
    std::filesystem::create_directories(r.dir);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(r.dir);
    std::ostringstream out, err;
    r.status = app::runScriptFile(std::string(QV_SOURCE_DIR) + "/examples/" + name, out, err, app::makeDefaultProgram,
                                  app::makeQtScriptViews);
    std::filesystem::current_path(cwd);
    r.err = err.str();
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) r.lines.push_back(nlohmann::json::parse(line));
    return r;
}

}  // namespace qv::test
