/*
 * Routes the three single-instance calls to one shared TNamedMutex, which is built on the first
 * call and closes itself at normal program exit.
 */
#include "platform/instance/instancemutex.h"

#include "platform/instance/namedmutex.h"

const char* const InstanceMutexName = "Vorna KQ Unique H. QWERTY X APL<>";

namespace {
TNamedMutex& InstanceMutex()
{
    static TNamedMutex m(InstanceMutexName);
    return m;
}
}  // namespace

bool InstanceMutexExists() { return InstanceMutex().Exists(); }
bool CreateInstanceMutex() { return InstanceMutex().Create(); }
void CloseInstanceMutex() { InstanceMutex().Close(); }
