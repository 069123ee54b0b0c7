// Loading code libraries (.so files) at run time: card libraries and
// plug-ins. A handle stays valid until FreeDynLib; symbols found through it
// must not be used after that.
#pragma once

#include <cstddef>
#include <string>

using TDynLibHandle = void*;

// Loads the library at Path (an explicit path, never searched for on the
// system's library path) once CheckLibraryFile finds it whole. nullptr on
// failure, with the reason in Error.
TDynLibHandle LoadDynLib(const std::string& Path, std::string& Error);
// The address of an exported symbol, nullptr when the library lacks it.
void* GetDynLibSymbol(TDynLibHandle Handle, const char* Name);
void FreeDynLib(TDynLibHandle Handle);

// Whether the file at Path is a whole shared library for this machine: its
// ELF header, and every header and part the loader maps, inside the file.
// A damaged or cut-short library would otherwise be mapped and end the
// program on its first touch. False with the reason in Error ("it is
// empty").
bool CheckLibraryFile(const std::string& Path, std::string& Error);

// Whether the Size bytes at Address lie in this process's mapped memory
// with the access asked for: for checking what a loaded library answers.
enum class TMapAccess { Read, ReadWrite, Execute };
bool AddressRangeMapped(const void* Address, size_t Size, TMapAccess Access);
