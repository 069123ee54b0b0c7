/*
 * Reads the system's mixer devices into trees of destinations, connections and controls, and gives
 * the controls numbered slots that a packed event can address. TAudioMixer opens one device and
 * queries its tree. TMixers holds one such object per device and fills its tables by matching
 * control names against keyword groups with running counters. The tables point into the trees, so
 * a tree must not be rebuilt while its table is in use.
 */
#include "engine/mixers/audiomixer.h"

#include <cctype>

#include "foundation/base/qnmath.h"

// ---- Lists -------------------------------------------------------------------------

const TMixerControl* TMixerControls::Item(Integer Index) const {
  return Index >= 0 && Index < Count() ? &FItems[size_t(Index)] : nullptr;
}

TMixerConnection* TMixerDestination::Connection(Integer Index) const {
  return Index >= 0 && Index < ConnectionCount() ? FConnections[size_t(Index)].get() : nullptr;
}

// ---- TAudioMixer -------------------------------------------------------------------

TAudioMixer::TAudioMixer() {
  FDeviceCount = Integer(MixerSystem().GetNumDevs());
  if (FDeviceCount > 0) SetMixerId(0);
}

TAudioMixer::~TAudioMixer() { CloseDevice(); }

TMixerDestination* TAudioMixer::Destination(Integer Index) const {
  return Index >= 0 && Index < DestinationCount() ? FDestinations[size_t(Index)].get() : nullptr;
}

void TAudioMixer::CloseDevice() {
  // A zero handle marks the mixer as closed, which the polling methods test before they call the
  // system.
  if (FHandle) MixerSystem().Close(FHandle);
  FHandle = 0;
  FDestinations.clear();
}

void TAudioMixer::SetMixerId(Integer Device) {
  // An index out of range leaves the current device open, whereas a failed open below ends with no
  // device and the id -1.
  if (Device < 0 || Device >= FDeviceCount) return;
  CloseDevice();
  TMixerSystem& system = MixerSystem();
  TMixerHandle h = 0;
  // With notifications when the device offers them, else without.
  TMixerResult r = system.Open(Cardinal(Device), h,
                               [this](TMixerHandle H, uint32_t Kind, uint32_t Id) { Notified(H, Kind, Id); });
  if (r != kMixerNoError) r = system.Open(Cardinal(Device), h, {});
  if (r != kMixerNoError) {
    FMixerId = -1;
    return;
  }
  FHandle = h;
  FMixerId = Device;
  TMixerCaps caps;
  if (system.GetDevCaps(Cardinal(Device), caps) == kMixerNoError) {
    FManufacturer = caps.ManufacturerId == 1 ? "Microsoft" : std::to_string(caps.ManufacturerId) + " = Unknown";
    FProductName = caps.ProductName;
    FProductId = caps.ProductId;
    FDriverVersion = caps.DriverVersion;
  }
  BuildTree();
}

void TAudioMixer::BuildTree() {
  TMixerSystem& system = MixerSystem();
  // The destination count comes from the device; a line or control block
  // whose query fails is left out.
  TMixerCaps caps;
  // Without the capabilities the device stays open but its tree stays empty.
  if (system.GetDevCaps(Cardinal(FMixerId), caps) != kMixerNoError) return;
  for (Cardinal d = 0; d < caps.Destinations; ++d) {
    TMixerLine line;
    if (system.GetDestination(FHandle, d, line) != kMixerNoError) continue;
    auto dst = std::make_unique<TMixerDestination>(this, line);
    system.GetLineControls(FHandle, line.LineId, dst->Controls().Items());
    for (Cardinal s = 0; s < line.Connections; ++s) {
      TMixerLine src;
      if (system.GetSource(FHandle, d, s, src) != kMixerNoError) continue;
      auto c = std::make_unique<TMixerConnection>(this, src);
      system.GetLineControls(FHandle, src.LineId, c->Controls().Items());
      dst->AddConnection(std::move(c));
    }
    // A skipped destination leaves no gap: if the device's destination 0 fails, its destination 1
    // is found here at index 0.
    FDestinations.push_back(std::move(dst));
  }
}

void TAudioMixer::Notified(TMixerHandle Handle, Cardinal Kind, Cardinal Id) {
  if (Kind == kMixerLineChange && OnLineChange) OnLineChange(this, Handle, Id);
  if (Kind == kMixerControlChange && OnControlChange) OnControlChange(this, Handle, Id);
}

std::vector<int> TAudioMixer::PollDescriptors() const {
  return FHandle ? MixerSystem().PollDescriptors(FHandle) : std::vector<int>{};
}

void TAudioMixer::HandleEvents() {
  if (FHandle) MixerSystem().HandleEvents(FHandle);
}

// ---- Classification ----------------------------------------------------------------

bool MixerNameMatches(const std::string& Name, const std::string& Keyword) {
  auto lower = [](std::string S) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
    return S;
  };
  // The keyword may stand anywhere in the name, so "cd" matches "CD Audio"; an empty keyword would
  // match every name.
  return lower(Name).find(lower(Keyword)) != std::string::npos;
}

namespace {

// Keywords that send a control to one run of slots, the first slot of that run, and the kind
// reported for it.
struct TNameGroup {
  std::vector<const char*> Keywords;
  Integer Start;
  Integer Kind;
};

// In the order they are tried; the last counter is the general one.
const std::vector<TNameGroup>& NameGroups() {
  // The first matching group wins, so the order is part of the result: "CD Digital" is taken by
  // "Dig" in the first group before the later "CD" is tried. Moving a group or changing a start
  // renumbers the slots that packed events refer to.
  static const std::vector<TNameGroup> groups = {
      {{"Dig", "Digital", "Digit", "CD-Dig"}, 50, kMixerKindCdDigital},
      {{"SPDIF-In", "SP-DIF", "SPD", "SPDIF"}, 56, 4097},
      {{"MP3", "Wave Volume", "DirectSound", "Wave"}, 20, 4104},
      {{"Sequencer", "Midi", "Synth"}, 26, 4100},
      {{"Telephone", "ephone", "TAD"}, 62, 4102},
      {{"CD", "CD Audio"}, 44, 4101},
      {{"Speakers"}, 95, 4},
      {{"Mic", "Microphone"}, 32, 4099},
      {{"Line-Out", "Line In", "Line-In", "Line"}, 38, 4098},
      {{"PC", "PC-Speaker", "PC Speaker"}, 125, 4103},
      {{"Aux", "Auxiliary"}, 80, 4105},
      {{"3D Surround", "Speaker Balance", "Front Rear", "FrontRear"}, 3, kMixerKindSurround},
      {{"Bass"}, 6, kMixerKindBass},
      {{"Treble"}, 9, kMixerKindTreble},
      {{"Digital Output Only", "Play", "Master", "Play Control"}, 0, 7},
      {{"Monitor"}, 86, 3},
      {{"Headphone", "Headphones"}, 92, 5},
      {{"Voice"}, 68, 8},
      {{"Analog"}, 74, 4106},
  };
  return groups;
}
constexpr Integer kGeneralStart = 100;

// Only switches, mutes, buttons and faders get a slot; other control types use up no number.
bool Numbered(TMixerControlType T) {
  return T == TMixerControlType::OnOff || T == TMixerControlType::Mute || T == TMixerControlType::Button ||
         MixerFaderClass(T);
}

}  // namespace

// ---- TMixers -----------------------------------------------------------------------

TMixers::TMixers() {
  Clear();
  const Integer n = Integer(MixerSystem().GetNumDevs());
  for (Integer d = 0; d < n; ++d) {
    // Held by pointer because the open callback keeps the mixer's address, which must not change
    // when the vector grows. The constructor opens device 0 at first, and SetMixerId then closes
    // it and opens device d.
    auto m = std::make_unique<TAudioMixer>();
    m->SetMixerId(d);
    FMixers.push_back(std::move(m));
  }
  // Runs once the trees are complete, since the slots store addresses of controls inside them.
  BuildTables();
}

TMixers::~TMixers() { Clear(); }

TAudioMixer* TMixers::GetMixer(Integer Index) const {
  return Index >= 0 && Index < Count() ? FMixers[size_t(Index)].get() : nullptr;
}

void TMixers::Clear() {
  FMixers.clear();
  for (TmxLine& t : FTables) t.clear();
}

void TMixers::ResetCounters() {
  const auto& groups = NameGroups();
  for (size_t i = 0; i < groups.size(); ++i) FCounters[i] = groups[i].Start;
  // The general counter follows the last group's, so FCounters needs one entry more than there are
  // groups.
  FCounters[groups.size()] = kGeneralStart;
}

// Returns the next free number of the matching group and advances its counter, so the result
// depends on the calls before it. If "Mic" is both names of two controls, the first gets 32 and
// the second 33. A control that matches no group is numbered from 100 with kind 0, and -1 means no
// slot.
Integer TMixers::Classify(const TMixerControl& Control, Integer& Kind) {
  Kind = 0;
  if (!Numbered(Control.ControlType)) return -1;
  const auto& groups = NameGroups();
  // Either name is enough, and a short name that fits an earlier group beats a full name that fits
  // a later one.
  for (size_t i = 0; i < groups.size(); ++i)
    for (const char* word : groups[i].Keywords)
      if (MixerNameMatches(Control.Name, word) || MixerNameMatches(Control.ShortName, word)) {
        Kind = groups[i].Kind;
        return FCounters[i]++;
      }
  return FCounters[groups.size()]++;
}

void TMixers::BuildTables() {
  for (Integer m = 0; m < Count() && m < kMaxMixers; ++m) {
    TAudioMixer* mixer = GetMixer(m);
    TmxLine& table = FTables[size_t(m)];
    table.assign(size_t(mixer->DestinationCount()), {});
    // The counters run on across one mixer's destinations.
    ResetCounters();
    auto store = [&](size_t j, const TMixerControl& c) {
      Integer kind = 0;
      const Integer n = Classify(c, kind);
      // Id and address are stored together, so a slot with a nonzero id also has its control.
      // Numbers beyond the table are dropped, and a slot keeps the control stored last.
      if (n >= 0 && n < kSlots) table[j][size_t(n)] = {c.ControlId, &c};
    };
    for (Integer j = 0; j < mixer->DestinationCount(); ++j) {
      TMixerDestination* dst = mixer->Destination(j);
      // The destination's own controls are numbered before those of its connections; this order
      // decides which slot each one gets.
      for (const TMixerControl& c : dst->Controls().Items()) store(size_t(j), c);
      for (Integer s = 0; s < dst->ConnectionCount(); ++s)
        for (const TMixerControl& c : dst->Connection(s)->Controls().Items()) store(size_t(j), c);
    }
  }
}

// Searches the mixers in order and copies out the first control with this id, along with the line
// it belongs to. Without a match both outputs stay as they were.
bool TMixers::FindControl(Cardinal Id, TMixerControl& Control, TMixerLine& Line) const {
  for (const auto& m : FMixers)
    for (Integer j = 0; j < m->DestinationCount(); ++j) {
      TMixerDestination* dst = m->Destination(j);
      for (const TMixerControl& c : dst->Controls().Items())
        if (c.ControlId == Id) {
          Control = c;
          Line = dst->Line();
          return true;
        }
      for (Integer s = 0; s < dst->ConnectionCount(); ++s)
        for (const TMixerControl& c : dst->Connection(s)->Controls().Items())
          if (c.ControlId == Id) {
            Control = c;
            Line = dst->Connection(s)->Line();
            return true;
          }
    }
  return false;
}

Cardinal TMixers::SlotControlId(Integer Mixer, Integer Destination, Integer Controller) const {
  if (Mixer < 0 || Mixer >= kMaxMixers || Controller < 0 || Controller >= kSlots) return 0;
  const TmxLine& table = FTables[size_t(Mixer)];
  // The table of a mixer that is not present is empty, so this test covers a missing mixer too.
  // Zero stands for no control.
  if (Destination < 0 || size_t(Destination) >= table.size()) return 0;
  return table[size_t(Destination)][size_t(Controller)].ControlId;
}

std::string TMixers::SlotControlName(Integer Mixer, Integer Destination, Integer Controller) const {
  if (!SlotControlId(Mixer, Destination, Controller)) return {};
  return FTables[size_t(Mixer)][size_t(Destination)][size_t(Controller)].Control->Name;
}

Cardinal TMixers::SetControlValue(Cardinal Packed) {
  const Integer mixer = Integer(Packed & 0xFF) - 1;
  const Integer line = Integer((Packed >> 8) & 0xFF);
  const Integer controller = Integer((Packed >> 16) & 0xFF);
  const Integer value = Integer(Packed >> 24);
  // A stored event may name a mixer, line or controller this machine does
  // not have, or a value past 127: nothing is set.
  if (value > 127) return 0;
  const Cardinal id = SlotControlId(mixer, line, controller);
  TMixerControl control;
  TMixerLine found;
  if (!id || !FindControl(id, control, found)) return 0;
  // Taken in floating point, as the difference of two far-apart integer limits could overflow.
  const Double range = Double(control.Maximum) - Double(control.Minimum);
  // Maps 0 to the minimum and 127 to the maximum. For a control from 0 to 100, the value 64 gives
  // 50.39, set as 50.
  const Integer v = control.Minimum + RoundDoubleToInt(range * (Double(value) * 100.0 / 127.0) / 100.0);
  // The mixer exists here, because a nonzero slot id can only have come from its tree.
  return MixerSystem().SetControlValues(GetMixer(mixer)->Handle(), id, 1, 0, {v});
}
