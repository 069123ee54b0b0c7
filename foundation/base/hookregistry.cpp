/*
 * Keeps hook registrations in the order they arrive.
 */
#include "foundation/base/hookregistry.h"

namespace {
std::vector<THookEntry>& Entries()
{
  // Local to the function, so registrations made during static initialisation find it constructed.
  static std::vector<THookEntry> E;
  return E;
}
}  // namespace

bool RegisterHook(const char* Name, THookKind Kind, std::function<bool()> IsSet)
{
  Entries().push_back({Name, Kind, std::move(IsSet)});
  return true;
}

const std::vector<THookEntry>& RegisteredHooks() { return Entries(); }
