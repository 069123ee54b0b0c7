/*
 * Keeps the MIDI timing and sync numbers and runs the input and output device lists that a derived
 * driver may supply. Settings calls open the configuration once, let both lists work through it
 * and then close it. Starting needs a request flag and a list, and stopping closes a list only
 * after a start. Drivers are made through a replaceable factory, with the driver without devices
 * as the fallback.
 */
#include "engine/drivers/mididriver.h"

#include <atomic>

#include "foundation/app/inifile.h"

namespace {
std::atomic<TKQMidiDriverFactory> gMidiFactory{nullptr};
}

TKQMidiDriver::TKQMidiDriver(TKQSoundEngine* Engine) : TKQSoundDriver(Engine) {}

// Inside a destructor the call reaches this class's FreeDevices, not a derived override.
TKQMidiDriver::~TKQMidiDriver() { FreeDevices(); }

void TKQMidiDriver::FreeDevices() {
  // Output first, as the lists were made in the other order.
  delete fOutputList;
  fOutputList = nullptr;
  delete fInputList;
  fInputList = nullptr;
  fListsCreated = false;
}

void TKQMidiDriver::LoadSettings() {
  OpenConfig();
  // The defaults 3, 1 and 1 equal the fields' initial values, so a file without these keys gives
  // the same numbers as a fresh driver.
  fMidiInterval = static_cast<SmallInt>(fSettings->ReadInteger("MIDIVARS", "MIDIINTERVAL", 3));
  fMidiResolution =
      static_cast<SmallInt>(fSettings->ReadInteger("MIDIVARS", "MIDIRESOLUTION", 1));
  fSyncOutPort = static_cast<SmallInt>(fSettings->ReadInteger("MIDIVARS", "MIDISYNCOUTPORT", 1));
  // The lists read the same settings, not the file again.
  if (fInputList != nullptr) fInputList->LoadSettings();
  if (fOutputList != nullptr) fOutputList->LoadSettings();
  // The settings may close only now, as the lists were reading through them.
  CloseConfig();
}

void TKQMidiDriver::SaveSettings() {
  OpenConfig();
  fSettings->WriteInteger("MIDIVARS", "MIDIINTERVAL", fMidiInterval);
  fSettings->WriteInteger("MIDIVARS", "MIDIRESOLUTION", fMidiResolution);
  fSettings->WriteInteger("MIDIVARS", "MIDISYNCOUTPORT", fSyncOutPort);
  // The lists write into the same settings: the file is written once.
  if (fOutputList != nullptr) fOutputList->SaveSettings();
  if (fInputList != nullptr) fInputList->SaveSettings();
  CloseConfig();
}

bool TKQMidiDriver::DevicesUnchanged() {
  // Both lists check against one reading of the file.
  OpenConfig();
  // The result is kept in a variable so that CloseConfig runs whatever the answer is. A changed
  // input list skips the output check.
  const bool Same = (fInputList == nullptr || fInputList->DevicesUnchanged()) &&
                    (fOutputList == nullptr || fOutputList->DevicesUnchanged());
  CloseConfig();
  return Same;
}

void TKQMidiDriver::StartInput() {
  if (fInputRequested && fInputList != nullptr) {
    fInputList->OpenAll();
    fInputStarted = true;
  } else {
    fInputStarted = false;
  }
}

void TKQMidiDriver::StopInput() {
  if (fInputStarted && fInputList != nullptr) fInputList->CloseAll();
  fInputStarted = false;
}

void TKQMidiDriver::StartOutput() {
  if (fOutputRequested && fOutputList != nullptr) {
    fOutputList->OpenAll();
    fOutputStarted = true;
  } else {
    fOutputStarted = false;
  }
}

void TKQMidiDriver::StopOutput() {
  if (fOutputStarted && fOutputList != nullptr) fOutputList->CloseAll();
  fOutputStarted = false;
}

void TKQMidiDriver::BuildPortTables() {
  // Entries of an earlier build are freed before the tables are filled again.
  FreePortTables();
  FillPortTable(fInputList, fInputPortTable);
  FillPortTable(fOutputList, fOutputPortTable);
  fPortTablesBuilt = true;
}

// Affects only drivers created afterwards; existing ones stay as they are.
void SetMidiDriverFactory(TKQMidiDriverFactory Factory) { gMidiFactory.store(Factory); }

TKQMidiDriver* CreateMidiDriver(TKQSoundEngine* Engine) {
  // One load serves both the test and the call, so a factory change in between cannot turn the
  // tested pointer into null.
  TKQMidiDriverFactory f = gMidiFactory.load();
  TKQMidiDriver* d = f != nullptr ? f(Engine) : nullptr;
  return d != nullptr ? d : new TKQMidiDriver(Engine);
}
