// The formats the song export test runs through, made where the export
// format settings are known (the test itself sees the sequencer's record).
#pragma once

#include <string>
#include <vector>

#include "waveeditor/ui/songexport.h"

struct TSongExportCase {
  std::string Name;
  TExportChoice Choice;
  enum { Exact, Exact24, Near8, Lossy } Check = Lossy;
  double MinCorrelation = 0.95;
  bool ExactLength = true;
};
std::vector<TSongExportCase> SongExportCases();
// Stores settings of the LAME kind in SystemDir + "exportformat.fmt".
void StoreLameExportFormat();
