// The first look-up of an application's icon on X11, which the first hot key after a start pays for (the
// frontmost application is named with its icon). The theme is shaped like hicolor on a small system: its
// index names 640 folders (16 sizes, 40 contexts) of which a few exist, under one of four base folders.
// Each iteration reads the index afresh, as a new session does.
//
// Targets per look-up on a developer machine (Release): an icon the theme holds < 2 ms, one only among the
// unthemed pixmaps (a terminal's, the worst case: every folder is tried first) < 2 ms; both came to about
// 1 ms here. Asking every named folder under every base folder, as the look-up once did, took 32 ms for
// the pixmap.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shared/icon_theme.h"

namespace {

namespace fs = std::filesystem;

class ThemeOnDisk {
public:
    ThemeOnDisk() {
        char pattern[] = "/tmp/qv-icon-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        root_ = pattern;
        for (const char* base : {"home-icons", "local-icons", "usr-local-icons", "usr-icons"})
            bases_.push_back(root_ / base);
        for (const auto& base : bases_) fs::create_directories(base);
        const fs::path theme = bases_.back() / "hicolor";
        const int sizes[] = {8, 16, 20, 22, 24, 28, 32, 36, 40, 48, 64, 72, 96, 128, 192, 256};
        std::string directories, groups;
        for (int size : sizes)
            for (int context = 0; context < 40; ++context) {
                const std::string dir =
                    std::to_string(size) + "x" + std::to_string(size) + "/context" + std::to_string(context);
                directories += (directories.empty() ? "" : ",") + dir;
                groups += "[" + dir + "]\nSize=" + std::to_string(size) + "\nContext=Context\nType=Threshold\n\n";
                // A small system installs a few contexts of a few sizes.
                if (context < 2 && (size == 16 || size == 48 || size == 64)) fs::create_directories(theme / dir);
            }
        std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=Hicolor\nDirectories=" << directories << "\n\n"
                                             << groups;
        std::ofstream(theme / "64x64/context0/viewer.png") << "image";
        pixmaps_ = root_ / "pixmaps";
        fs::create_directories(pixmaps_);
        std::ofstream(pixmaps_ / "terminal.xpm") << "image";
    }
    ~ThemeOnDisk() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    qv::IconThemeLookup lookup() const { return qv::IconThemeLookup("hicolor", bases_, {pixmaps_}); }

private:
    fs::path root_, pixmaps_;
    std::vector<fs::path> bases_;
};

void firstLookup(benchmark::State& state, const char* icon) {
    const ThemeOnDisk disk;
    if (!disk.lookup().find(icon, 64)) {
        state.SkipWithError("the icon was not found");
        return;
    }
    for (auto _ : state) {
        const qv::IconThemeLookup lookup = disk.lookup();
        benchmark::DoNotOptimize(lookup.find(icon, 64));
    }
}

void BM_IconLookupInTheTheme(benchmark::State& state) { firstLookup(state, "viewer"); }
void BM_IconLookupAmongThePixmaps(benchmark::State& state) { firstLookup(state, "terminal"); }

}  // namespace

BENCHMARK(BM_IconLookupInTheTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconLookupAmongThePixmaps)->Unit(benchmark::kMillisecond);
