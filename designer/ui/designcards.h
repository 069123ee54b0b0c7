// The design card as the program registers it: the card's factory, and the
// GUI thread's timer that compiles what a switch moved from a MIDI or
// sequencer thread asked for.
#pragma once

// Call once, on the GUI thread, after the application object exists.
bool RegisterDesignCards();
