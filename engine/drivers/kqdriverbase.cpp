/*
 * Holds the shared base of the sound drivers: device lists, their stored settings, the port tables
 * and the callbacks that carry audio blocks. A list owns its devices and keys their settings by
 * position, so a stored selection fits only while the same devices appear in the same order.
 * Settings methods bracket their work with OpenConfig and CloseConfig, using the driver's file if
 * it is open and their own otherwise. A port table is built from the selected devices, which learn
 * their index in it at the same time.
 */
#include "engine/drivers/kqdriverbase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values, which bytes above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Looks up Name in Dir exactly, then without regard to case.
std::string FindEntry(const std::string& Dir, const std::string& Name) {
  // With an error code the calls report a missing directory without throwing; the loop then finds
  // nothing and Name comes back unchanged, ready for creating the file.
  std::error_code ec;
  if (fs::exists(fs::path(Dir) / Name, ec)) return Name;
  std::string want = Lower(Name);
  for (const auto& e : fs::directory_iterator(Dir, ec)) {
    std::string n = e.path().filename().string();
    if (Lower(n) == want) return n;
  }
  return Name;
}

}  // namespace

std::string SoundEngineConfigPath() {
  std::string sys = SystemDir;
  if (!sys.empty() && sys.back() != '/') sys += '/';
  // Each level is looked up separately, so a folder or file spelled in another case is still found
  // on a case-sensitive file system.
  std::string config = FindEntry(sys, "Config");
  std::string dir = sys + config + "/";
  return dir + FindEntry(dir, "SoundEngine.CFG");
}

// Pads to at least three digits: index 7 with "_NAME" gives DEV007_NAME, and index 1000 gives
// DEV1000_NAME.
std::string DeviceKey(Integer Index, const char* Suffix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "DEV%03d", static_cast<int>(Index));
  return std::string(buf) + Suffix;
}

// Stores a length byte followed by the characters, without a terminating zero. One byte limits the
// length, so a name of 300 characters keeps its first 255.
void SetPortEntryName(TSoundEnginePortEntry& Entry, const std::string& Name) {
  size_t n = std::min<size_t>(Name.size(), 255);
  Entry.Name[0] = static_cast<Byte>(n);
  std::memcpy(Entry.Name + 1, Name.data(), n);
}

// ---- TKQDevice -------------------------------------------------------------

TKQDevice::TKQDevice(TKQDEvices* List) { fOwnerList = List; }

TKQDevice::~TKQDevice() {
  // Concrete devices close themselves in their own destructor; by now only
  // the base state is left.
  fOpen = false;
}

// ---- TKQDEvices ------------------------------------------------------------

TKQDEvices::TKQDEvices(TCustomKQDriver* Driver) : fDriver(Driver) {}

TKQDEvices::~TKQDEvices() { FreeDevices(); }

// The list takes ownership here, and FreeDevices later deletes the device. The id becomes its
// position in the list.
void TKQDEvices::AddDevice(TKQDevice* Device) {
  Device->SetDeviceId(static_cast<SmallInt>(fDevices.size()));
  fDevices.push_back(Device);
}

void TKQDEvices::FreeDevices() {
  for (TKQDevice* d : fDevices) {
    d->Close();
    delete d;
  }
  fDevices.clear();
  fOpen = false;
}

// Of several devices with the same name, the first one is selected. If none matches, all end up
// deselected and the result is false.
bool TKQDEvices::SelectOnly(const std::string& Name) {
  bool Found = false;
  for (TKQDevice* D : fDevices) {
    const bool Me = !Found && D->GetName() == Name;
    D->SetSelected(Me);
    Found = Found || Me;
  }
  return Found;
}

Integer TKQDEvices::CountSelected() const {
  Integer n = 0;
  for (TKQDevice* d : fDevices) n += d->Selected() ? 1 : 0;
  return n;
}

// Prefers the settings the driver already has open, so that list and driver work on one file
// object. Otherwise the list creates its own, which CloseConfig must later delete.
bool TKQDEvices::OpenConfig() {
  CloseConfig();
  if (fDriver && fDriver->OpenSettings()) {
    fSettings = fDriver->OpenSettings();
    fBorrowed = true;
    return true;
  }
  fSettings = new TIniFile(SoundEngineConfigPath());
  fSettings->BeginUpdate();
  return true;
}

void TKQDEvices::CloseConfig() {
  if (fSettings == nullptr) return;
  // A borrowed file still belongs to the driver, so the list just forgets the pointer and does not
  // end the update or delete it.
  if (fBorrowed) {
    fSettings = nullptr;
    fBorrowed = false;
    return;
  }
  fSettings->EndUpdate();
  delete fSettings;
  fSettings = nullptr;
}

void TKQDEvices::LoadSettings() {
  OpenConfig();
  const std::string sec = SectionName();
  fSettings->ReadInteger(sec, "DEVICECOUNT", 0);  // recorded for the check only
  // Selection is restored by position, not by name; DevicesUnchanged tells whether the stored
  // positions still describe the present devices.
  for (size_t i = 0; i < fDevices.size(); ++i)
    fDevices[i]->SetSelected(fSettings->ReadBool(sec, DeviceKey(Integer(i), "_ACTIVE"), false));
  CloseConfig();
}

void TKQDEvices::SaveSettings() {
  OpenConfig();
  const std::string sec = SectionName();
  fSettings->WriteInteger(sec, "DEVICECOUNT", DeviceCount());
  for (size_t i = 0; i < fDevices.size(); ++i) {
    TKQDevice* d = fDevices[i];
    fSettings->WriteString(sec, DeviceKey(Integer(i), "_NAME"), d->GetName());
    fSettings->WriteBool(sec, DeviceKey(Integer(i), "_ACTIVE"), d->Selected());
    fSettings->WriteInteger(sec, DeviceKey(Integer(i), "_DRIVER_VER"), d->GetDriverVersion());
  }
  CloseConfig();
}

// Compares the count first, then name and driver version position by position, stopping at the
// first difference. A missing name reads as empty and a missing version as 1.
bool TKQDEvices::DevicesUnchanged() {
  OpenConfig();
  const std::string sec = SectionName();
  bool same = fSettings->ReadInteger(sec, "DEVICECOUNT", 0) == DeviceCount();
  for (size_t i = 0; same && i < fDevices.size(); ++i) {
    TKQDevice* d = fDevices[i];
    std::string stored = fSettings->ReadString(sec, DeviceKey(Integer(i), "_NAME"), "");
    std::string name = d->GetName();
    if (TrimNamesForCheck()) {
      stored = Trim(stored);
      name = Trim(name);
    }
    same = stored == name &&
           fSettings->ReadInteger(sec, DeviceKey(Integer(i), "_DRIVER_VER"), 1) ==
               d->GetDriverVersion();
  }
  CloseConfig();
  return same;
}

void TKQDEvices::OpenAll() {
  if (fOpen) CloseAll();
  for (TKQDevice* d : fDevices) d->Open();
  fOpen = true;  // also when a device failed: it reported that itself
}

void TKQDEvices::CloseAll() {
  if (!fOpen) return;
  for (TKQDevice* d : fDevices) d->Close();
  fOpen = false;
}

// Replaces the table's contents and gives it a new array of entries, which ClearPortTable
// releases. With the first and third of three devices selected, the devices get the indices 0, -1
// and 1.
void TKQDEvices::BuildPortTable(TSoundEnginePortTable& Table) {
  ClearPortTable(Table);
  Integer count = CountSelected();
  Table.Count = count;
  Table.Entries = count > 0 ? new TSoundEnginePortEntry[static_cast<size_t>(count)] : nullptr;
  Table.Format = nullptr;
  Table.BufferCount = 0;
  Table.BufferLength = 0;
  Table.LatencyBuffers = 1;
  Integer next = 0;
  for (TKQDevice* d : fDevices) {
    // The second test keeps writes inside the array even if a device becomes selected after the
    // count was taken.
    if (d->Selected() && next < count) {
      TSoundEnginePortEntry& e = Table.Entries[next];
      std::memset(&e, 0, sizeof e);
      SetPortEntryName(e, d->GetName());
      e.DriverVersion = d->GetDriverVersion();
      e.Handle = d->GetHandle();
      d->SetPortTableIndex(next++);
    } else {
      d->SetPortTableIndex(-1);
    }
  }
}

void FillPortTable(TKQDEvices* List, TSoundEnginePortTable& Table) {
  if (List != nullptr) {
    List->BuildPortTable(Table);
    return;
  }
  ClearPortTable(Table);
}

void ClearPortTable(TSoundEnginePortTable& Table) {
  // Entries must be null or come from new[]. Resetting the table afterwards clears the pointer, so
  // clearing twice is harmless.
  delete[] Table.Entries;
  Table = TSoundEnginePortTable{};
  Table.LatencyBuffers = 1;
}

// ---- TCustomKQDriver -------------------------------------------------------

TCustomKQDriver::TCustomKQDriver(TKQSoundEngine* Engine) : fEngine(Engine) {
  fInputPortTable.LatencyBuffers = 1;
  fOutputPortTable.LatencyBuffers = 1;
}

TCustomKQDriver::~TCustomKQDriver() {
  CloseConfig();
  ClearPortTable(fInputPortTable);
  ClearPortTable(fOutputPortTable);
}

void TCustomKQDriver::FreePortTables() {
  if (!fPortTablesBuilt) return;
  ClearPortTable(fInputPortTable);
  ClearPortTable(fOutputPortTable);
  fPortTablesBuilt = false;
}

void TCustomKQDriver::DeliverOutput(TSoundEngineAudioBlock* Block) {
  // Without a callback the block is left as it came.
  if (fOutputCallback.Proc != nullptr) fOutputCallback.Proc(fOutputCallback.User, Block);
}

void TCustomKQDriver::DeliverInput(void* Payload) {
  if (fInputCallback.Proc != nullptr) fInputCallback.Proc(fInputCallback.User, Payload);
}

void TCustomKQDriver::SetInputActive(bool Flag) {
  // A repeated request does nothing, so StartInput and StopInput run once for each change of the
  // flag.
  if (Flag == fInputRequested) return;
  fInputRequested = Flag;
  if (Flag)
    StartInput();
  else
    StopInput();
}

void TCustomKQDriver::SetOutputActive(bool Flag) {
  if (Flag == fOutputRequested) return;
  fOutputRequested = Flag;
  if (Flag)
    StartOutput();
  else
    StopOutput();
}

bool TCustomKQDriver::OpenConfig() {
  // Closes a file left open by an earlier call, which would otherwise leak when the pointer is
  // overwritten.
  CloseConfig();
  fSettings = new TIniFile(SoundEngineConfigPath());
  fSettings->BeginUpdate();
  return true;
}

void TCustomKQDriver::CloseConfig() {
  if (fSettings == nullptr) return;
  // The update begun in OpenConfig has to end before the file object is deleted.
  fSettings->EndUpdate();
  delete fSettings;
  fSettings = nullptr;
}
