#include "foundation/base/pimutex.h"

#include <cerrno>
#include <system_error>

TPiRecursiveMutex::TPiRecursiveMutex() {
    pthread_mutexattr_t Attr;
    pthread_mutexattr_init(&Attr);
    pthread_mutexattr_settype(&Attr, PTHREAD_MUTEX_RECURSIVE);
    FInheriting = pthread_mutexattr_setprotocol(&Attr, PTHREAD_PRIO_INHERIT) == 0 &&
                  pthread_mutex_init(&FMutex, &Attr) == 0;
    if (!FInheriting) {
        // A system without priority-inheriting mutexes still gets a working
        // lock rather than none.
        pthread_mutexattr_setprotocol(&Attr, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&FMutex, &Attr);
    }
    pthread_mutexattr_destroy(&Attr);
}

// Not destroyed: an unlocked mutex holds nothing in the kernel, and the
// application lock is a global that threads and objects ending after it at
// exit may still take (as they could the standard recursive mutex, whose
// destruction does nothing here).
TPiRecursiveMutex::~TPiRecursiveMutex() = default;

void TPiRecursiveMutex::lock() {
    const int R = pthread_mutex_lock(&FMutex);
    if (R != 0) throw std::system_error(R, std::system_category(), "TPiRecursiveMutex::lock");
    Entered();
}

bool TPiRecursiveMutex::try_lock() noexcept {
    if (pthread_mutex_trylock(&FMutex) != 0) return false;
    Entered();
    return true;
}

void TPiRecursiveMutex::Entered() noexcept {
    if (FDepth++ == 0)
        if (TLockHoldObserver* O = FObserver.load(std::memory_order_relaxed)) O->Taken();
}

void TPiRecursiveMutex::unlock() noexcept {
    if (--FDepth == 0)
        if (TLockHoldObserver* O = FObserver.load(std::memory_order_relaxed)) O->Released();
    pthread_mutex_unlock(&FMutex);
}
