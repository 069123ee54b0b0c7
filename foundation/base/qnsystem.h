// Base folders, random numbers in a range and the time-stamp counter.
//
// AppDir is the user's data root: $VORNA_HOME when set, otherwise
// ~/.local/share/vorna-kq/, always with a trailing "/". SystemDir is
// AppDir + "System/"; configuration names that begin with Config are
// relative to it.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

extern std::string AppDir;
extern std::string BaseDir;
extern std::string SystemDir;

// The data root as computed from the environment now.
std::string GetAppDir();
// The current value of AppDir.
std::string CopyAppDir();
// Dir := Dir + "System/", then creates it and its Config folder (with
// parents). False when a folder could not be created.
bool MakeSystemDirs(std::string& Dir);
// The program start's step: fixes AppDir, BaseDir and SystemDir from the
// environment and creates System/ and System/Config/. Run again after
// changing VORNA_HOME (tests).
bool InitializeBaseFolders();

// B when A = B; otherwise uniform from the smaller bound to one below the
// larger bound. Both bounds are at least 0.
Integer RandomInRange(Integer A, Integer B);

// The time-stamp counter: one tick source for the whole program, with the
// rate TimeStampTicksPerMicrosecond() (what the counter's "MHz" is).
uint64_t ReadTimeStampCounter();
Double TimeStampTicksPerMicrosecond();
// The counter's clock in MHz measured over Count runs of Milliseconds each.
Single MeasureCpuMHz(Integer Milliseconds, Integer Count);
// The clock as the platform reports it, in the counter's own units.
Single ReportedCpuMHz();
