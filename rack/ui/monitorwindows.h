// The rack's output monitors: the oscilloscope and the stream-to-disk
// window over the master output, one of each per rack, made on first use
// and fed by the rack's render while they are open.
#pragma once

#include <QWidget>

class TSynth;
class TSequencer;
class TfrmOscilloscope1;
class TAForm_StreamToDisk;

TfrmOscilloscope1* ShowRackOscilloscope(TSynth* Rack, QWidget* Owner);
// Song: the project whose transport "Cue to project" follows (may be nil).
TAForm_StreamToDisk* ShowRackStreamToDisk(TSynth* Rack, TSequencer* Song, QWidget* Owner);
// False (with the stream window's message) while the rack streams.
bool RackStreamCanChange(TSynth* Rack);
// Closes both windows; the rack stops feeding them first.
void CloseRackMonitors(TSynth* Rack);
