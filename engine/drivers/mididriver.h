// The engine's MIDI driver: the lists of system MIDI inputs and outputs, the
// MIDIVARS numbers of the MIDI setup, and the road of outgoing short
// messages and of SysEx messages. Without a MIDI device layer it has no lists: nothing opens and
// both port tables stay empty. A device layer derives from it, creates its
// lists in CreateDevices and sends short messages in SendShortMessage, and
// installs itself with SetMidiDriverFactory.
#pragma once

#include "engine/drivers/kqdriverbase.h"

class TKQMidiDriver : public TKQSoundDriver {
 public:
  explicit TKQMidiDriver(TKQSoundEngine* Engine);
  ~TKQMidiDriver() override;

  void CreateDevices() override {}
  void FreeDevices() override;
  void LoadSettings() override;
  void SaveSettings() override;
  bool DevicesUnchanged() override;
  void StartInput() override;
  void StopInput() override;
  void StartOutput() override;
  void StopOutput() override;
  void BuildPortTables() override;

  // Sends one packed short message to an open output handle; the base has
  // no device to send to.
  virtual void SendShortMessage(Integer Handle, Cardinal Message) {}
  // Sends one whole SysEx message to an open output handle and answers the
  // multimedia result code; the base cannot send one (8, not supported).
  virtual Integer SendLongMessage(Integer Handle, const Byte* Data, Integer Size) { return 8; }

  SmallInt MidiInterval() const { return fMidiInterval; }
  SmallInt MidiResolution() const { return fMidiResolution; }
  SmallInt SyncOutPort() const { return fSyncOutPort; }
  void SetMidiInterval(SmallInt Value) { fMidiInterval = Value; }
  void SetMidiResolution(SmallInt Value) { fMidiResolution = Value; }
  void SetSyncOutPort(SmallInt Value) { fSyncOutPort = Value; }

  TKQDEvices* InputList() const { return fInputList; }
  TKQDEvices* OutputList() const { return fOutputList; }

 protected:
  SmallInt fMidiInterval = 3;
  SmallInt fMidiResolution = 1;
  SmallInt fSyncOutPort = 1;
  TKQDEvices* fInputList = nullptr;
  TKQDEvices* fOutputList = nullptr;
};

using TKQMidiDriverFactory = TKQMidiDriver* (*)(TKQSoundEngine* Engine);
// nullptr restores the driver without devices.
void SetMidiDriverFactory(TKQMidiDriverFactory Factory);
TKQMidiDriver* CreateMidiDriver(TKQSoundEngine* Engine);
