// The system mixers as the studio models them: one mixer device with its
// destination lines, their source lines and every line's controls
// (TAudioMixer), and the list of every mixer on the machine that gives each
// volume, tone and switch control a controller number by its name (TMixers),
// so that a mixer-track event can address it as (mixer, destination line,
// controller number).
//
// Both take a snapshot of the devices when they are made; neither follows
// cards that appear or vanish later. The mixers window and the sequencer
// each own their own TMixers.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "platform/mixer/mixer.h"

class TAudioMixer;

// Sender, mixer handle, line or control id.
using TMixerChange = std::function<void(TAudioMixer* Sender, TMixerHandle Mixer, Cardinal Id)>;

class TMixerControls {
 public:
  Integer Count() const { return Integer(FItems.size()); }
  // nullptr at or beyond the count.
  const TMixerControl* Item(Integer Index) const;
  std::vector<TMixerControl>& Items() { return FItems; }

 private:
  std::vector<TMixerControl> FItems;
};

// A source line of a destination.
class TMixerConnection {
 public:
  TMixerConnection(TAudioMixer* Mixer, const TMixerLine& Line) : FMixer(Mixer), FLine(Line) {}
  TAudioMixer* Mixer() const { return FMixer; }
  const TMixerLine& Line() const { return FLine; }
  TMixerControls& Controls() { return FControls; }
  const TMixerControls& Controls() const { return FControls; }

 private:
  TAudioMixer* FMixer;
  TMixerLine FLine;
  TMixerControls FControls;
};

class TMixerDestination {
 public:
  TMixerDestination(TAudioMixer* Mixer, const TMixerLine& Line) : FMixer(Mixer), FLine(Line) {}
  TAudioMixer* Mixer() const { return FMixer; }
  const TMixerLine& Line() const { return FLine; }
  TMixerControls& Controls() { return FControls; }
  const TMixerControls& Controls() const { return FControls; }
  Integer ConnectionCount() const { return Integer(FConnections.size()); }
  // nullptr at or beyond the count.
  TMixerConnection* Connection(Integer Index) const;
  void AddConnection(std::unique_ptr<TMixerConnection> C) { FConnections.push_back(std::move(C)); }

 private:
  TAudioMixer* FMixer;
  TMixerLine FLine;
  TMixerControls FControls;
  std::vector<std::unique_ptr<TMixerConnection>> FConnections;
};

class TAudioMixer {
 public:
  TAudioMixer();
  ~TAudioMixer();
  TAudioMixer(const TAudioMixer&) = delete;
  TAudioMixer& operator=(const TAudioMixer&) = delete;

  // -1 when no device is open. Setting a device outside 0..count-1 is
  // ignored; a device that cannot be opened leaves -1 and no destinations.
  Integer MixerId() const { return FMixerId; }
  void SetMixerId(Integer Device);

  TMixerHandle Handle() const { return FHandle; }
  const std::string& Manufacturer() const { return FManufacturer; }
  const std::string& ProductName() const { return FProductName; }
  Integer ProductId() const { return FProductId; }
  Cardinal DriverVersion() const { return FDriverVersion; }
  Integer NumberOfLine() const { return Integer(FDestinations.size()); }
  Integer DeviceCount() const { return FDeviceCount; }

  Integer DestinationCount() const { return Integer(FDestinations.size()); }
  // nullptr at or beyond the count.
  TMixerDestination* Destination(Integer Index) const;

  TMixerChange OnLineChange;
  TMixerChange OnControlChange;

  // What arrived for this mixer's handle (the owner calls it when one of
  // PollDescriptors is readable); the change events fire from here.
  std::vector<int> PollDescriptors() const;
  void HandleEvents();

 private:
  void CloseDevice();
  void BuildTree();
  void Notified(TMixerHandle Handle, Cardinal Kind, Cardinal Id);

  Integer FDeviceCount = 0;
  Integer FMixerId = -1;
  TMixerHandle FHandle = 0;
  std::string FManufacturer, FProductName;
  Integer FProductId = 0;
  Cardinal FDriverVersion = 0;
  std::vector<std::unique_ptr<TMixerDestination>> FDestinations;
};

// The name test of the classification: the keyword stands anywhere in the
// name, compared without regard to case.
bool MixerNameMatches(const std::string& Name, const std::string& Keyword);

// Kinds Classify gives beside the line component types.
constexpr Integer kMixerKindBass = 10000001;
constexpr Integer kMixerKindTreble = 10000012;
constexpr Integer kMixerKindSurround = 10000023;
constexpr Integer kMixerKindCdDigital = 10000034;

class TMixers {
 public:
  static constexpr Integer kMaxMixers = 128;
  static constexpr Integer kSlots = 129;  // controller numbers 0..128

  // A snapshot of every mixer of the mixer system, with their tables.
  TMixers();
  ~TMixers();

  Integer Count() const { return Integer(FMixers.size()); }
  TAudioMixer* GetMixer(Integer Index) const;

  // The controller number of a control (-1 when its type is not numbered)
  // and its line kind; raises the counter of the group that matched.
  Integer Classify(const TMixerControl& Control, Integer& Kind);
  // The first control with that id, mixers, destinations and lines in
  // order (a destination's own controls before its sources').
  bool FindControl(Cardinal Id, TMixerControl& Control, TMixerLine& Line) const;
  // A mixer event: byte 0 the mixer counted from 1, byte 1 the destination
  // line, byte 2 the controller number, byte 3 the value 0..127. Answers
  // the mixer system's result, or 0 when no control is found.
  Cardinal SetControlValue(Cardinal Packed);
  // The control id stored for (mixer, destination, controller); 0 when none.
  Cardinal SlotControlId(Integer Mixer, Integer Destination, Integer Controller) const;
  // Its name; empty when the slot holds none.
  std::string SlotControlName(Integer Mixer, Integer Destination, Integer Controller) const;

  void Clear();

 private:
  struct TSlot {
    Cardinal ControlId = 0;
    const TMixerControl* Control = nullptr;
  };
  using TmxLine = std::vector<std::array<TSlot, kSlots>>;

  void ResetCounters();
  void BuildTables();

  std::vector<std::unique_ptr<TAudioMixer>> FMixers;
  std::array<Integer, 20> FCounters{};
  std::array<TmxLine, kMaxMixers> FTables;
};
