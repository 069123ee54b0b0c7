/*
 * Keeps the installed dialogs in one atomic pointer, null until set.
 */
#include "sequencer/edits/editdialogs.h"

#include <atomic>

namespace {
std::atomic<TEditDialogs*> Installed{nullptr};
}

TEditDialogs* EditDialogs() { return Installed.load(); }
void SetEditDialogs(TEditDialogs* dialogs) { Installed = dialogs; }
