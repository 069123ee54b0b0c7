#include "foundation/base/pimutex.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

bool TryLockElsewhere(TPiRecursiveMutex& M) {
    bool Got = false;
    std::thread T([&] {
        Got = M.try_lock();
        if (Got) M.unlock();
    });
    T.join();
    return Got;
}

TEST(PiRecursiveMutex, LocksRecursivelyAndShutsOutOtherThreads) {
    TPiRecursiveMutex M;
    EXPECT_TRUE(M.PriorityInheriting());
    {
        std::lock_guard<TPiRecursiveMutex> A(M);
        std::unique_lock<TPiRecursiveMutex> B(M, std::try_to_lock);
        ASSERT_TRUE(B.owns_lock());
        M.lock();
        EXPECT_FALSE(TryLockElsewhere(M));
        M.unlock();
        B.unlock();
        // Still held once by A.
        EXPECT_FALSE(TryLockElsewhere(M));
    }
    EXPECT_TRUE(TryLockElsewhere(M));
}

TEST(PiRecursiveMutex, AWaiterBlocksUntilTheLastUnlock) {
    TPiRecursiveMutex M;
    M.lock();
    M.lock();
    std::atomic<bool> Got{false};
    std::thread T([&] {
        std::lock_guard<TPiRecursiveMutex> G(M);
        Got = true;
    });
    M.unlock();
    std::this_thread::sleep_for(20ms);  // gives the waiter a chance to be wrong
    EXPECT_FALSE(Got.load());
    M.unlock();
    T.join();
    EXPECT_TRUE(Got.load());
}

// Only the outermost lock and unlock of a thread are told, whether the
// lock came by lock() or try_lock().
TEST(PiRecursiveMutex, TheObserverHearsOnlyTheOutermostHold) {
    struct TCounting : TLockHoldObserver {
        int Taken_ = 0, Released_ = 0;
        void Taken() noexcept override { ++Taken_; }
        void Released() noexcept override { ++Released_; }
    } Counting;
    TPiRecursiveMutex M;
    M.SetHoldObserver(&Counting);
    {
        std::lock_guard<TPiRecursiveMutex> A(M);
        ASSERT_TRUE(M.try_lock());
        EXPECT_EQ(Counting.Taken_, 1);
        M.unlock();
        EXPECT_EQ(Counting.Released_, 0);
    }
    EXPECT_EQ(Counting.Released_, 1);
    ASSERT_TRUE(M.try_lock());
    M.unlock();
    EXPECT_EQ(Counting.Taken_, 2);
    EXPECT_EQ(Counting.Released_, 2);
    M.SetHoldObserver(nullptr);
    M.lock();
    M.unlock();
    EXPECT_EQ(Counting.Taken_, 2);
}

// The calling thread's effective priority as the kernel schedules it
// (field 18 of its stat: -1 - the real-time priority for a real-time
// thread). The scheduling parameters a thread can ask for keep its own
// priority; only this shows a boost.
int EffectivePriority() {
    const long Tid = syscall(SYS_gettid);
    std::ifstream F("/proc/self/task/" + std::to_string(Tid) + "/stat");
    std::string S((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    const auto Close = S.rfind(')');
    if (Close == std::string::npos) return 0;
    std::istringstream In(S.substr(Close + 2));
    std::string Field;
    // Fields from 3 (state) on; priority is field 18.
    for (int I = 3; I <= 18 && In >> Field; ++I) {
    }
    return std::stoi(Field);
}

bool SetFifo(int Priority) {
    sched_param P{};
    P.sched_priority = Priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &P) == 0;
}

TEST(PiRecursiveMutex, ALowPriorityHolderRunsAtItsWaitersPriority) {
    constexpr int kLow = 10, kHigh = 40;
    TPiRecursiveMutex M;
    std::atomic<int> Stage{0};  // 1 low holds, 2 high about to wait, 3 done
    std::atomic<bool> NoFifo{false};
    int Before = 0, During = 0, After = 0;
    std::thread Low([&] {
        if (!SetFifo(kLow)) {
            NoFifo = true;
            Stage = 3;
            return;
        }
        M.lock();
        M.lock();  // held twice: the boost lasts until the last unlock
        Before = EffectivePriority();
        Stage = 1;
        // Sleeping, not spinning: a real-time thread spinning would starve
        // the ordinary thread that starts the waiter on a busy machine.
        while (Stage.load() < 2) std::this_thread::sleep_for(100us);
        // Wait until the high-priority thread is blocked on the mutex: then
        // the kernel has lent this thread its priority.
        const auto Until = std::chrono::steady_clock::now() + 10s;
        do {
            During = EffectivePriority();
            if (During != Before || NoFifo) break;
            std::this_thread::sleep_for(1ms);
        } while (std::chrono::steady_clock::now() < Until);
        M.unlock();
        M.unlock();
        After = EffectivePriority();
    });
    while (Stage.load() < 1 && !NoFifo) std::this_thread::yield();
    std::thread High;
    if (!NoFifo) {
        High = std::thread([&] {
            if (!SetFifo(kHigh)) {
                NoFifo = true;
                Stage = 2;
                return;
            }
            Stage = 2;
            std::lock_guard<TPiRecursiveMutex> G(M);
        });
    }
    Low.join();
    if (High.joinable()) High.join();
    if (NoFifo) GTEST_SKIP() << "no real-time scheduling for this process";
    EXPECT_EQ(Before, -1 - kLow);
    EXPECT_EQ(During, -1 - kHigh);
    EXPECT_EQ(After, -1 - kLow);
}

}  // namespace
