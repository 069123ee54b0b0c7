// An audio driver with one input and one output device list: what both
// system drivers share. A driver says which lists it makes; opening,
// closing, port tables and the list settings work the same for both.
#pragma once

#include "engine/devices/audiodevices.h"
#include "engine/drivers/audiodriver.h"

class TKQListAudioDriver : public TKQAudioDriver {
 public:
  using TKQAudioDriver::TKQAudioDriver;
  ~TKQListAudioDriver() override;

  void CreateDevices() override;
  void FreeDevices() override;
  void LoadSettings() override;
  void SaveSettings() override;
  bool DevicesUnchanged() override;
  bool HasActiveInput() override;
  bool HasActiveOutput() override;
  void StartInput() override;
  void StopInput() override;
  void StartOutput() override;
  void StopOutput() override;
  void BuildPortTables() override;

  TKQDevice* PreselectDefaultOutput() override;
  Integer GetLatencyBuffers() override;
  Integer GetInputDeviceCount() override;
  Integer GetInputBufferCount() override;
  Integer GetInputBufferLength() override;
  TWaveFormat* GetOutputFormat() override;
  Integer GetOutputLatency() override;
  Integer GetInputLatency() override;

  TKQAudioDevices* InputDevices() const { return fIn; }
  TKQAudioDevices* OutputDevices() const { return fOut; }

 protected:
  // Makes the two lists (the input first).
  virtual void NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) = 0;

  TKQAudioDevices* fIn = nullptr;
  TKQAudioDevices* fOut = nullptr;
};
