// The system mixers: each sound card's controls (volumes, switches,
// input selections) as a tree of mixer devices, destination lines, their
// source lines, and the controls of every line, numbered and typed the way
// the studio's mixer model and its stored mixer events expect.
//
// The layer is an interface with one implementation over the ALSA simple
// mixer (one device per card: a "Playback" destination whose own controls
// are the card's "Master" element and whose sources are its other playback
// elements, and a "Capture" destination for the capture elements and the
// capture-source selection). Tests install a mixer system of their own.
//
// Calls come from one thread at a time per handle (the GUI thread for the
// mixers window, the sequencer's timer thread for its own handles).
// Notifications of a control changed elsewhere are delivered from
// HandleEvents, which the owner calls when a poll descriptor is readable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TMixerResult = uint32_t;
using TMixerHandle = int32_t;  // 0 is never a valid handle

constexpr TMixerResult kMixerNoError = 0;
constexpr TMixerResult kMixerErrUnspecified = 1;
constexpr TMixerResult kMixerErrBadDeviceId = 2;
constexpr TMixerResult kMixerErrInvalidHandle = 5;
constexpr TMixerResult kMixerErrInvalidParam = 11;
constexpr TMixerResult kMixerErrInvalidLine = 1024;
constexpr TMixerResult kMixerErrInvalidControl = 1025;
constexpr TMixerResult kMixerErrInvalidValue = 1026;

// Notification kinds handed to the open callback.
constexpr uint32_t kMixerLineChange = 976;
constexpr uint32_t kMixerControlChange = 977;

// Control types. The classes group them: switches and buttons, faders,
// lists (one selected item or several).
enum class TMixerControlType : uint32_t {
  Boolean,
  OnOff,
  Mute,
  Mono,
  Loudness,
  StereoEnhance,
  Button,
  Fader,
  Volume,
  Bass,
  Treble,
  SingleSelect,
  Mux,
  MultipleSelect,
  Mixer,
  Other,
};
bool MixerSwitchClass(TMixerControlType T);  // the boolean class and buttons
bool MixerFaderClass(TMixerControlType T);   // fader, volume, bass, treble
bool MixerListClass(TMixerControlType T);    // single select, mux, multiple select, mixer

// Control flags.
constexpr uint32_t kMixerControlUniform = 0x1;   // one value for every channel
constexpr uint32_t kMixerControlMultiple = 0x2;  // a list: one value per item

// Line component types: destinations 0..8, sources from 4096.
constexpr uint32_t kMixerDstUndefined = 0;
constexpr uint32_t kMixerDstDigital = 1;
constexpr uint32_t kMixerDstLine = 2;
constexpr uint32_t kMixerDstMonitor = 3;
constexpr uint32_t kMixerDstSpeakers = 4;
constexpr uint32_t kMixerDstHeadphones = 5;
constexpr uint32_t kMixerDstTelephone = 6;
constexpr uint32_t kMixerDstWaveIn = 7;
constexpr uint32_t kMixerDstVoiceIn = 8;
constexpr uint32_t kMixerSrcUndefined = 4096;
constexpr uint32_t kMixerSrcDigital = 4097;
constexpr uint32_t kMixerSrcLine = 4098;
constexpr uint32_t kMixerSrcMicrophone = 4099;
constexpr uint32_t kMixerSrcSynthesizer = 4100;
constexpr uint32_t kMixerSrcCompactDisc = 4101;
constexpr uint32_t kMixerSrcTelephone = 4102;
constexpr uint32_t kMixerSrcPcSpeaker = 4103;
constexpr uint32_t kMixerSrcWaveOut = 4104;
constexpr uint32_t kMixerSrcAuxiliary = 4105;
constexpr uint32_t kMixerSrcAnalog = 4106;

struct TMixerCaps {
  uint16_t ManufacturerId = 0;
  uint16_t ProductId = 0;
  uint32_t DriverVersion = 0;
  std::string ProductName;  // at most 31 characters
  uint32_t Destinations = 0;
};

struct TMixerLine {
  uint32_t Destination = 0;
  uint32_t Source = 0;
  uint32_t LineId = 0;
  uint32_t ComponentType = 0;
  uint32_t Channels = 1;
  uint32_t Connections = 0;  // source lines of a destination
  uint32_t Controls = 0;
  std::string ShortName;     // at most 15 characters
  std::string Name;          // at most 63 characters
};

struct TMixerControl {
  uint32_t ControlId = 0;
  TMixerControlType ControlType = TMixerControlType::Other;
  uint32_t Flags = 0;
  uint32_t MultipleItems = 0;  // the item count of a list
  std::string ShortName;
  std::string Name;
  int32_t Minimum = 0;
  int32_t Maximum = 0;
};

// Called from HandleEvents with kMixerLineChange or kMixerControlChange and
// the line or control id.
using TMixerNotify = std::function<void(TMixerHandle Handle, uint32_t Kind, uint32_t Id)>;

class TMixerSystem {
 public:
  virtual ~TMixerSystem() = default;
  virtual uint32_t GetNumDevs() = 0;
  virtual TMixerResult GetDevCaps(uint32_t Device, TMixerCaps& Caps) = 0;
  // An empty Notify opens the device without notifications.
  virtual TMixerResult Open(uint32_t Device, TMixerHandle& Handle, TMixerNotify Notify) = 0;
  virtual TMixerResult Close(TMixerHandle Handle) = 0;
  virtual TMixerResult GetDestination(TMixerHandle Handle, uint32_t Destination, TMixerLine& Line) = 0;
  virtual TMixerResult GetSource(TMixerHandle Handle, uint32_t Destination, uint32_t Source,
                                 TMixerLine& Line) = 0;
  virtual TMixerResult GetLineControls(TMixerHandle Handle, uint32_t LineId,
                                       std::vector<TMixerControl>& Controls) = 0;
  // Channels x Items values (Items 1 for a control that is not a list).
  virtual TMixerResult GetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels,
                                        uint32_t Items, std::vector<int32_t>& Values) = 0;
  virtual TMixerResult GetListTexts(TMixerHandle Handle, uint32_t ControlId, std::vector<std::string>& Texts) = 0;
  // One channel sets every channel alike; a list takes one value per item.
  virtual TMixerResult SetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels,
                                        uint32_t Items, const std::vector<int32_t>& Values) = 0;
  // Descriptors to watch for readability; HandleEvents delivers what came.
  virtual std::vector<int> PollDescriptors(TMixerHandle Handle) { return {}; }
  virtual void HandleEvents(TMixerHandle Handle) {}
};

// The mixer system in use: the ALSA one unless a test installed another
// (nullptr restores ALSA). The installed object stays the caller's.
TMixerSystem& MixerSystem();
void SetMixerSystem(TMixerSystem* System);
