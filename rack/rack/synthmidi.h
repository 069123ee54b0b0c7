// What the rack needs of a decoded MIDI input event, the card event it
// becomes, and the hooks through which the rack's windows follow the cards.
#pragma once

#include "foundation/base/qnmessages.h"

#include "foundation/base/qntypes.h"
#include "rack/cardevents.h"

class TSynth;
class TToneCell;
struct TToneCellSlot;

// The fields of a sequencer event record that routing reads. The sequencer
// sits above the rack, so the caller copies them out of its own record.
struct TRackMidiEvent {
  Byte Kind = 176;    // MIDI status without channel bits; 20 RPN, 21 NRPN
  Integer Data1 = 0;  // note or controller number
  Integer Data2 = 0;  // velocity or value
  Integer Channel = 0;  // 0..15 for the MIDI channels 1..16
};

// The card event a routed MIDI event becomes. Only note events carry the
// channel (1..16) in the high 16 bits of their value, beside the velocity;
// every other kind keeps its value whole, sign and all (pitch bend
// -8192..8191, extended controllers 0..16383), so that a controller never
// arrives out of range.
inline TToneCellEvent MakeRoutedCardEvent(const TRackMidiEvent& E) {
  TToneCellEvent C{};
  C.Kind = static_cast<SmallInt>(E.Kind);
  C.Number = static_cast<SmallInt>(static_cast<uint16_t>(E.Data1 & 0xFFFF));
  if (E.Kind == kCardEventNoteOn || E.Kind == kCardEventNoteOff) {
    C.Value = static_cast<Integer>((static_cast<uint32_t>(E.Channel + 1) << 16) |
                                   (static_cast<uint32_t>(E.Data2) & 0xFFFF));
  } else {
    C.Value = static_cast<SmallInt>(static_cast<uint16_t>(E.Data2 & 0xFFFF));
  }
  return C;
}

// The card panels as the rack drives them; the rack window installs it.
class TSynthPanelView {
 public:
  virtual ~TSynthPanelView() = default;
  virtual void RepaintPanel(TToneCell* Card) = 0;                        // 8007
  virtual void CardReloaded(TToneCell* Card) = 0;                        // 8009
  virtual void BankReloaded(TToneCell* Card) = 0;                        // 8010
  virtual void ParameterSetByController(TToneCell* Card, Integer Index) = 0;  // 8011
  virtual void LinksChanged(TToneCell* Card) = 0;                        // 8012
  virtual void RefreshValues(TToneCell* Card) = 0;
  virtual void RefreshLevels(TToneCell* Card) = 0;
  // The card window's share of the periodic refresh and of a recording.
  virtual void RefreshCardWindow() = 0;
  virtual void RecordingDone() = 0;
  // After a configuration load: the card window shows the master card.
  virtual void ConfigApplied() = 0;
  // A card with a panel joined the rack (its slot is in the card list), or
  // is about to be freed (the panel must let go of it).
  virtual void CardAdded(TToneCellSlot* Slot) {}
  virtual void CardRemoving(TToneCellSlot* Slot) {}
};

// Called for card message 8009 (code, card, X, P1, P2).
struct TSynthParamObserver {
  void (*Code)(void* Data, Integer Msg, TToneCell* Card, Single X, Integer P1, Integer P2) = nullptr;
  void* Data = nullptr;
};

// Called by the periodic refresh with the rack.
struct TSynthRefreshObserver {
  void (*Code)(void* Data, TSynth* Rack) = nullptr;
  void* Data = nullptr;
};

// The rack's windows (rack window, card window, CPU usage window) and the
// stream-to-disk window's say before the rack is cleared; the ui installs it.
class TSynthWindowHost {
 public:
  virtual ~TSynthWindowHost() = default;
  // Shows the rack window, creating it when there is none.
  virtual void ShowRackWindow(TSynth* Rack) = 0;
  virtual void CloseRackWindow(TSynth* Rack) = 0;
  // Creates the card window unless one exists; closing lets it release its card.
  virtual void OpenCardWindow(TSynth* Rack) = 0;
  virtual void CloseCardWindow(TSynth* Rack) = 0;
  virtual void ShowCPUUsage(TSynth* Rack) = 0;
  virtual void CloseCPUUsage(TSynth* Rack) = 0;
  // False when an open stream-to-disk window refuses.
  virtual bool StreamToDiskCloseQuery() = 0;
  // The monitor windows (slot 0 the oscilloscope, 1 the stream to disk):
  // made on first use, captioned with the watched card and output port
  // (-1: the master output), shown and hooked to the rack.
  virtual void ShowMonitor(TSynth* Rack, Integer Slot, const std::string& CardName, Integer Port) {}
  virtual void CloseMonitor(TSynth* Rack, Integer Slot) {}
  // True while the stream-to-disk window writes a file.
  virtual bool MonitorStreaming(TSynth* Rack) { return false; }
  virtual void RefreshScope(TSynth* Rack) {}
  // An information box (OK).
  virtual void ShowInformation(const std::string& Text) { ShowErrorMessage(Text); }
  // The rack is being destroyed: its windows close and the host lets go
  // of the rack (it is not called again).
  virtual void RackDestroying(TSynth* Rack) {}
};
