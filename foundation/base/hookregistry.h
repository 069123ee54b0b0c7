// Every hook the core offers the windows and the platform registers here,
// next to its setter, so the program's wiring can be checked as a whole:
// a hook nobody installs leaves a feature silently off.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class THookKind {
  // The program installs it at start-up; unset, a feature is off.
  Program,
  // Set while something runs (the engine's connection, an open window).
  Running,
  // Unset, the window asks the user itself; tests set it to answer.
  Answer,
};

struct THookEntry {
  std::string Name;
  THookKind Kind = THookKind::Program;
  std::function<bool()> IsSet;
};

// Returns true so a registration can initialise a file-scope constant.
bool RegisterHook(const char* Name, THookKind Kind, std::function<bool()> IsSet);
const std::vector<THookEntry>& RegisteredHooks();

#define VORNA_HOOK_CAT2(a, b) a##b
#define VORNA_HOOK_CAT(a, b) VORNA_HOOK_CAT2(a, b)
// VORNA_REGISTER_HOOK("SetFooHook", Program, bool(gFoo)) at file scope.
#define VORNA_REGISTER_HOOK(Name, Kind, IsSetExpr)                                                     \
  [[maybe_unused]] static const bool VORNA_HOOK_CAT(kHookRegistered_, __LINE__) =                      \
      ::RegisterHook(Name, THookKind::Kind, [] { return static_cast<bool>(IsSetExpr); })
