// The project window's MIDI-input decoding: the engine's decoder with its
// RPN and NRPN assembly, its records turned into the song's events.
#pragma once

#include "studio/ui/project/projectwindow.h"

// A decoder with a handler of its own (one per window: the assembly keeps
// state between messages).
TMidiInputDecoder MakeMidiMessageDecoder();
