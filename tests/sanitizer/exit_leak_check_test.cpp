// The leak check a sanitizer build runs at exit, against what the program can hold at that moment: threads
// still running whose storage for a run-time-loaded module came from the heap. The check must report leaks
// or nothing, never crash (cmake/asan_default_options.cpp says how it could).

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <thread>

namespace {

// In a child process: load the module, start threads until one's block of its storage starts 16 bytes into
// a page (the layout the faulty runtimes take for an old C library's header), keep that thread running and
// run the leak check. The child exits 0 when the check came back, 2 when the module would not load, 3 when no
// thread's block lay so (the check was then not put to the test).
[[noreturn]] void runChild() {
    void* module = dlopen(QV_THREAD_STORAGE_MODULE, RTLD_NOW);
    if (!module) _exit(2);
    auto storage = reinterpret_cast<void* (*)()>(dlsym(module, "qv_probe_thread_storage"));
    if (!storage) _exit(2);
    // The heap hands a size's blocks out in address order, and a freed one waits in quarantine before it
    // is used again, so successive threads' blocks walk through the pages: about one in 128 starts so.
    for (int i = 0; i < 4096; ++i) {
        std::promise<bool> placed;
        std::future<bool> placedResult = placed.get_future();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::thread thread([&placed, released, storage] {
            const bool atSixteen = reinterpret_cast<std::uintptr_t>(storage()) % 4096 == 16;
            placed.set_value(atSixteen);
            if (atSixteen) released.wait();
        });
        if (placedResult.get()) {
            // The thread runs on through the check, as a toolkit's worker may at a program's exit.
            __lsan_do_leak_check();
            release.set_value();
            thread.join();
            _exit(0);
        }
        thread.join();
    }
    _exit(3);
}

TEST(ExitLeakCheckTest, AThreadRunningAtTheCheckWithModuleStorageSixteenBytesIntoAPageLeavesTheCheckWhole) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) runChild();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status)
                                   << " (the leak check's tracer crashed: see its output above)";
    ASSERT_NE(WEXITSTATUS(status), 2) << "the module did not load: " << QV_THREAD_STORAGE_MODULE;
    ASSERT_NE(WEXITSTATUS(status), 3) << "no thread's storage started 16 bytes into a page";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the leak check ended the child (a fatal error of its own)";
}

}  // namespace
