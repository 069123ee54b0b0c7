// The program's single-instance guard: one named mutex for the user's
// session, kept from the start until the end of the program.
#pragma once

extern const char* const InstanceMutexName;

// True when the mutex exists: another instance runs (a killed one leaves
// nothing behind, so "badly terminated" never blocks a start here).
bool InstanceMutexExists();
// Takes the mutex for this process; false when its file cannot be made.
bool CreateInstanceMutex();
void CloseInstanceMutex();
