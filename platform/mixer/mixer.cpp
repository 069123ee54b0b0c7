/*
 * Exposes each ALSA sound card as a tree of lines and controls and reads and writes those controls
 * through the simple mixer. Opening a device loads the card's elements, and Build turns them into
 * destinations, sources and numbered controls that stay fixed until the handle is closed. Queries
 * about lines and controls are answered from that tree by the mixertree templates, while values
 * are read from and written to ALSA on each call. Changes travel the other way: HandleEvents runs
 * ALSA's dispatch, which calls ElemChanged, and Changed looks up the control ids of the element
 * and passes them to the owner's callback. A handle must be opened first, and its device pointer
 * lives only until Close.
 */
#include "platform/mixer/mixer.h"
#include "platform/mixer/mixertree.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

// The three class tests compare enum positions, so TMixerControlType must keep each class
// contiguous and in its present order. A new type inserted in the middle changes class membership
// without any error here.
bool MixerSwitchClass(TMixerControlType T) { return T <= TMixerControlType::Button; }
bool MixerFaderClass(TMixerControlType T) {
  return T >= TMixerControlType::Fader && T <= TMixerControlType::Treble;
}
bool MixerListClass(TMixerControlType T) {
  return T >= TMixerControlType::SingleSelect && T <= TMixerControlType::Mixer;
}

namespace {

// Max counts bytes of the string, and a shorter string passes through unchanged.
std::string Clip(std::string S, size_t Max) {
  if (S.size() > Max) S.resize(Max);
  return S;
}

// Finds Word anywhere in Name, ignoring case. The cast to unsigned char is needed because tolower
// is undefined for negative char values, which non-ASCII bytes can be.
bool NameHas(const std::string& Name, const char* Word) {
  std::string a = Name, b = Word;
  for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = char(std::tolower(static_cast<unsigned char>(c)));
  return a.find(b) != std::string::npos;
}

// ALSA has no line kinds; the element's name says what it carries.
uint32_t SourceComponent(const std::string& Name) {
  // The first matching row wins, so the order decides names that hold several words: "IEC958 PCM"
  // is digital and not wave output, because the digital rows come before "PCM".
  static const std::pair<const char*, uint32_t> kinds[] = {
      {"IEC958", kMixerSrcDigital}, {"SPDIF", kMixerSrcDigital}, {"Digital", kMixerSrcDigital},
      {"PCM", kMixerSrcWaveOut},    {"Wave", kMixerSrcWaveOut},  {"Mic", kMixerSrcMicrophone},
      {"Line", kMixerSrcLine},      {"CD", kMixerSrcCompactDisc}, {"Synth", kMixerSrcSynthesizer},
      {"MIDI", kMixerSrcSynthesizer}, {"Beep", kMixerSrcPcSpeaker}, {"PC Speaker", kMixerSrcPcSpeaker},
      {"Aux", kMixerSrcAuxiliary},  {"Phone", kMixerSrcTelephone}, {"Analog", kMixerSrcAnalog},
  };
  for (const auto& [word, kind] : kinds)
    if (NameHas(Name, word)) return kind;
  return kMixerSrcUndefined;
}

// What one control reads and writes of its element.
enum class TBinding { PlaybackVolume, PlaybackMute, CaptureVolume, CaptureSwitch, Enum };

// Elem belongs to the device's Mixer and is valid only while that mixer is open. Several controls
// may point to the same element and differ in Binding.
struct TAlsaControl {
  TMixerControl Info;
  snd_mixer_elem_t* Elem = nullptr;
  TBinding Binding = TBinding::PlaybackVolume;
  // Never empty once AddControl has filled it, which the index clamp in GetControlValues relies
  // on.
  std::vector<snd_mixer_selem_channel_id_t> Channels;
};

// Destinations and sources share this type. Only destinations get entries in Sources, and the
// member names are the ones the mixertree templates look for.
struct TAlsaLine {
  TMixerLine Info;
  std::vector<TAlsaControl> Controls;
  std::vector<TAlsaLine> Sources;
};

// Owns the open mixer. The destructor also cleans up when Open gives up halfway, and a copy would
// close the same mixer twice, so devices are held by unique_ptr.
struct TAlsaDevice {
  snd_mixer_t* Mixer = nullptr;
  TMixerHandle Handle = 0;
  TMixerNotify Notify;
  std::vector<TAlsaLine> Destinations;
  // One element can stand behind several controls, such as a volume and a mute, hence the
  // multimap. Its size also supplies the next control number in AddControl.
  std::multimap<snd_mixer_elem_t*, uint32_t> ControlsOfElem;
  ~TAlsaDevice() {
    if (Mixer) snd_mixer_close(Mixer);
  }
};

std::vector<snd_mixer_selem_channel_id_t> ElemChannels(snd_mixer_elem_t* E, bool Playback) {
  std::vector<snd_mixer_selem_channel_id_t> out;
  for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
    auto ch = snd_mixer_selem_channel_id_t(c);
    if (Playback ? snd_mixer_selem_has_playback_channel(E, ch) : snd_mixer_selem_has_capture_channel(E, ch))
      out.push_back(ch);
  }
  // An element that reports no channel in this direction still gets one, so that later code can
  // take size() - 1 without wrapping below zero.
  if (out.empty()) out.push_back(SND_MIXER_SCHN_FRONT_LEFT);
  return out;
}

// Declared early because AddControl registers it as the callback, while its body needs Alsa(),
// which can only follow the class.
int ElemChanged(snd_mixer_elem_t* Elem, unsigned int Mask);

class TAlsaMixerSystem final : public TMixerSystem {
 public:
  uint32_t GetNumDevs() override {
    uint32_t n = 0;
    // snd_card_next takes -1 to find the first card and sets -1 after the last one.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) ++n;
    return n;
  }

  TMixerResult GetDevCaps(uint32_t Device, TMixerCaps& Caps) override {
    const int card = CardOf(Device);
    if (card < 0) return kMixerErrBadDeviceId;
    Caps = {};
    char* name = nullptr;
    if (snd_card_get_name(card, &name) == 0 && name) {
      // ALSA allocates the name and the caller has to free it, so it is copied before the free.
      Caps.ProductName = Clip(name, 31);
      free(name);
    }
    Caps.ProductId = uint16_t(card);
    // The destination count needs the element tree.
    TMixerHandle h = 0;
    // Opens the card briefly without notifications and closes it again. If that fails, the call
    // still succeeds and Destinations stays 0.
    if (Open(Device, h, {}) == kMixerNoError) {
      Caps.Destinations = uint32_t(Device_(h)->Destinations.size());
      Close(h);
    }
    return kMixerNoError;
  }

  TMixerResult Open(uint32_t Device, TMixerHandle& Handle, TMixerNotify Notify) override {
    // Handle stays 0 on every error path, and the early returns below close the mixer through the
    // destructor of d.
    Handle = 0;
    const int card = CardOf(Device);
    if (card < 0) return kMixerErrBadDeviceId;
    auto d = std::make_unique<TAlsaDevice>();
    const std::string hw = "hw:" + std::to_string(card);
    if (snd_mixer_open(&d->Mixer, 0) < 0) return kMixerErrUnspecified;
    if (snd_mixer_attach(d->Mixer, hw.c_str()) < 0 || snd_mixer_selem_register(d->Mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(d->Mixer) < 0)
      return kMixerErrUnspecified;
    // Locked only after the ALSA calls that open and load the card, so other handles can be looked
    // up meanwhile. Handles count up, so a closed one is not given to the next Open.
    std::lock_guard<std::mutex> lock(FMutex);
    d->Handle = ++FLastHandle;
    d->Notify = std::move(Notify);
    Build(*d, Device);
    Handle = d->Handle;
    FDevices[Handle] = std::move(d);
    return kMixerNoError;
  }

  TMixerResult Close(TMixerHandle Handle) override {
    std::lock_guard<std::mutex> lock(FMutex);
    // Erasing destroys the device and closes its mixer, so pointers that Device_ returned for this
    // handle dangle from here on.
    return FDevices.erase(Handle) ? kMixerNoError : kMixerErrInvalidHandle;
  }

  // An unknown handle gives a null device, which the mixertree functions turn into
  // kMixerErrInvalidHandle. The two queries below work the same way.
  TMixerResult GetDestination(TMixerHandle Handle, uint32_t Destination, TMixerLine& Line) override {
    return mixertree::GetDestination(Device_(Handle), Destination, Line);
  }

  TMixerResult GetSource(TMixerHandle Handle, uint32_t Destination, uint32_t Source, TMixerLine& Line) override {
    return mixertree::GetSource(Device_(Handle), Destination, Source, Line);
  }

  TMixerResult GetLineControls(TMixerHandle Handle, uint32_t LineId, std::vector<TMixerControl>& Controls) override {
    return mixertree::GetLineControls(Device_(Handle), LineId, Controls);
  }

  TMixerResult GetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels, uint32_t Items,
                                std::vector<int32_t>& Values) override {
    TAlsaDevice* d = Device_(Handle);
    if (!d) return kMixerErrInvalidHandle;
    const TAlsaControl* c = mixertree::FindControl(*d, ControlId);
    if (!c) return kMixerErrInvalidControl;
    Values.clear();
    if (c->Binding == TBinding::Enum) {
      unsigned int item = 0;
      // The selected item is read from the front left channel alone and reported for every channel
      // asked for.
      snd_mixer_selem_get_enum_item(c->Elem, SND_MIXER_SCHN_FRONT_LEFT, &item);
      const uint32_t n = std::max<uint32_t>(Items, 1);
      // Values are laid out channel by channel, 1 for the selected item and 0 for the rest. With 2
      // channels, 3 items and item 1 selected the result is 0 1 0 0 1 0. An item beyond Items
      // leaves only zeros.
      for (uint32_t ch = 0; ch < std::max<uint32_t>(Channels, 1); ++ch)
        for (uint32_t i = 0; i < n; ++i) Values.push_back(i == item ? 1 : 0);
      return kMixerNoError;
    }
    const uint32_t count = std::max<uint32_t>(Channels, 1);
    for (uint32_t i = 0; i < count; ++i) {
      // Channels past the control's last one repeat that last one, so asking a mono control for 2
      // channels gives its value twice.
      const auto ch = c->Channels[std::min<size_t>(i, c->Channels.size() - 1)];
      long v = 0;
      int sw = 1;
      switch (c->Binding) {
        case TBinding::PlaybackVolume: snd_mixer_selem_get_playback_volume(c->Elem, ch, &v); break;
        // An ALSA playback switch is 1 when sound passes, the opposite of a mute, so the value is
        // inverted here and again when it is set.
        case TBinding::PlaybackMute: snd_mixer_selem_get_playback_switch(c->Elem, ch, &sw); v = sw ? 0 : 1; break;
        case TBinding::CaptureVolume: snd_mixer_selem_get_capture_volume(c->Elem, ch, &v); break;
        case TBinding::CaptureSwitch: snd_mixer_selem_get_capture_switch(c->Elem, ch, &sw); v = sw ? 1 : 0; break;
        case TBinding::Enum: break;
      }
      Values.push_back(int32_t(v));
    }
    return kMixerNoError;
  }

  TMixerResult GetListTexts(TMixerHandle Handle, uint32_t ControlId, std::vector<std::string>& Texts) override {
    TAlsaDevice* d = Device_(Handle);
    if (!d) return kMixerErrInvalidHandle;
    const TAlsaControl* c = mixertree::FindControl(*d, ControlId);
    if (!c || c->Binding != TBinding::Enum) return kMixerErrInvalidControl;
    Texts.clear();
    for (uint32_t i = 0; i < c->Info.MultipleItems; ++i) {
      // Zero filled and passed one byte short, so the text is terminated. If ALSA gives no name,
      // an empty text is added, which keeps positions equal to item numbers.
      char buf[64] = {0};
      snd_mixer_selem_get_enum_item_name(c->Elem, i, sizeof buf - 1, buf);
      Texts.emplace_back(buf);
    }
    return kMixerNoError;
  }

  TMixerResult SetControlValues(TMixerHandle Handle, uint32_t ControlId, uint32_t Channels, uint32_t Items,
                                const std::vector<int32_t>& Values) override {
    TAlsaDevice* d = Device_(Handle);
    if (!d) return kMixerErrInvalidHandle;
    const TAlsaControl* c = mixertree::FindControl(*d, ControlId);
    if (!c) return kMixerErrInvalidControl;
    if (Values.empty()) return kMixerErrInvalidParam;
    if (c->Binding == TBinding::Enum) {
      // Bounded by the values really passed, so an Items larger than the vector does not read past
      // its end.
      const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(Items, 1), uint32_t(Values.size()));
      // The first value of exactly 1 selects the item: 0 0 1 picks item 2, and later values are
      // ignored. Without any 1 the element is left alone and the call fails.
      for (uint32_t i = 0; i < n; ++i)
        if (Values[i] == 1) {
          if (i >= c->Info.MultipleItems) return kMixerErrInvalidValue;
          for (auto ch : c->Channels) snd_mixer_selem_set_enum_item(c->Elem, ch, i);
          return kMixerNoError;
        }
      return kMixerErrInvalidValue;
    }
    // Out-of-range values are clamped, not rejected. Switches have the range 0 to 1, so a 5
    // becomes 1. Only the first value counts, and it goes to all channels.
    const long v = std::clamp<long>(Values[0], c->Info.Minimum, c->Info.Maximum);
    int err = 0;
    switch (c->Binding) {
      case TBinding::PlaybackVolume: err = snd_mixer_selem_set_playback_volume_all(c->Elem, v); break;
      case TBinding::PlaybackMute: err = snd_mixer_selem_set_playback_switch_all(c->Elem, v ? 0 : 1); break;
      case TBinding::CaptureVolume: err = snd_mixer_selem_set_capture_volume_all(c->Elem, v); break;
      case TBinding::CaptureSwitch: err = snd_mixer_selem_set_capture_switch_all(c->Elem, v ? 1 : 0); break;
      case TBinding::Enum: break;
    }
    return err < 0 ? kMixerErrUnspecified : kMixerNoError;
  }

  std::vector<int> PollDescriptors(TMixerHandle Handle) override {
    TAlsaDevice* d = Device_(Handle);
    std::vector<int> fds;
    if (!d) return fds;
    const int n = snd_mixer_poll_descriptors_count(d->Mixer);
    if (n <= 0) return fds;
    std::vector<pollfd> p(static_cast<size_t>(n));
    const int got = snd_mixer_poll_descriptors(d->Mixer, p.data(), unsigned(n));
    for (int i = 0; i < got; ++i) fds.push_back(p[size_t(i)].fd);
    return fds;
  }

  void HandleEvents(TMixerHandle Handle) override {
    if (TAlsaDevice* d = Device_(Handle)) {
      // The ALSA callback gets an element but no device, so the device is left here for Changed to
      // find during the dispatch, which runs on this same thread.
      FEventDevice = d;
      snd_mixer_handle_events(d->Mixer);
      FEventDevice = nullptr;
    }
  }

  // An element's value changed while its device handled its events.
  void Changed(snd_mixer_elem_t* Elem) {
    TAlsaDevice* d = FEventDevice;
    // Without a dispatch in progress on this thread, or without a callback, the change is dropped.
    if (!d || !d->Notify) return;
    // The event does not say which value changed, so every control of the element is reported: a
    // change of volume also announces the mute of the same element.
    auto [from, to] = d->ControlsOfElem.equal_range(Elem);
    for (auto it = from; it != to; ++it) d->Notify(d->Handle, kMixerControlChange, it->second);
  }

 private:
  // Device is a position in the list of cards, not the card number. With cards 0 and 2 present,
  // device 1 is card 2. Returns -1 when there is no such position.
  static int CardOf(uint32_t Device) {
    uint32_t n = 0;
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0; ++n)
      if (n == Device) return card;
    return -1;
  }

  // The lock covers the lookup only, not the use of the device. FMutex is not recursive, so this
  // must not be called while holding it.
  TAlsaDevice* Device_(TMixerHandle Handle) {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FDevices.find(Handle);
    return it == FDevices.end() ? nullptr : it->second.get();
  }

  // Control ids carry the device number, so that ids of two cards differ.
  static void AddControl(TAlsaDevice& D, uint32_t Device, TAlsaLine& Line, snd_mixer_elem_t* E, TBinding B,
                         TMixerControlType Type, const std::string& Suffix) {
    TAlsaControl c;
    c.Elem = E;
    c.Binding = B;
    const std::string elem = snd_mixer_selem_get_name(E);
    // The first control of device 0 gets 65537 and the third of device 1 gets 131075. The map size
    // is read before this control is added to it below, and that addition is what moves the number
    // on.
    c.Info.ControlId = ((Device + 1) << 16) | uint32_t(D.ControlsOfElem.size() + 1);
    c.Info.ControlType = Type;
    c.Info.Name = Clip(elem + Suffix, 63);
    c.Info.ShortName = Clip(elem + Suffix, 15);
    const bool playback = B == TBinding::PlaybackVolume || B == TBinding::PlaybackMute;
    c.Channels = ElemChannels(E, playback || (B == TBinding::Enum && !snd_mixer_selem_is_enum_capture(E)));
    // This default range of 0 to 1 is what the switch controls keep.
    long mn = 0, mx = 1;
    switch (B) {
      case TBinding::PlaybackVolume:
        snd_mixer_selem_get_playback_volume_range(E, &mn, &mx);
        if (snd_mixer_selem_is_playback_mono(E) || snd_mixer_selem_has_playback_volume_joined(E))
          c.Info.Flags |= kMixerControlUniform;
        break;
      case TBinding::CaptureVolume:
        snd_mixer_selem_get_capture_volume_range(E, &mn, &mx);
        if (snd_mixer_selem_is_capture_mono(E) || snd_mixer_selem_has_capture_volume_joined(E))
          c.Info.Flags |= kMixerControlUniform;
        break;
      case TBinding::Enum:
        c.Info.Flags |= kMixerControlUniform | kMixerControlMultiple;
        // ALSA reports an error as a negative count, which becomes an empty list.
        c.Info.MultipleItems = uint32_t(std::max(0, snd_mixer_selem_get_enum_items(E)));
        mx = 1;
        break;
      default: c.Info.Flags |= kMixerControlUniform; break;
    }
    c.Info.Minimum = int32_t(mn);
    c.Info.Maximum = int32_t(mx);
    D.ControlsOfElem.emplace(E, c.Info.ControlId);
    // Set again for each control of an element. This replaces the same function, so one change
    // still calls it once.
    snd_mixer_elem_set_callback(E, &ElemChanged);
    Line.Controls.push_back(std::move(c));
    Line.Info.Controls = uint32_t(Line.Controls.size());
    // A line is as wide as its widest control. The channels are read through back() because c has
    // been moved from.
    Line.Info.Channels = std::max<uint32_t>(Line.Info.Channels, uint32_t(Line.Controls.back().Channels.size()));
  }

  static void Build(TAlsaDevice& D, uint32_t Device) {
    TAlsaLine play, capture;
    play.Info.ComponentType = kMixerDstSpeakers;
    play.Info.Name = play.Info.ShortName = "Playback";
    capture.Info.ComponentType = kMixerDstWaveIn;
    capture.Info.Name = capture.Info.ShortName = "Capture";
    // A source line of its own for an element, named as the element.
    auto source = [](const std::string& Name) {
      TAlsaLine src;
      src.Info.Name = Clip(Name, 63);
      src.Info.ShortName = Clip(Name, 15);
      src.Info.ComponentType = SourceComponent(Name);
      return src;
    };
    // The element's controls of one direction go on the destination itself
    // when it is that destination's main element, else on a source line.
    struct TSide {
      TAlsaLine& Destination;
      const char* Main;
      bool Volume, Switch;
      TBinding VolumeBinding, SwitchBinding;
      TMixerControlType SwitchType;
      const char *VolumeSuffix, *SwitchSuffix;
    };
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(D.Mixer); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      const std::string name = snd_mixer_selem_get_name(e);
      if (snd_mixer_selem_is_enumerated(e)) {
        // A capture selection sits on the capture destination itself, while other lists each get a
        // source line under playback.
        if (snd_mixer_selem_is_enum_capture(e)) {
          AddControl(D, Device, capture, e, TBinding::Enum, TMixerControlType::Mux, "");
        } else {
          TAlsaLine src = source(name);
          AddControl(D, Device, src, e, TBinding::Enum, TMixerControlType::SingleSelect, "");
          play.Sources.push_back(std::move(src));
        }
        continue;
      }
      // An element is looked at once per direction, so "Mic" with both playback and capture
      // controls becomes a source under each destination. "Master" counts as main only for
      // playback and "Capture" only for capture.
      const TSide sides[] = {
          {play, "Master", bool(snd_mixer_selem_has_playback_volume(e)), bool(snd_mixer_selem_has_playback_switch(e)),
           TBinding::PlaybackVolume, TBinding::PlaybackMute, TMixerControlType::Mute, " Volume", " Mute"},
          {capture, "Capture", bool(snd_mixer_selem_has_capture_volume(e)), bool(snd_mixer_selem_has_capture_switch(e)),
           TBinding::CaptureVolume, TBinding::CaptureSwitch, TMixerControlType::OnOff, " Capture Volume", " Capture"},
      };
      for (const TSide& side : sides) {
        if (!side.Volume && !side.Switch) continue;
        const bool main = name == side.Main;
        TAlsaLine src = source(name);
        TAlsaLine& line = main ? side.Destination : src;
        if (side.Volume) AddControl(D, Device, line, e, side.VolumeBinding, TMixerControlType::Volume, side.VolumeSuffix);
        if (side.Switch) AddControl(D, Device, line, e, side.SwitchBinding, side.SwitchType, side.SwitchSuffix);
        // Moved into the tree only now, since the controls had to be added to src first. For a
        // main element src stays unused.
        if (!main) side.Destination.Sources.push_back(std::move(src));
      }
    }
    for (TAlsaLine* dst : {&play, &capture}) {
      // An empty destination is left out and takes no index, so on a card with capture elements
      // only, "Capture" is destination 0.
      if (dst->Controls.empty() && dst->Sources.empty()) continue;
      const uint32_t index = uint32_t(D.Destinations.size());
      dst->Info.Destination = index;
      dst->Info.LineId = index;
      dst->Info.Connections = uint32_t(dst->Sources.size());
      for (uint32_t s = 0; s < dst->Sources.size(); ++s) {
        dst->Sources[s].Info.Destination = index;
        dst->Sources[s].Info.Source = s;
        // The source number plus one goes in the upper half, so a source never shares an id with
        // its destination, whose upper half is 0. Source 0 of destination 1 gets 65537.
        dst->Sources[s].Info.LineId = index | ((s + 1) << 16);
      }
      D.Destinations.push_back(std::move(*dst));
    }
  }

  // Guards FDevices and FLastHandle, not the contents of a device.
  std::mutex FMutex;
  std::map<TMixerHandle, std::unique_ptr<TAlsaDevice>> FDevices;
  TMixerHandle FLastHandle = 0;
  // One per thread, so two threads that handle events of different handles do not see each other's
  // device.
  static thread_local TAlsaDevice* FEventDevice;
};

thread_local TAlsaDevice* TAlsaMixerSystem::FEventDevice = nullptr;

TAlsaMixerSystem& Alsa() {
  static TAlsaMixerSystem system;
  return system;
}

// ALSA takes a plain function here, so the event reaches the class through the single Alsa()
// object. Returning 0 reports success.
int ElemChanged(snd_mixer_elem_t* Elem, unsigned int Mask) {
  if (Mask & SND_CTL_EVENT_MASK_VALUE) Alsa().Changed(Elem);
  return 0;
}

// Returns a reference to the pointer, so that the getter and the setter below work on the same
// variable.
TMixerSystem*& Installed() {
  static TMixerSystem* system = nullptr;
  return system;
}

}  // namespace

// The choice is made on each call, so a reference kept from before SetMixerSystem still refers to
// the earlier system.
TMixerSystem& MixerSystem() { return Installed() ? *Installed() : Alsa(); }
void SetMixerSystem(TMixerSystem* System) { Installed() = System; }
