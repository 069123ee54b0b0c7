#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

TDynLibHandle LoadDynLib(const std::string& Path, std::string& Error) {
  Error.clear();
  // A name without a slash would make dlopen search the system's library
  // folders; only the file named is meant.
  std::string P = Path;
  if (P.find('/') == std::string::npos) P = "./" + P;
  if (!CheckLibraryFile(P, Error)) return nullptr;
  dlerror();
  // RTLD_LOCAL: two card libraries may define the same names.
  void* H = dlopen(P.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!H) {
    const char* E = dlerror();
    Error = E ? E : "cannot load the library";
  }
  return H;
}

void* GetDynLibSymbol(TDynLibHandle Handle, const char* Name) {
  if (!Handle || !Name) return nullptr;
  return dlsym(Handle, Name);
}

void FreeDynLib(TDynLibHandle Handle) {
  if (Handle) dlclose(Handle);
}
