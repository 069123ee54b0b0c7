/*
 * Passes the work of an audio driver on to one input and one output device list. CreateDevices has
 * to run first, since both pointers stay null until NewLists fills them; without a list the
 * queries fall back to fixed defaults. The request flag decides whether a start opens a list, and
 * the started flag decides whether a stop closes it.
 */
#include "engine/drivers/listaudiodriver.h"

TKQListAudioDriver::~TKQListAudioDriver() {
  // The lists' devices must be gone before a derived class's parts are; a
  // derived driver frees them in its own destructor, this catches the rest.
  FreeDevices();
}

void TKQListAudioDriver::CreateDevices() {
  // A repeated call replaces the lists, so list and device pointers taken earlier become invalid.
  FreeDevices();
  NewLists(fIn, fOut);
  fListsCreated = true;
}

void TKQListAudioDriver::FreeDevices() {
  if (!fListsCreated && fIn == nullptr && fOut == nullptr) return;
  // The tables go before the lists, because an audio table's Format refers to its list's wave
  // format.
  FreePortTables();
  delete fIn;
  fIn = nullptr;
  delete fOut;
  fOut = nullptr;
  fListsCreated = false;
}

void TKQListAudioDriver::LoadSettings() {
  if (fIn) fIn->LoadSettings();
  if (fOut) fOut->LoadSettings();
}

void TKQListAudioDriver::SaveSettings() {
  if (fIn) fIn->SaveSettings();
  if (fOut) fOut->SaveSettings();
}

bool TKQListAudioDriver::DevicesUnchanged() {
  // A missing list counts as unchanged, and a changed input settles the answer without asking the
  // output.
  if (fIn && !fIn->DevicesUnchanged()) return false;
  return !fOut || fOut->DevicesUnchanged();
}

bool TKQListAudioDriver::HasActiveInput() { return fIn && fIn->CountSelected() > 0; }
bool TKQListAudioDriver::HasActiveOutput() { return fOut && fOut->CountSelected() > 0; }

// A side (input or output) runs only when a client asked for it and its
// device list exists; stopping closes only what a start opened.
static void StartSide(bool Requested, TKQDEvices* List, bool& Started) {
  if (Requested && List) {
    List->OpenAll();
    // OpenAll returns no result, so this records that the list was told to open, not that a device
    // did.
    Started = true;
  } else {
    Started = false;
  }
}

static void StopSide(TKQDEvices* List, bool& Started) {
  if (Started && List) List->CloseAll();
  Started = false;
}

void TKQListAudioDriver::StartInput() { StartSide(fInputRequested, fIn, fInputStarted); }
void TKQListAudioDriver::StopInput() { StopSide(fIn, fInputStarted); }
void TKQListAudioDriver::StartOutput() { StartSide(fOutputRequested, fOut, fOutputStarted); }
void TKQListAudioDriver::StopOutput() { StopSide(fOut, fOutputStarted); }

void TKQListAudioDriver::BuildPortTables() {
  FreePortTables();
  FillPortTable(fIn, fInputPortTable);
  FillPortTable(fOut, fOutputPortTable);
  fPortTablesBuilt = true;
}

Integer TKQListAudioDriver::GetLatencyBuffers() { return fOut ? fOut->LatencyBuffers() : 1; }
Integer TKQListAudioDriver::GetInputDeviceCount() { return fIn ? fIn->DeviceCount() : 0; }
Integer TKQListAudioDriver::GetInputBufferCount() { return fIn ? fIn->BufferCount() : 4; }
Integer TKQListAudioDriver::GetInputBufferLength() { return fIn ? fIn->BufferLength() : 512; }
TWaveFormat* TKQListAudioDriver::GetOutputFormat() {
  return fOut ? fOut->GetFormat() : &fDefaultFormat;
}
Integer TKQListAudioDriver::GetOutputLatency() { return fOut ? fOut->LatencyMs() : 0; }
Integer TKQListAudioDriver::GetInputLatency() { return fIn ? fIn->LatencyMs() : 0; }

TKQDevice* TKQListAudioDriver::PreselectDefaultOutput() {
  // An existing selection wins, and nullptr tells the caller that nothing was changed.
  if (!fOut || fOut->DeviceCount() == 0 || fOut->CountSelected() > 0) return nullptr;
  const Integer i = fOut->DefaultDeviceIndex();
  // With three devices only 0 to 2 pass; -1 or 3 leaves the selection alone.
  if (i < 0 || i >= fOut->DeviceCount()) return nullptr;
  fOut->Device(i)->SetSelected(true);
  return fOut->Device(i);
}
