// The module factory's catalogue: every type id a design may hold, with the
// class, the name and the caption its modules carry, and the creator of the
// classes this build has.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TKQBAse;

using TKQModuleCreator = TKQBAse* (*)();

struct TKQModuleType {
  Integer TypeId;
  const char* ClassName;
  const char* Name;
  const char* Caption;  // null where the class keeps its base's caption
  TKQModuleCreator Create = nullptr;
};

enum class TKQTypeStatus { Unknown, NotAvailable, Available };

// The whole catalogue in id order.
const std::vector<TKQModuleType>& KQModuleTypes();
const TKQModuleType* FindModuleType(Integer TypeId);
TKQTypeStatus ModuleTypeStatus(Integer TypeId);
// Classes that live outside this library (the card's channel sums) are
// registered by their owner; false for an id the catalogue does not hold.
bool RegisterModuleCreator(Integer TypeId, TKQModuleCreator Create);
// A new module of the type, or null with the reason in Error.
TKQBAse* CreateModuleOfType(Integer TypeId, std::string* Error);
