// Loading code libraries (.so files) at run time: card libraries and
// plug-ins. A handle stays valid until FreeDynLib; symbols found through it
// must not be used after that.
#pragma once

#include <string>

using TDynLibHandle = void*;

// Loads the library at Path (an explicit path, never searched for on the
// system's library path). nullptr on failure, with the loader's reason in
// Error.
TDynLibHandle LoadDynLib(const std::string& Path, std::string& Error);
// The address of an exported symbol, nullptr when the library lacks it.
void* GetDynLibSymbol(TDynLibHandle Handle, const char* Name);
void FreeDynLib(TDynLibHandle Handle);
