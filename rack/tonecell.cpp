/*
 * Sets the default sample rate and block length for an otherwise abstract card and gives the spare
 * slots bodies, so derived cards may ignore them.
 */
#include "rack/tonecell.h"

TToneCell::TToneCell() {
  SetupRate(DSPDefaultSampleRate, DSPDefaultBlockMs);
  FIsAudioTrack = 0;
}

TToneCell::~TToneCell() = default;

void TToneCell::SpareHook33() {}
void TToneCell::SpareHook73() {}
void TToneCell::SpareHook88() {}
void TToneCell::SpareHook89() {}
void TToneCell::SpareHook90() {}
void TToneCell::SpareHook91() {}
Integer TToneCell::SpareHook92() { return -1; }
void TToneCell::SpareHook93() {}
void TToneCell::SpareHook94() {}
void TToneCell::SpareHook95() {}
