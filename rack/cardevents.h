// What travels between the rack and its cards: the 8-byte card event, the
// card kinds and the card message codes.
#pragma once

#include <cstddef>

#include "foundation/base/qntypes.h"

struct TToneCellEvent {
  SmallInt Kind;    // event kind, below
  SmallInt Number;  // note, controller number, link index or parameter index
  // Note events: low 16 bits the velocity (0..127), high 16 bits the MIDI
  // channel (1..16) the event came on.
  Integer Value;
};
static_assert(sizeof(TToneCellEvent) == 8);
static_assert(offsetof(TToneCellEvent, Value) == 4);

// Event kinds a card understands; others are ignored.
constexpr SmallInt kCardEventNoteOn = 144;
constexpr SmallInt kCardEventNoteOff = 128;
constexpr SmallInt kCardEventControlChange = 176;
constexpr SmallInt kCardEventPitchBend = 224;
constexpr SmallInt kCardEventExtController = 20;
constexpr SmallInt kCardEventLinkGain = 21;
constexpr SmallInt kCardEventParameterChanged = 22;

inline TToneCellEvent MakeNoteEvent(SmallInt Kind, SmallInt Note,
                                    Integer Velocity, Integer Channel) {
  return {Kind, Note,
          static_cast<Integer>((static_cast<uint32_t>(Channel) << 16) |
                               (static_cast<uint32_t>(Velocity) & 0xFFFF))};
}
inline Integer EventVelocity(const TToneCellEvent& E) { return E.Value & 0xFFFF; }
inline Integer EventChannel(const TToneCellEvent& E) {
  return static_cast<Integer>(static_cast<uint32_t>(E.Value) >> 16);
}
// Controller, extended-controller and link-gain values (0..16383) in the
// low 16 bits; the sequencer puts the track's channel above them.
inline Integer EventControllerValue(const TToneCellEvent& E) { return E.Value & 0xFFFF; }
// A pitch bend (-8192..8191) is the low 16 bits taken as signed: the high
// bits hold the channel from the sequencer, or the sign from MIDI input.
inline Integer EventBendValue(const TToneCellEvent& E) {
  return static_cast<SmallInt>(static_cast<uint16_t>(E.Value & 0xFFFF));
}

// Card kinds (CardKind).
constexpr Byte kCardKindMaster = 0;
constexpr Byte kCardKindInstrument = 1;
constexpr Byte kCardKindEffect = 2;
constexpr Byte kCardKindCommon = 4;

// Card messages, to a card through HandleMessage or from a card to the rack
// through the host callback.
enum : Integer {
  kCardMsgRefreshPanel = 8007,      // card -> rack: refresh the panel
  kCardMsgDesignChanged = 8009,     // design card -> rack
  kCardMsgBankDisplay = 8010,       // sampler card -> rack
  kCardMsgParameterShown = 8011,    // X = the parameter index
  kCardMsgLinkGainShown = 8012,
  kCardMsgMenuCommand1 = 8013,
  kCardMsgMenuCommand2 = 8014,
  kCardMsgShowPluginEditor = 8015,
  kCardMsgDesignUpdate1 = 8016,
  kCardMsgDesignUpdate2 = 8017,
  kCardMsgTempoChanged = 8018,
  kCardMsgPanelControl = 8019,
  kCardMsgDesignRefresh = 8020,     // common card: refresh the panel
  kCardMsgZoneEdited = 8021,
  kCardMsgBankChanged = 8022,
  kCardMsgPropertiesEdited = 8023,
  kCardMsgKeyChanged = 8024,
  kCardMsgBeatsPerBarChanged = 8025,
  kCardMsgBeatUnitChanged = 8026,
  kCardMsgWriteState = 8028,        // P1 = a memory stream
  kCardMsgReadState = 8029,         // P1 = a memory stream
  kCardMsgMayClear = 8030,          // answer 0 refuses
  kCardMsgConfigApplied = 8031,
  kCardMsgSavePrompt = 8032,        // answer 0: unsaved changes
  kCardMsgSleep = 8033,
  kCardMsgSongPosition = 8036,
  kCardMsgShowEditor = 8037,
};

// Answer of RemoveInputLink and RemoveOutputLink when the link is not there.
constexpr Integer kCardErrNoSuchLink = 11000;
// Answer of AddInputLink and AddOutputLink when the link would close a
// cycle or names a port that does not exist.
constexpr Integer kCardErrLinkRefused = 11001;
