// A module of a type this build cannot make, as a design file stores it:
// its properties and ports as stored (so its connections stay), and the
// rest of its record, which only its own type could read, kept as bytes
// and written back unchanged. It plays nothing.
#pragma once

#include <string>
#include <vector>

#include "modular/kqbase.h"

class TKQKeptModule : public TKQBAse {
 public:
  explicit TKQKeptModule(Integer StoredType);
  bool TakesStoredPortCounts() const override { return true; }
  // The bytes after the ports, to the end of the record.
  std::vector<Byte> Tail;
};
