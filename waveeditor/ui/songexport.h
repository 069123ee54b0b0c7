// The song export's side of the export dialog and writers: the dialog's
// choice in plain fields, and the hooks that hand the sequencer's export
// the dialog and the writers of every compressed kind. This header names no
// format class, so it goes together with the sequencer's own export record.
#pragma once

#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

class TSequencer;

// The file and range, the encoder kind (0 PCM .. 4 Ogg Vorbis), the rate
// and channels of the output (PCM: its format, tag 3 for 32-bit float), the
// stored image of every setting (for CreateExportWriterFromImage) and the
// one-line description.
struct TExportChoice {
  std::string FileName;
  Integer StartTick = 0;
  Integer EndTick = 0;
  Byte Kind = 0;
  TWaveFormat Wave;
  std::vector<Byte> Image;
  std::string Description;
};

// Runs the export dialog over fresh settings with the proposed file name.
bool RunSongExportDialog(TSequencer* sequencer, const std::string& proposedFileName, TExportChoice& choice);

// Installs the export dialog as the sequencer's export dialog and the
// writers of the ACM, MP3 and Ogg Vorbis kinds as its writer factory (PCM
// stays with the sequencer's own writer). The program calls it once at
// start, after the Qt message handlers.
void InstallSongExport();
