/*
 * Turns song events and track settings into sound: short MIDI messages for MIDI tracks, card
 * events for synth tracks, and mixer values or playback settings for mixer tracks. PlayEvent drops
 * what mute and solo silence, applies transposition and velocity, and picks the route by track
 * type. MIDI thru shares the message packing but takes its own offsets and leaves the sending to
 * its caller. The sequencer methods at the end send controllers and programs across the tracks,
 * and reset cards where a MIDI controller would silence a device.
 */
#include "sequencer/playback/eventoutput.h"

#include <algorithm>

#include "foundation/base/qnmath.h"
#include "rack/cardevents.h"
#include "rack/tonecell.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tracks.h"

namespace {

// The status goes in the lowest byte, the data bytes above it: 0x90, 60, 100 gives 0x643C90. Data
// is cut to 7 bits, not limited, so 128 would become 0; values that may run over must be clamped
// first.
Cardinal Short(Integer status, Integer d1, Integer d2) {
  return Cardinal(status & 0xFF) | (Cardinal(d1 & 0x7F) << 8) | (Cardinal(d2 & 0x7F) << 16);
}

Integer Clamp(Integer v, Integer lo, Integer hi) { return std::min(std::max(v, lo), hi); }

// Without an engine the message is dropped silently.
void Send(TSequencer* s, Integer port, Cardinal message) {
  if (TSequencerEngine* e = s->Engine()) e->SendShortMidi(port, message);
}

// The four controllers of an RPN (101/100) or NRPN (99/98) on channel ch.
Integer ParameterMessages(const TEventRecord& e, Integer ch, Cardinal out[4]) {
  Integer msb = e.Kind == ekRPN ? 101 : 99, lsb = e.Kind == ekRPN ? 100 : 98;
  Integer status = 0xB0 + ch - 1;
  // The parameter must be selected before its value is sent, because data entry acts on the
  // parameter selected last. Data1 = 300 goes out as 2 and 44, since 2 * 128 + 44 = 300.
  out[0] = Short(status, msb, (e.Data1 >> 7) & 0x7F);
  out[1] = Short(status, lsb, e.Data1 & 0x7F);
  out[2] = Short(status, 38, e.Data2 & 0x7F);
  out[3] = Short(status, 6, (e.Data2 >> 7) & 0x7F);
  return 4;
}

// Returns how many messages it wrote, 0 for kinds it does not send, such as aftertouch and text.
// Pitch and velocity count for notes only. The channel must already be 1..16: 17 would turn a
// note-on status, 0x90, into 0xA0.
Integer ChannelMessage(const TEventRecord& e, Integer ch, Integer pitch, Integer velocity, Cardinal out[4]) {
  switch (e.Kind) {
    case ekNoteOn: out[0] = Short(0x90 + ch - 1, pitch, velocity); return 1;
    case ekNoteOff: out[0] = Short(0x80 + ch - 1, pitch, 0); return 1;
    case ekController: out[0] = Short(0xB0 + ch - 1, e.Data1, e.Data2); return 1;
    // One data byte on the wire: the program; the bank rides as the
    // second byte, which a receiver ignores.
    case ekProgramChange: out[0] = Short(0xC0 + ch - 1, e.Data2, e.Data1); return 1;
    case ekPitchBend: {
      // Moves the signed bend to the 14-bit range of the wire: 0 becomes 8192, sent as low 0 and
      // high 64.
      Integer v = Clamp(e.Data2 + 8192, 0, 16383);
      out[0] = Short(0xE0 + ch - 1, v & 127, v >> 7);
      return 1;
    }
    case ekRPN:
    case ekNRPN: return ParameterMessages(e, ch, out);
    default: return 0;
  }
}

// Mute wins over solo. While any solo is on, a track needs its own.
bool Audible(const TSequencerTrack* t, const TSequencer* s) {
  if (t->Mute()) return false;
  return t->Solo() || !s->SoloOn();
}

// The low value is cut to 16 bits so that a negative pitch or controller value cannot spill into
// the high half. The high half carries the audio key for notes and the channel otherwise.
TToneCellEvent CardEvent(SmallInt kind, Integer number, Integer low, Integer high) {
  return TToneCellEvent{kind, SmallInt(number), Integer((Cardinal(high) << 16) | (Cardinal(low) & 0xFFFF))};
}

void PostToCard(TToneCell* card, SmallInt kind, Integer number, Integer low, Integer high) {
  card->PostEvent(CardEvent(kind, number, low, high));
}

}  // namespace

void PlayEvent(TSequencerTrack* track, const TEventRecord& e, TSequencer* s) {
  if (!track || !s || !Audible(track, s)) return;
  // Exempt drum tracks skip only the global transposition; the track's own still applies below.
  Integer transpose = (track->DrumTrack() && s->DrumsExempt()) ? 0 : s->GlobalTranspose();
  switch (track->TrackType()) {
    case ttSynth: {
      TToneCell* card = track->Card();
      if (!card) return;
      if (e.Kind == ekNoteOn || e.Kind == ekNoteOff) {
        // Cards accept pitches down to -24, while the MIDI branch below stops at 0.
        Integer pitch = Clamp(track->TransPose() + e.Data1 + transpose, -24, 127);
        // Scaling comes before the track's offset: velocity 100 with a factor of 0.5 and an offset
        // of 10 gives 60.
        Integer velocity = Clamp(RoundToInt(Single(e.Data2) * s->VelocityFactor()) + track->VelAdd(), 0, 127);
        // A note's data bytes are for cards that read text events; the
        // card base has no use for them, so every card gets the note.
        s->PostCardEvent(card, CardEvent(SmallInt(e.Kind), pitch, velocity, e.AudioKey));
      } else {
        s->PostCardEvent(card, CardEvent(SmallInt(e.Kind), e.Data1, e.Data2, e.Channel));
      }
      return;
    }
    case ttMixer:
      if (e.Kind == ekController) SendTrackCtrlToMixer(s, track, e);
      return;
    case ttMidi: {
      Integer ch = track->Channel();
      // Tested before the SysEx case too, so a track without a valid channel sends nothing at all.
      if (ch < 1 || ch > 16) return;
      if (e.Kind == ekSysEx) {
        const TSysXBank* b = s->SysXBanks()->FindBank(e.Data1);
        // The bank names its own port; the track's port plays no part.
        if (b && !b->Data.empty() && s->Engine())
          s->Engine()->SendLongMidiQuiet(b->Port, reinterpret_cast<const Byte*>(b->Data.data()),
                                        Integer(b->Data.size()));
        return;
      }
      Integer pitch = Clamp(track->TransPose() + e.Data1 + transpose, 0, 127);
      Integer velocity = Clamp(RoundToInt(Single(e.Data2) * s->VelocityFactor()) + track->VelAdd(), 0, 127);
      Cardinal m[4];
      Integer n = ChannelMessage(e, ch, pitch, velocity, m);
      for (Integer i = 0; i < n; ++i) Send(s, track->Port(), m[i]);
      return;
    }
  }
}

// The offsets t and v change notes only, clamped to 0..127; other kinds pass unchanged. The array
// needs room for four messages, since an RPN or NRPN fills it, and the result says how many are
// valid.
Integer BuildThruMessages(const TEventRecord& e, Integer ch, Integer t, Integer v, Cardinal out[4]) {
  if (ch < 1 || ch > 16) return 0;
  switch (e.Kind) {
    case ekNoteOn: out[0] = Short(0x90 + ch - 1, Clamp(e.Data1 + t, 0, 127), Clamp(e.Data2 + v, 0, 127)); return 1;
    case ekNoteOff: out[0] = Short(0x80 + ch - 1, Clamp(e.Data1 + t, 0, 127), 0); return 1;
    case ekController:
    case ekProgramChange:
    case ekPitchBend:
    case ekRPN:
    case ekNRPN: return ChannelMessage(e, ch, e.Data1, e.Data2, out);
    default: return 0;
  }
}

// The value comes before the controller number in the arguments, the other way round from the
// message. A mixer track ignores the call.
void SendTrackController(TSequencerTrack* t, Integer value, Integer controller) {
  if (!t) return;
  TSequencer* s = t->Owner() ? t->Owner()->Sequencer() : nullptr;
  if (t->TrackType() == ttMidi) {
    if (s && t->Channel() >= 1 && t->Channel() <= 16) Send(s, t->Port(), Short(0xB0 + t->Channel() - 1, controller, value));
  } else if (t->TrackType() == ttSynth) {
    if (TToneCell* card = t->Card()) PostToCard(card, kCardEventControlChange, controller, value, t->Channel());
  }
}

void SendProgramChange(TSequencer* s, Integer port, Integer patch, Integer bank, Integer channel) {
  if (!s || channel < 1 || channel > 16) return;
  Send(s, port, Short(0xC0 + channel - 1, patch, bank));
}

void SendVolumePan(TSequencer* s) {
  for (Integer i = 0; i < s->Tracks()->Count(); ++i) {
    TSequencerTrack* t = s->Tracks()->GetTrack(i);
    if (t->TrackType() != ttMidi) continue;
    SendTrackController(t, t->Volume(), 7);
    SendTrackController(t, t->Pan(), 10);
  }
}

bool SendTrackCtrlToMixer(TSequencer* s, TSequencerTrack* t, const TEventRecord& e) {
  // Every part must fit its byte of the packed value; anything else is
  // dropped (this runs on the timer thread, where nothing may be raised).
  if (t->Bank() < 0 || t->Bank() > 255 || t->Patch() < 0 || t->Patch() > 255 || e.Data1 < 0 || e.Data1 > 255 ||
      e.Data2 < 0 || e.Data2 > 255)
    return false;
  if (t->Bank() != 0) {
    // From the lowest byte up: mixer, line, controller, value. Bank 1, patch 2, controller 7 and
    // value 100 pack to 0x64070201.
    if (TSequencerEngine* engine = s->Engine())
      engine->SetMixerControlValue(Cardinal(t->Bank()) | (Cardinal(t->Patch()) << 8) | (Cardinal(e.Data1) << 16) |
                                   (Cardinal(e.Data2) << 24));
    return true;
  }
  Single x = Single(e.Data2) * 100.0f / 127.0f;
  switch (e.Data1) {
    // Spreads 0..127 over -36..36 semitones: 0 gives -36, 64 gives 0 and 127 gives 36. It returns
    // at once so that the change event does not fire a second time below.
    case 0: s->SetGlobalTranspose(RoundToInt(x * 0.72f) - 36); return true;  // fires the event itself
    case 1: s->SetDrumsExempt(e.Data2 >= 64 ? 1 : 0); break;
    case 11: s->SetVelocityScale(RoundToInt(x)); break;
    default: break;
  }
  if (s->OnGlobalTransposeChange) s->OnGlobalTransposeChange(s);
  return true;
}

// ---- The sequencer's controller sends -----------------------------------------------

void TSequencer::SendControllerToTrack(TSequencerTrack* t, Integer controller) {
  if (!t) return;
  if (t->TrackType() == ttMidi) {
    SendTrackController(t, 0, controller);
  } else if (t->TrackType() == ttSynth && (controller == 120 || controller == 123)) {
    // For a card both silencing controllers mean a full reset; other controllers do nothing here.
    if (TToneCell* card = t->Card()) card->Reset();
  }
}

void TSequencer::SendControllerToAll(Integer controller) {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    // Synth tracks are left out because their cards are reset together below, not once per track.
    if (t->TrackType() == ttMidi) SendControllerToTrack(t, controller);
  }
  if ((controller == 120 || controller == 123) && FSynthMaster) {
    // A loop's jump back resets the cards where the jump sounds, after the
    // events handed before it.
    if (FLoopWrapping && FTimedCards.load() && FSynthMaster->PostTimedReset(FPlayClockMs.load())) return;
    // Also reached during a loop jump when the timed reset is not accepted, so the cards are reset
    // in either case.
    FSynthMaster->ResetAllCards();
  }
}

void TSequencer::AllNotesOff() {
  // First the notes are released, then 120 cuts what still sounds.
  SendControllerToAll(123);
  SendControllerToAll(120);
}

void TSequencer::SendProgramChanges() {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    if (t->TrackType() != ttMidi) continue;
    // Muted tracks get their program too, so they are ready when unmuted.
    SendProgramChange(this, t->Port(), t->Patch(), t->Bank(), t->Channel());
  }
}

void TSequencer::ResetTracksOutput() {
  FTracks->ResolveCards();
  SendControllerToAll(120);
  // Reaches MIDI tracks only, since cards react just to 120 and 123.
  SendControllerToAll(121);
}
