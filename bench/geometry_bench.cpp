// The hot paths of window geometry: the resize engine (once per display-link tick, up to 360 Hz), the
// throw resolver (every pointer event of a throw) and the tile-zone hit test (every event of a drag move).
// Each benchmark also counts heap allocations inside its timed loop and fails when there is any: these
// paths must not allocate per call.
//
// Targets per call on a developer machine (Release): resolve < 2 µs, throw < 0.5 µs, hit test < 0.1 µs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "windows/resize_geometry_engine.h"
#include "windows/throw_zone_resolver.h"
#include "windows/tile_zone.h"

#include "allocation_counter.h"

// ----- allocation counting. This replaces the global operator new and delete of the whole benchmark
// program; it counts only while a benchmark's timed loop runs.

namespace qv::bench {
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gAllocations{0};
}  // namespace qv::bench

namespace {
using qv::bench::countedLoop;
using qv::bench::gAllocations;
using qv::bench::gCounting;

void* allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qv::Point;
using qv::Rect;
using qv::ResizeSession;
using qv::Size;
using Edge = ResizeSession::Edge;

// A resize of a window in the middle of a 2560 × 1415 visible frame next to a second display, grabbed at
// its bottom-right quadrant, with 40 snap candidates (the screens' edges and the edges of nine other
// windows) and four coupled neighbours (two on the right, two below).
ResizeSession makeResizeSession() {
    ResizeSession s;
    s.target.window = qv::AXElement{1};
    s.target.pid = 100;
    s.target.title = "Editor";
    s.target.initialFrame = Rect(600, 300, 1000, 700);
    s.target.minimumSize = Size{300, 200};
    s.dragStartMouse = Point{1400, 900};
    s.activeHorizontalEdge = Edge::right;
    s.fixedHorizontalEdge = Edge::left;
    s.activeVerticalEdge = Edge::bottom;
    s.fixedVerticalEdge = Edge::top;
    const ResizeSession::ScreenDescriptor main{1, Rect(0, 25, 2560, 1415)};
    const ResizeSession::ScreenDescriptor side{2, Rect(2560, 0, 1920, 1080)};
    s.activeScreen = main;
    s.availableScreens = {main, side};
    using Candidate = ResizeSession::SnapCandidate;
    const Edge edges[] = {Edge::left, Edge::right, Edge::top, Edge::bottom};
    for (Edge e : edges) {
        const bool vertical = e == Edge::left || e == Edge::right;
        const double pos = e == Edge::left ? 0 : e == Edge::right ? 2560 : e == Edge::top ? 25 : 1440;
        s.snapCandidates.push_back(
            Candidate{"screen-1-" + std::string(qv::rawValue(e)), e, pos,
                      vertical ? ResizeSession::ClosedRange{25, 1440} : ResizeSession::ClosedRange{0, 2560},
                      Candidate::Source::screen(1)});
    }
    for (int w = 0; w < 9; ++w) {
        const Rect o(1650 + 40 * w, 100 + 90 * w, 700, 500);
        const std::string base = "window-" + std::to_string(200 + w) + "-" + std::to_string(w) + "-";
        s.snapCandidates.push_back(Candidate{
            base + "right-leading", Edge::right, o.minX(), {o.minY(), o.maxY()}, Candidate::Source::window(200 + w)});
        s.snapCandidates.push_back(Candidate{
            base + "right-trailing", Edge::right, o.maxX(), {o.minY(), o.maxY()}, Candidate::Source::window(200 + w)});
        s.snapCandidates.push_back(Candidate{base + "bottom-top",
                                             Edge::bottom,
                                             o.minY() + 700,
                                             {o.minX() - 1200, o.maxX()},
                                             Candidate::Source::window(200 + w)});
        s.snapCandidates.push_back(Candidate{base + "bottom-bottom",
                                             Edge::bottom,
                                             o.maxY() + 600,
                                             {o.minX() - 1200, o.maxX()},
                                             Candidate::Source::window(200 + w)});
    }
    s.coupledWindows = {
        {qv::AXElement{11}, 300, Rect(1600, 300, 500, 350), Edge::left, Size{200, 100}, std::nullopt},
        {qv::AXElement{12}, 301, Rect(1600, 650, 500, 350), Edge::left, Size{200, 100}, 0.0},
        {qv::AXElement{13}, 302, Rect(600, 1000, 500, 400), Edge::top, Size{100, 150}, std::nullopt},
        {qv::AXElement{14}, 303, Rect(1100, 1000, 500, 400), Edge::top, Size{100, 150}, 0.0},
    };
    s.axisConstraint = ResizeSession::axisConstraintFor(s.coupledWindows);
    s.innerGap = 8;
    return s;
}

// A pointer path that wanders across snap distances, so binds, keeps and releases all happen.
std::vector<Point> resizePath() {
    std::vector<Point> path;
    for (int i = 0; i < 256; ++i) {
        const double t = i * 0.37;
        path.push_back(Point{1400 + 160 * std::sin(t), 900 + 140 * std::cos(t * 1.3)});
    }
    return path;
}

void BM_ResizeGeometryEngineResolve(benchmark::State& state) {
    ResizeSession session = makeResizeSession();
    session.axisConstraint = ResizeSession::AxisConstraint::none;  // exercise both axes
    const auto path = resizePath();
    const qv::ResizeGeometryEngine engine;
    qv::ResolvedResizeFrame out;
    out.coupledFrames.reserve(session.coupledWindows.size());
    std::size_t i = 0;
    countedLoop(state, [&] {
        engine.resolve(session, path[i++ & 255], out);
        session.snapState = out.snapState;  // the window manager's write-back, which drives the hysteresis
        benchmark::DoNotOptimize(out.targetFrame);
        benchmark::ClobberMemory();
    });
    state.counters["snap_candidates"] = static_cast<double>(session.snapCandidates.size());
    state.counters["coupled_windows"] = static_cast<double>(session.coupledWindows.size());
}
BENCHMARK(BM_ResizeGeometryEngineResolve);

void BM_ThrowZoneResolve(benchmark::State& state) {
    using Resolver = qv::ThrowZoneResolver;
    const Rect visible(0, 25, 2560, 1415);
    const std::vector<Resolver::ScreenDescriptor> screens = {
        {std::make_shared<qv::Screen>(), Rect(0, 0, 2560, 1440), visible},
        {std::make_shared<qv::Screen>(), Rect(2560, 0, 1920, 1080), Rect(2560, 25, 1920, 1055)},
        {std::make_shared<qv::Screen>(), Rect(0, -1080, 1920, 1080), Rect(0, -1055, 1920, 1055)},
    };
    const Rect window(400, 300, 1200, 800);
    // Offsets through every tier and direction.
    std::vector<std::pair<double, double>> offsets;
    for (int i = 0; i < 256; ++i) {
        const double a = i * 0.41, d = 10 + (i * 37) % 320;
        offsets.emplace_back(d * std::cos(a), d * std::sin(a));
    }
    std::size_t i = 0;
    countedLoop(state, [&] {
        const auto& [dx, dy] = offsets[i++ & 255];
        auto r = Resolver::resolve(dx, dy, visible, &screens[0], screens, window);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_ThrowZoneResolve);

void BM_TileZoneHitTest(benchmark::State& state) {
    const Rect visible(0, 25, 2560, 1415);
    const auto bands = qv::tile_zone::dragMoveBands(visible);
    std::vector<Point> points;
    for (int i = 0; i < 256; ++i) points.push_back(Point{(i * 977) % 2560 + 0.5, 25 + (i * 613) % 1415 + 0.5});
    std::size_t i = 0;
    countedLoop(state, [&] {
        auto z = qv::tile_zone::zoneAtPoint(points[i++ & 255], visible, bands);
        benchmark::DoNotOptimize(z);
    });
}
BENCHMARK(BM_TileZoneHitTest);

// The adaptive frame against 50 neighbour frames, as a throw preview or a keyboard tile computes it.
void BM_TileZoneAdaptiveFrame50(benchmark::State& state) {
    const Rect visible(0, 25, 2560, 1415);
    std::vector<Rect> others;
    for (int i = 0; i < 50; ++i) others.push_back(Rect((i * 131) % 1800, 25 + (i * 71) % 600, 760, 815));
    const qv::TileZone zones[] = {qv::TileZone::leftHalf, qv::TileZone::topRightQuarter,
                                  qv::TileZone::bottomLeftQuarter, qv::TileZone::rightHalf};
    std::size_t i = 0;
    countedLoop(state, [&] {
        auto r = qv::tile_zone::adaptiveFrame(zones[i++ & 3], others, visible, 8, 50, 10, 8);
        benchmark::DoNotOptimize(r);
    });
}
BENCHMARK(BM_TileZoneAdaptiveFrame50);

}  // namespace
