// Bases of every audio and MIDI device, device list and driver of the
// engine. A device list is all system devices of one kind and direction with
// their stored settings; a driver owns an input and an output list, opens
// them when the engine asks and publishes the selected devices as port
// tables. Concrete device drivers (system audio and MIDI) derive from these;
// the null and silent audio drivers own no lists at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "engine/enginetypes.h"

class TIniFile;
class TKQDEvices;
class TCustomKQDriver;

// Full path of the engine configuration file, "Config/SoundEngine.CFG" in
// SystemDir; an existing file whose name differs only in case is used.
std::string SoundEngineConfigPath();

// Key of one device's setting: "DEV" + three-digit index + suffix.
std::string DeviceKey(Integer Index, const char* Suffix);

// Fills a port entry's name (a length byte and up to 255 characters).
void SetPortEntryName(TSoundEnginePortEntry& Entry, const std::string& Name);

// Owner of a hidden platform window for calls that need one. Only a device
// that really needs a window allocates one; the handle is 0 otherwise.
class TKQWindowControl : public TDSPControl {
 public:
  intptr_t WindowHandle() const { return fWindowHandle; }
  bool WindowAllocated() const { return fWindowAllocated; }
  virtual intptr_t WindowHook(Integer Msg, intptr_t WParam, intptr_t LParam) { return 0; }

 protected:
  intptr_t fWindowHandle = 0;
  bool fWindowAllocated = false;
};

class TKQDevice : public TKQWindowControl {
 public:
  explicit TKQDevice(TKQDEvices* List);
  ~TKQDevice() override;

  virtual void SetOwnerList(TKQDEvices* List) { fOwnerList = List; }
  virtual ShortString GetName() { return "Unknown"; }
  virtual Integer GetDriverVersion() { return 1; }
  virtual Integer GetHandle() { return 0; }
  virtual void SetDeviceId(SmallInt Number) { fDeviceNumber = Number; }
  virtual void Open() { fOpen = false; }
  virtual void Close() { fOpen = false; }

  TKQDEvices* OwnerList() const { return fOwnerList; }
  Integer PortTableIndex() const { return fPortTableIndex; }
  void SetPortTableIndex(Integer Index) { fPortTableIndex = Index; }
  bool IsOpen() const { return fOpen; }
  SmallInt DeviceNumber() const { return fDeviceNumber; }
  bool Selected() const { return fSelected; }
  void SetSelected(bool Value) { fSelected = Value; }

 protected:
  TKQDEvices* fOwnerList = nullptr;
  Integer fPortTableIndex = -1;
  // A pump that finds its device gone closes it on its own thread.
  std::atomic<bool> fOpen{false};
  SmallInt fDeviceNumber = 0;
  bool fSelected = false;
};

class TKQDEvices : public TDSPControl {
 public:
  explicit TKQDEvices(TCustomKQDriver* Driver);
  ~TKQDEvices() override;

  // Section of the configuration file that holds this list.
  virtual std::string SectionName() const = 0;
  // The stored keys of the list: DEVICECOUNT and the ACTIVE flags (read),
  // DEVICECOUNT and each device's NAME, ACTIVE and DRIVER_VER (written).
  // Lists with keys of their own extend these.
  virtual void LoadSettings();
  virtual void SaveSettings();
  // True while the system devices are those the file recorded.
  virtual bool DevicesUnchanged();
  virtual void OpenAll();
  virtual void CloseAll();
  // Enumerates the system devices; the base has none. Concrete lists call
  // it from their own constructor (a virtual call from here would reach the
  // base only).
  virtual void CreateDevices() {}
  virtual void FreeDevices();
  virtual void BuildPortTable(TSoundEnginePortTable& Table);

  Integer CountSelected() const;
  // Selects the first device called Name and deselects every other; false
  // when the list has none of that name.
  bool SelectOnly(const std::string& Name);
  bool OpenConfig();
  void CloseConfig();

  TCustomKQDriver* Driver() const { return fDriver; }
  SmallInt DeviceCount() const { return static_cast<SmallInt>(fDevices.size()); }
  TKQDevice* Device(Integer Index) const { return fDevices.at(static_cast<size_t>(Index)); }
  bool IsOpen() const { return fOpen; }

 protected:
  // Device names are compared with surrounding blanks removed (audio lists).
  virtual bool TrimNamesForCheck() const { return false; }
  void AddDevice(TKQDevice* Device);

  TCustomKQDriver* fDriver = nullptr;
  TIniFile* fSettings = nullptr;  // only during a read or write
  bool fBorrowed = false;         // fSettings is the driver's
  bool fOpen = false;
  std::vector<TKQDevice*> fDevices;
};

// A direction's callback into the engine: a plain function and its user
// data (the engine).
struct TKQDriverCallback {
  void (*Proc)(void* User, void* Payload) = nullptr;
  void* User = nullptr;
};

class TCustomKQDriver : public TKQWindowControl {
 public:
  explicit TCustomKQDriver(TKQSoundEngine* Engine);
  ~TCustomKQDriver() override;

  virtual void CreateDevices() { fListsCreated = false; }
  virtual void FreeDevices() {}
  virtual void LoadSettings() {}
  virtual void SaveSettings() {}
  virtual bool DevicesUnchanged() { return true; }
  virtual bool ShowSetupDialog() { return false; }
  virtual bool HasActiveInput() { return false; }
  virtual bool HasActiveOutput() { return false; }
  virtual void StopInput() { fInputStarted = false; }
  virtual void StartInput() { fInputStarted = false; }
  virtual void StopOutput() { fOutputStarted = false; }
  virtual void StartOutput() { fOutputStarted = false; }
  virtual void BuildPortTables() {}
  virtual void FreePortTables();
  virtual void DeliverOutput(TSoundEngineAudioBlock* Block);
  virtual void DeliverInput(void* Payload);

  void SetInputActive(bool Flag);
  void SetOutputActive(bool Flag);
  bool OpenConfig();
  void CloseConfig();
  // The settings while the driver has them open: its lists read and write
  // through them instead of reading the file again.
  TIniFile* OpenSettings() const { return fSettings; }

  void SetOutputCallback(TKQDriverCallback Callback) { fOutputCallback = Callback; }
  void SetInputCallback(TKQDriverCallback Callback) { fInputCallback = Callback; }

  TKQSoundEngine* Engine() const { return fEngine; }
  bool InputRequested() const { return fInputRequested; }
  bool OutputRequested() const { return fOutputRequested; }
  bool InputStarted() const { return fInputStarted; }
  bool OutputStarted() const { return fOutputStarted; }
  bool PortTablesBuilt() const { return fPortTablesBuilt; }
  TSoundEnginePortTable* InputPortTable() { return &fInputPortTable; }
  TSoundEnginePortTable* OutputPortTable() { return &fOutputPortTable; }

 protected:
  TKQDriverCallback fOutputCallback;
  TKQDriverCallback fInputCallback;
  bool fPortTablesBuilt = false;
  TKQSoundEngine* fEngine = nullptr;
  TIniFile* fSettings = nullptr;  // only during a read or write
  bool fListsCreated = false;
  bool fInputStarted = false;
  bool fOutputStarted = false;
  bool fInputRequested = false;
  bool fOutputRequested = false;
  TSoundEnginePortTable fInputPortTable{};
  TSoundEnginePortTable fOutputPortTable{};
};

class TKQDriver : public TCustomKQDriver {
 public:
  using TCustomKQDriver::TCustomKQDriver;
};

class TKQSoundDriver : public TKQDriver {
 public:
  using TKQDriver::TKQDriver;
};

// Fills Table from the selected devices of List, in device-number order;
// unselected devices get port-table index -1. A null list gives an empty
// table.
void FillPortTable(TKQDEvices* List, TSoundEnginePortTable& Table);
// Frees a table's entries and empties it.
void ClearPortTable(TSoundEnginePortTable& Table);
