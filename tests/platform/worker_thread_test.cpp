// The worker that takes what the main thread must not wait for: in turn, on its own thread, and nothing
// left running once it has ended.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/shared/worker_thread.h"

namespace qv {
namespace {

TEST(WorkerThread, RunsItsWorkInTurnOffTheCallingThread) {
    WorkerThread worker;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> offCaller{true};
    std::string order;  // written by the worker alone until it is idle
    for (int i = 0; i < 4; ++i)
        worker.post([&, i] {
            if (std::this_thread::get_id() == caller) offCaller = false;
            order += std::to_string(i);
        });
    worker.waitUntilIdle();
    EXPECT_TRUE(offCaller);
    EXPECT_EQ(order, "0123");
}

TEST(WorkerThread, WhatAPieceHoldsIsLetGoBeforeTheWorkerCountsAsIdle) {
    WorkerThread worker;
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByWork = held;
    worker.post([held = std::move(held)] {});
    worker.waitUntilIdle();
    EXPECT_TRUE(heldByWork.expired());
}

TEST(WorkerThread, EndingWaitsForThePieceUnderWayAndRunsNothingPostedAfter) {
    WorkerThread worker;
    std::atomic<bool> started{false}, ending{false}, finished{false};
    // A slow decode: still under way when `end` is called, since it finishes only once the test goes to end it.
    worker.post([&started, &ending, &finished] {
        started = true;
        while (!ending) std::this_thread::yield();
        finished = true;
    });
    while (!started) std::this_thread::yield();
    ending = true;
    worker.end();
    EXPECT_TRUE(finished);
    std::atomic<bool> ranAfterEnd{false};
    worker.post([&ranAfterEnd] { ranAfterEnd = true; });
    worker.waitUntilIdle();
    worker.end();
    EXPECT_FALSE(ranAfterEnd);
}

}  // namespace
}  // namespace qv
