// A mixer system in memory for tests: devices made of destination lines,
// source lines and controls with values, installed in place of ALSA's for
// the lifetime of the object. Changes made "elsewhere" (SetFromOutside)
// reach the open handles' notification as the real devices' do.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mixer/mixer.h"
#include "platform/mixer/mixertree.h"

// Answers mixer calls from a tree of devices, lines and controls that a test builds and can
// inspect. The static builders make controls and lines, and AddDevice numbers the lines and fills
// in their counts. Open hands out a handle tied to a device index; later calls go from handle to
// device and, for values, on to the control by its id. Writes made through the interface are
// logged in Writes, while SetFromOutside changes a value without logging it and calls the
// notifications.
class TFakeMixerSystem : public TMixerSystem {
 public:
  struct TFakeControl {
    TMixerControl Info;
    std::vector<std::string> Items;  // list texts
    std::vector<int32_t> Values;     // one per channel, or one per item for a list
  };
  struct TFakeLine {
    TMixerLine Info;
    std::vector<TFakeControl> Controls;
    std::vector<TFakeLine> Sources;
  };
  struct TFakeDevice {
    TMixerCaps Caps;
    std::vector<TFakeLine> Destinations;
    // Refuses only an open that asks for notification, so a caller that tries again without one
    // succeeds; FailOpen refuses both.
    bool FailOpenWithNotify = false;
    bool FailOpen = false;
  };

  // Keep one instance alive at a time: a second takes the first one's place, and its destructor
  // sets nullptr instead of bringing the first back.
  TFakeMixerSystem() { SetMixerSystem(this); }
  ~TFakeMixerSystem() override { SetMixerSystem(nullptr); }

  std::vector<TFakeDevice> Devices;
  // Every SetControlValues call: handle, control id, values.
  struct TWrite {
    TMixerHandle Handle;
    uint32_t ControlId;
    uint32_t Items;
    std::vector<int32_t> Values;
  };
  std::vector<TWrite> Writes;

  // Builders -------------------------------------------------------------------------
  static TFakeControl Fader(uint32_t Id, const std::string& Name, int32_t Min = 0, int32_t Max = 65535,
                            TMixerControlType Type = TMixerControlType::Volume) {
    TFakeControl c;
    c.Info.ControlId = Id;
    c.Info.ControlType = Type;
    // Matches the single entry in Values: one value serves both channels of a line.
    c.Info.Flags = kMixerControlUniform;
    c.Info.Name = Name;
    c.Info.ShortName = Name.substr(0, 15);
    c.Info.Minimum = Min;
    c.Info.Maximum = Max;
    c.Values = {Min};
    return c;
  }
  // A fader with the range 0 to 1, so it starts at 0.
  static TFakeControl Switch(uint32_t Id, const std::string& Name, TMixerControlType Type = TMixerControlType::Mute) {
    TFakeControl c = Fader(Id, Name, 0, 1, Type);
    return c;
  }
  static TFakeControl List(uint32_t Id, const std::string& Name, std::vector<std::string> Items,
                           TMixerControlType Type = TMixerControlType::Mux) {
    TFakeControl c = Fader(Id, Name, 0, 1, Type);
    // Added to the uniform flag, not put in its place. SetControlValues goes by this flag to store
    // one value per item instead of a single one.
    c.Info.Flags |= kMixerControlMultiple;
    c.Info.MultipleItems = uint32_t(Items.size());
    c.Values.assign(Items.size(), 0);
    // The first item starts selected: three items give {1, 0, 0}. An empty list has no values, and
    // Value then reports -1.
    if (!c.Values.empty()) c.Values[0] = 1;
    // Moved last, because the item count is read from Items above.
    c.Items = std::move(Items);
    return c;
  }
  static TFakeLine Line(const std::string& Name, uint32_t Component, std::vector<TFakeControl> Controls,
                        std::vector<TFakeLine> Sources = {}) {
    TFakeLine l;
    l.Info.Name = Name;
    l.Info.ShortName = Name.substr(0, 15);
    l.Info.ComponentType = Component;
    l.Info.Channels = 2;
    l.Controls = std::move(Controls);
    l.Sources = std::move(Sources);
    return l;
  }
  // Line numbers and counts are worked out here, so any set by the caller are overwritten. Control
  // ids are left as given and should differ within a device, since Find looks through the whole
  // device by id.
  void AddDevice(const std::string& Product, std::vector<TFakeLine> Destinations) {
    TFakeDevice d;
    d.Caps.ProductName = Product;
    d.Caps.ManufacturerId = 1;
    for (uint32_t i = 0; i < Destinations.size(); ++i) {
      TFakeLine& dst = Destinations[i];
      dst.Info.Destination = i;
      dst.Info.LineId = i;
      dst.Info.Connections = uint32_t(dst.Sources.size());
      dst.Info.Controls = uint32_t(dst.Controls.size());
      for (uint32_t s = 0; s < dst.Sources.size(); ++s) {
        dst.Sources[s].Info.Destination = i;
        dst.Sources[s].Info.Source = s;
        // The source number plus one goes in the upper half, so source 0 does not share its
        // destination's id: source 0 of destination 1 gets 0x10001, while the destination itself
        // has 1.
        dst.Sources[s].Info.LineId = i | ((s + 1) << 16);
        dst.Sources[s].Info.Controls = uint32_t(dst.Sources[s].Controls.size());
      }
    }
    d.Destinations = std::move(Destinations);
    // Counted from d, since the parameter has just been moved from.
    d.Caps.Destinations = uint32_t(d.Destinations.size());
    Devices.push_back(std::move(d));
  }

  // The pointer leads into Devices, so it does not outlast a later AddDevice, which may move the
  // devices.
  TFakeControl* Find(uint32_t Device, uint32_t Id) {
    return Device < Devices.size() ? mixertree::FindControl(Devices[Device], Id) : nullptr;
  }
  // A change made by another program: the value changes and every open
  // handle of the device with notifications hears of it.
  void SetFromOutside(uint32_t Device, uint32_t Id, std::vector<int32_t> Values) {
    // The value is in place before the notifications run, so a handler that reads it back gets the
    // new one. With an unknown id nothing changes, yet the handles are still notified.
    if (TFakeControl* c = Find(Device, Id)) c->Values = std::move(Values);
    // A notification must not close its own handle here, as that would erase the map entry the
    // loop stands on.
    for (auto& [h, open] : FOpen)
      if (open.Device == Device && open.Notify) open.Notify(h, kMixerControlChange, Id);
  }
  int32_t Value(uint32_t Device, uint32_t Id) {
    TFakeControl* c = Find(Device, Id);
    return c && !c->Values.empty() ? c->Values[0] : -1;
  }
  size_t OpenCount() const { return FOpen.size(); }

  // TMixerSystem ---------------------------------------------------------------------
  uint32_t GetNumDevs() override { return uint32_t(Devices.size()); }
  TMixerResult GetDevCaps(uint32_t Device, TMixerCaps& Caps) override {
    if (Device >= Devices.size()) return kMixerErrBadDeviceId;
    Caps = Devices[Device].Caps;
    return kMixerNoError;
  }
  TMixerResult Open(uint32_t Device, TMixerHandle& Handle, TMixerNotify Notify) override {
    if (Device >= Devices.size()) return kMixerErrBadDeviceId;
    if (Devices[Device].FailOpen || (Notify && Devices[Device].FailOpenWithNotify)) return kMixerErrUnspecified;
    // Counts up from 1 and does not reuse a number after Close, so a stale handle is not mistaken
    // for a newer one. A refused open leaves Handle as it was.
    Handle = ++FLast;
    FOpen[Handle] = {Device, std::move(Notify)};
    return kMixerNoError;
  }
  TMixerResult Close(TMixerHandle Handle) override { return FOpen.erase(Handle) ? kMixerNoError : kMixerErrInvalidHandle; }
  TMixerResult GetDestination(TMixerHandle Handle, uint32_t Destination, TMixerLine& Line) override {
    return mixertree::GetDestination(DeviceOf(Handle), Destination, Line);
  }
  TMixerResult GetSource(TMixerHandle Handle, uint32_t Destination, uint32_t Source, TMixerLine& Line) override {
    return mixertree::GetSource(DeviceOf(Handle), Destination, Source, Line);
  }
  TMixerResult GetLineControls(TMixerHandle Handle, uint32_t LineId, std::vector<TMixerControl>& Controls) override {
    return mixertree::GetLineControls(DeviceOf(Handle), LineId, Controls);
  }
  TMixerResult GetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels, uint32_t Items,
                                std::vector<int32_t>& Values) override {
    // An unknown handle and an unknown control both end as an invalid control. Channels and Items
    // are not consulted; the caller gets all stored values.
    TFakeControl* c = ControlOf(Handle, ControlId);
    if (!c) return kMixerErrInvalidControl;
    Values = c->Values;
    return kMixerNoError;
  }
  TMixerResult GetListTexts(TMixerHandle Handle, uint32_t ControlId, std::vector<std::string>& Texts) override {
    TFakeControl* c = ControlOf(Handle, ControlId);
    if (!c) return kMixerErrInvalidControl;
    Texts = c->Items;
    return kMixerNoError;
  }
  TMixerResult SetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels, uint32_t Items,
                                const std::vector<int32_t>& Values) override {
    TFakeControl* c = ControlOf(Handle, ControlId);
    if (!c) return kMixerErrInvalidControl;
    // Logged as asked, before any trimming: five values sent to a list of three items show as five
    // here, but three are stored.
    Writes.push_back({Handle, ControlId, Items, Values});
    // A list takes at most one value per item, and any other control takes the first, so Values
    // must not be empty for those. Nothing is clamped to the control's range, and no notification
    // goes out.
    if (c->Info.Flags & kMixerControlMultiple)
      c->Values.assign(Values.begin(), Values.begin() + std::min<size_t>(Values.size(), c->Items.size()));
    else
      c->Values = {Values.at(0)};
    return kMixerNoError;
  }

 private:
  struct TOpen {
    uint32_t Device;
    TMixerNotify Notify;
  };
  // Looked up by index on each call, so open handles stay good when AddDevice moves the devices.
  TFakeDevice* DeviceOf(TMixerHandle H) {
    auto it = FOpen.find(H);
    return it == FOpen.end() ? nullptr : &Devices[it->second.Device];
  }
  TFakeControl* ControlOf(TMixerHandle H, uint32_t Id) {
    auto it = FOpen.find(H);
    return it == FOpen.end() ? nullptr : Find(it->second.Device, Id);
  }
  std::map<TMixerHandle, TOpen> FOpen;
  TMixerHandle FLast = 0;
};
