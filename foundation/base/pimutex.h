// A recursive mutex that lends its holder the priority of the threads
// waiting for it. A plain mutex lets a real-time thread (the render) wait
// behind an ordinary thread that lost its processor while holding the lock;
// with priority inheritance the kernel runs the holder at the waiter's
// priority until it lets go. Meets the Lockable requirements, so
// std::lock_guard, std::unique_lock and std::scoped_lock work with it.
#pragma once

#include <pthread.h>

#include <atomic>

// Told when a thread takes a mutex for the first time and when it lets go
// of it for the last time: measurements (the render soak) time how long
// each thread holds the lock. Called while the lock is held.
class TLockHoldObserver {
public:
    virtual void Taken() noexcept = 0;
    virtual void Released() noexcept = 0;

protected:
    ~TLockHoldObserver() = default;
};

class TPiRecursiveMutex {
public:
    TPiRecursiveMutex();
    ~TPiRecursiveMutex();
    TPiRecursiveMutex(const TPiRecursiveMutex&) = delete;
    TPiRecursiveMutex& operator=(const TPiRecursiveMutex&) = delete;

    // Throws std::system_error when the lock cannot be taken (as
    // std::recursive_mutex does), never returns without it.
    void lock();
    bool try_lock() noexcept;
    void unlock() noexcept;

    // False when the system refused priority inheritance and the mutex
    // fell back to a plain recursive one.
    bool PriorityInheriting() const noexcept { return FInheriting; }

    pthread_mutex_t* native_handle() noexcept { return &FMutex; }

    // Null (the default) for none; the observer must outlive its setting.
    void SetHoldObserver(TLockHoldObserver* Observer) noexcept { FObserver.store(Observer); }

private:
    void Entered() noexcept;

    pthread_mutex_t FMutex;
    bool FInheriting = false;
    // How deep the owner holds it: touched only by the thread holding it.
    int FDepth = 0;
    std::atomic<TLockHoldObserver*> FObserver{nullptr};
};
