// The name lists of the tracks and the texts the track grid and the event
// table show for them.
#include <string>
#include <vector>

#include "engine/engineclient.h"
#include "foundation/app/instrfile.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsysutils.h"
#include "rack/tonecell.h"
#include "sequencer/names/cardnames.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tracks.h"

// A file set on the sequencer itself wins over the application's. The result is null when neither
// exists, so it has to be tested before use, as the track methods below do.
TInstrFile* TSequencer::InstrumentFile() const {
  if (FInstruments) return FInstruments;
  return VornaApp ? VornaApp->InstrumentDefinitions.get() : nullptr;
}

// The same fallback as InstrumentFile, with the same possible null.
TPortMapFile* TSequencer::PortMapFile() const {
  if (FPortMap) return FPortMap;
  return VornaApp ? VornaApp->PortMap.get() : nullptr;
}

namespace {

const char* const kNotApplicable = "N/A";
const char* const kNoCard = "No Tonecell";
const char* const kNoValue = "---";
const char* const kEventMixer = "Event Mixer";

// The name a list of key=value lines gives a number; empty when none.
std::string NameOf(const std::vector<std::string>& list, Integer number) {
  // The equals sign belongs to the search key, so that number 1 looks for "1=" and does not stop
  // at "10=" or "127=".
  const std::string key = std::to_string(number) + "=";
  // The first line with the number wins. A line such as "7=" gives an empty name, which callers
  // cannot tell from a missing line.
  for (const std::string& l : list)
    if (l.compare(0, key.size(), key) == 0) return l.substr(key.size());
  return std::string();
}

// Lines of the numbers 0..count-1, then every key=value line of the list
// written over the line of its number.
void NumberLinesWithNames(Integer count, const std::vector<std::string>& names, std::vector<std::string>& lines) {
  // Line n must hold number n, because the names are then written over the lines by index.
  lines.clear();
  for (Integer i = 0; i < count; ++i) lines.push_back(std::to_string(i));
  for (const std::string& l : names) {
    size_t eq = l.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    char* end = nullptr;
    long n = std::strtol(l.c_str(), &end, 10);
    // The number has to fill all the text before the equals sign: "7=Volume" stops at index 1,
    // where the sign is, while "7x=Volume" stops short of it and is skipped. The range test keeps
    // the index below inside the list.
    if (end != l.c_str() + eq || n < 0 || n >= count) continue;
    // The whole "number=name" text replaces the bare number. When a number occurs twice, the later
    // line stays.
    lines[size_t(n)] = l;
  }
}

// Gives null as soon as the sequencer or its engine is absent, so the text methods can ask for it
// at any time.
TSoundEngineClient* ClientOf(TSequencer* s) { return s && s->Engine() ? s->Engine()->EngineClient() : nullptr; }

// A cast across to a second base class: it gives null for a card that does not derive from the
// name source, and also for a null card, so callers need a single test.
const TCardNameSource* NamesOf(const TToneCell* card) { return dynamic_cast<const TCardNameSource*>(card); }

// The synth master is used without a test; the caller makes sure there is one.
std::string CaptionOf(TCustomSynthMaster* synth, Integer id) {
  std::string text;
  synth->GetCardCaption(id, text);
  return text;
}

bool IsTextKind(Integer kind) { return kind >= ekText && kind <= 15; }

}  // namespace

// Rebuilds all the name data from the track's present type, port, channel, bank, patch and card.
// It clears first, so an early return leaves lists empty rather than keeping those of the previous
// setting. The same lists serve different purposes by track type, and DescribeEvent and
// FillValueNames read them without asking which.
void TSequencerTrack::LoadInstrumentNames() {
  FInfoData.Clear();
  TSequencer* s = Seq();
  switch (FTrackType) {
    case ttMidi: {
      TInstrFile* ins = s ? s->InstrumentFile() : nullptr;
      TPortMapFile* map = s ? s->PortMapFile() : nullptr;
      // A port outside 1..16 borrows the instrument of port 1 for the lookup only; the track's own
      // port is not changed.
      Integer port = (FPort < 1 || FPort > 16) ? 1 : FPort;
      std::string instrument = map ? map->Instrument(port, FChannel) : std::string();
      FInfoData.InstrumentName = instrument;
      if (!ins) {
        // Without definitions the patch set stays empty, which makes GetPatchText show plain
        // numbers.
        FInfoData.BankText = std::to_string(FBank) + "-";
        return;
      }
      // The patch list is sought in three steps: the one for this bank number, then the one under
      // "*", then the General MIDI list. The set name is therefore never empty past this point.
      std::string patchSet = ins->GetPatchBankName(instrument, std::to_string(FBank));
      if (patchSet.empty()) patchSet = ins->GetPatchBankName(instrument, "*");
      if (patchSet.empty()) patchSet = kGeneralMidi;
      // The note names depend on the patch as well as the bank, so a drum patch can have a list of
      // its own. An empty or diatonic answer becomes the General MIDI list.
      std::string noteSet =
          ins->GetKeyNamesName(instrument, std::to_string(FBank), std::to_string(FPatch), true);
      if (noteSet.empty() || noteSet == kDiatonic) noteSet = kGeneralMidi;
      FInfoData.BankText = std::to_string(FBank) + "-" + patchSet;
      FInfoData.PatchNameSet = patchSet;
      FInfoData.NoteNameSet = noteSet;

      std::vector<std::string> notes;
      ins->GetNamedList(kInsNoteNames, noteSet, notes);
      // Each note from -24 to 127 gets a line, 152 in all, even when its name is empty. The low
      // end matches the lowest pitch PlayEvent hands to a card. If the set has no names, the list
      // stays empty.
      if (!notes.empty())
        for (Integer n = -24; n <= 127; ++n) FInfoData.NoteNames.push_back(std::to_string(n) + "=" + NameOf(notes, n));
      ins->GetNamedList(kInsPatchNames, patchSet, FInfoData.PatchNames);
      ins->GetBankPatchNames(patchSet, FInfoData.BankPatchNames);
      // An instrument that names no list of a kind uses the built-in one.
      auto listOf = [&](const char* key) {
        std::string v = ins->ReadInstrumentValue(instrument, key);
        return v.empty() ? std::string(kGeneralMidi) : v;
      };
      ins->GetNamedList(kInsControllerNames, listOf("Control"), FInfoData.ControllerNames);
      ins->GetNamedList(kInsRPNNames, listOf("RPN"), FInfoData.RPNNames);
      ins->GetNamedList(kInsNRPNNames, listOf("NRPN"), FInfoData.NRPNNames);
      return;
    }
    case ttSynth: {
      const TCardNameSource* card = NamesOf(Card());
      if (!card) return;
      std::string name;
      for (Integer c = 0; c < 128; ++c)
        if (card->MappedControllerName(c, name)) FInfoData.ControllerNames.push_back(std::to_string(c) + "=" + name);
      // A card's extended controllers are kept as RPN names, so an RPN event with Data1 = 300 on a
      // synth track shows the name of extended controller 300.
      for (Integer c = 0; c < kCardExtendedControllers; ++c)
        if (card->MappedExtendedControllerName(c, name)) FInfoData.RPNNames.push_back(std::to_string(c) + "=" + name);
      // NRPN numbers stand for the card's inputs in the same way: number 2 is the level of input
      // 2.
      for (Integer i = 0; i < card->InputCount(); ++i)
        FInfoData.NRPNNames.push_back(std::to_string(i) + "=Input Level For " + card->InputName(i));
      return;
    }
    case ttMixer: {
      if (FBank == 0) {
        // These numbers are the cases SendTrackCtrlToMixer acts on for bank 0; the two places have
        // to change together.
        FInfoData.ControllerNames = {"11=Vel%", "0=Transpose Events", "1=Exclude Drums From Transpose"};
        return;
      }
      TSequencerEngine* e = s ? s->Engine() : nullptr;
      // Bank 0 is taken by the event mixer, so bank 1 is the engine's mixer 0 and the highest
      // usable bank equals MixerCount().
      if (!e || FBank > e->MixerCount()) return;
      for (Integer l = 0; l < e->MixerLineCount(FBank - 1); ++l) {
        std::string name = e->MixerLineName(FBank - 1, l);
        // Lines without a name are left out, but the others keep their own line number, so the
        // list may have gaps.
        if (!name.empty()) FInfoData.ControllerNames.push_back(std::to_string(l) + "=" + name);
      }
      return;
    }
  }
}

// Depends on the patch set that LoadInstrumentNames stored. A patch without a name, or a track
// that is not a MIDI track, gives the bare number.
std::string TSequencerTrack::GetPatchText(Integer patch) const {
  TSequencer* s = Seq();
  TInstrFile* ins = s ? s->InstrumentFile() : nullptr;
  if (FTrackType == ttMidi && ins && !FInfoData.PatchNameSet.empty()) {
    std::string text = ins->GetPatchName(FInfoData.PatchNameSet, std::to_string(patch));
    if (!text.empty()) return text;
  }
  return std::to_string(patch);
}

std::string TSequencerTrack::ColumnText(TTrackColumn column) const {
  TSequencer* s = Seq();
  TSoundEngineClient* client = ClientOf(s);
  TCustomSynthMaster* synth = s ? s->SynthMaster() : nullptr;
  TSequencerEngine* engine = s ? s->Engine() : nullptr;
  switch (column) {
    case tcType:
      return TrackTypeName(FTrackType);
    case tcPort:
      if (FTrackType == ttMidi) return MidiOutPortName(client, FPort);
      // On a synth track the port is the id by which the synth master knows the card, so port 3
      // reads "3-" followed by that card's caption.
      if (FTrackType == ttSynth)
        return Card() ? std::to_string(FPort) + "-" + (synth ? CaptionOf(synth, FPort) : std::string()) : kNoCard;
      return kNoValue;
    case tcInPort:
      if (FTrackType == ttMidi) return MidiInPortName(client, FInPort);
      if (FTrackType == ttSynth) {
        if (!Card()) return kNoCard;
        // The same input port number counts in the audio inputs for an audio track and in the MIDI
        // inputs for other synth tracks.
        return IsAudioTrack() ? AudioInPortName(client, FInPort) : MidiInPortName(client, FInPort);
      }
      return kNoValue;
    case tcInChannel:
      return FTrackType == ttMixer ? kNoValue : std::to_string(FInChannel);
    case tcPan:
      return FTrackType == ttMixer ? kNoValue : std::to_string(FPan);
    case tcVelAdd:
      return FTrackType == ttMixer ? kNoValue : std::to_string(FVelAdd);
    case tcBank:
      if (FTrackType == ttMidi) return std::to_string(FBank) + "-" + FInfoData.InstrumentName;
      if (FTrackType == ttSynth) return kNotApplicable;
      // Only mixer tracks get this far. Bank 0 is the event mixer; higher banks are shifted down
      // by one to reach the engine's mixers.
      if (FBank == 0) return kEventMixer;
      return engine ? engine->MixerName(FBank - 1) : std::string();
    case tcPatch:
      if (FTrackType == ttMidi) return GetPatchText(FPatch);
      if (FTrackType == ttSynth) return kNotApplicable;
      if (FBank == 0) return kEventMixer;
      // The patch of a mixer track is the line within the mixer and is passed on without a shift,
      // unlike the bank.
      return engine ? engine->MixerLineName(FBank - 1, FPatch) : std::string();
  }
  return std::string();
}

// A synth track without a card gets an empty list, whereas a mixer track gets the single "---"
// line.
void TSequencerTrack::FillInputPorts(std::vector<std::string>& ports) const {
  ports.clear();
  TSoundEngineClient* client = ClientOf(Seq());
  if (FTrackType == ttMixer) {
    ports.push_back(kNoValue);
  } else if (FTrackType == ttMidi || Card()) {
    if (IsAudioTrack())
      FillAudioInPortNames(client, ports);
    else
      FillMidiInPortNames(client, ports);
  }
}

void TSequencerTrack::FillOutputPorts(std::vector<std::string>& ports) const {
  ports.clear();
  TSequencer* s = Seq();
  if (FTrackType == ttMidi) {
    FillMidiOutPortNames(ClientOf(s), ports);
  } else if (FTrackType == ttSynth) {
    if (s && s->SynthMaster()) s->SynthMaster()->FillCardNames(ports);
  } else {
    ports.push_back(kNoValue);
  }
}

TEventTexts TSequencerTrack::DescribeEvent(const TEventRecord& e) const {
  TEventTexts t;
  t[0] = EventKindLongName(e.Kind);
  switch (e.Kind) {
    case ekNoteOn:
    case ekNoteOff: {
      ShortString generic;
      NoteNumberToName(e.Data1, generic);
      // The track's own name for the note comes first, then the generic note name in parentheses.
      t[1] = GetNoteName(e.Data1) + " (" + generic + ")";
      t[2] = std::to_string(e.Data2);
      t[3] = std::to_string(e.Duration);
      break;
    }
    case ekController:
    case ekKeyAftertouch: {
      t[1] = std::to_string(e.Data1);
      t[2] = NameOf(FInfoData.ControllerNames, e.Data1);
      std::string text;
      const TCardNameSource* card = FTrackType == ttSynth ? NamesOf(Card()) : nullptr;
      // Only a synth track's card can replace the number with its own text, and only when it
      // returns true.
      t[3] = card && card->ControllerValueText(e.Data1, e.Data2, text) ? text : std::to_string(e.Data2);
      break;
    }
    case ekRPN:
    case ekNRPN:
      t[1] = std::to_string(e.Data1);
      t[2] = NameOf(e.Kind == ekRPN ? FInfoData.RPNNames : FInfoData.NRPNNames, e.Data1);
      t[3] = std::to_string(e.Data2);
      break;
    case ekProgramChange:
      // The program is in Data2 and the bank in Data1, the reverse of what the field order
      // suggests; ChannelMessage reads them the same way.
      t[1] = GetPatchText(e.Data2);
      t[2] = std::to_string(e.Data1);
      break;
    case ekChannelAftertouch:
    case ekPitchBend:
      // Aftertouch has its value in Data1, pitch bend in Data2 as a signed distance from the
      // centre, so both fields are shown.
      t[1] = std::to_string(e.Data1);
      t[2] = std::to_string(e.Data2);
      break;
    case ekSysEx:
      // The event holds only a bank number; the bytes to send are in the sequencer's SysEx banks.
      t[1] = "Bank " + std::to_string(e.Data1);
      break;
    default:
      if (IsTextKind(e.Kind)) t[1] = CharArrayToString(e.Data);
      break;
  }
  return t;
}

void TSequencerTrack::FillValueNames(Integer kind, std::vector<std::string>& lines) const {
  lines.clear();
  switch (kind) {
    case ekController:
    case ekKeyAftertouch:
      NumberLinesWithNames(128, FInfoData.ControllerNames, lines);
      break;
    case ekChannelAftertouch:
      lines.push_back("Channel Aftertouch");
      break;
    case ekPitchBend:
      lines.push_back("Pitchbend");
      break;
    case ekRPN:
      // Parameter numbers have 14 bits, 128 * 128 = 16384, and are sent as two 7-bit halves.
      NumberLinesWithNames(16384, FInfoData.RPNNames, lines);
      break;
    case ekNRPN:
      NumberLinesWithNames(16384, FInfoData.NRPNNames, lines);
      break;
    case ekProgramChange:
      NumberLinesWithNames(128, FInfoData.PatchNames, lines);
      break;
    default:
      break;
  }
}
