// The rack's output monitors: the oscilloscope and the stream-to-disk
// window over the output of a card the rack watches (the master output by
// default), one of each per rack, made on first use and fed by the rack's
// render while they are open.
#pragma once

#include <QWidget>
#include <string>

#include "foundation/base/qntypes.h"

class TSynth;
class TSequencer;
class TfrmOscilloscope1;
class TAForm_StreamToDisk;

// CardName and Port (-1: the master output) make the window's caption.
TfrmOscilloscope1* ShowRackOscilloscope(TSynth* Rack, QWidget* Owner, const std::string& CardName,
                                        Integer Port);
// Song: the project whose transport "Cue to project" follows (may be nil).
TAForm_StreamToDisk* ShowRackStreamToDisk(TSynth* Rack, TSequencer* Song, QWidget* Owner,
                                          const std::string& CardName, Integer Port);
TfrmOscilloscope1* RackOscilloscope(TSynth* Rack);
TAForm_StreamToDisk* RackStreamToDisk(TSynth* Rack);
// Frees one window (0 the oscilloscope, 1 the stream window); the rack
// must have stopped feeding it.
void CloseRackMonitor(TSynth* Rack, Integer Slot);
// False (with the stream window's message) while the rack streams.
bool RackStreamCanChange(TSynth* Rack);
// Closes both windows; the rack stops feeding them first.
void CloseRackMonitors(TSynth* Rack);
