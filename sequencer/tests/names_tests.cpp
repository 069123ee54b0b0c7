// Name lists, grid column texts and event descriptions of tracks, and the
// song's engine adapter, against a small definition file and port tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/devices/mmerrors.h"
#include "engine/engineclient.h"
#include "foundation/app/instrfile.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnmusic.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/names/cardnames.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// Checks the texts a track shows and what the song's engine adapter sends. The fixture writes this
// definition text to a file, loads it, maps port 2 channel 3 to the instrument Alpha and hands
// both sources to the sequencer; the tests then make tracks and compare their info data, column
// texts and event descriptions. Synth tracks take their names from fake cards, mixer tracks from
// fake mixer lines. The last tests need no definitions: they hook capturing functions into the
// engine and check the bytes, the chosen device and the error text.
const char* const kDefinition =
    "\r\n; ---\r\n.Patch Names\r\n\r\n[Synth A]\r\n0=Warm Pad\r\n1=Bright Lead\r\n\r\n"
    "[Synth B]\r\n0=Bass\r\n\r\n"
    "\r\n; ---\r\n.Note Names\r\n\r\n[Kit X]\r\n36=Kick\r\n38=Snare\r\n\r\n"
    "\r\n; ---\r\n.Controller Names\r\n\r\n[Ctl A]\r\n74=74-Cutoff\r\n\r\n"
    "\r\n; ---\r\n.RPN Names\r\n"
    "\r\n; ---\r\n.NRPN Names\r\n\r\n[Nrpn A]\r\n3=3-Attack\r\n\r\n"
    "\r\n; ---\r\n.Instrument Definitions\r\n\r\n"
    "[Alpha]\r\nControl=Ctl A\r\nNRPN=Nrpn A\r\nPatch[1]=Synth B\r\nPatch[*]=Synth A\r\nKey[1,*]=Kit X\r\n\r\n\r\n";

// Writes a length-prefixed string: the first byte of Name holds the length and the characters
// follow from index 1, so "Out A" becomes 5 and then five letters. Clearing the entry first leaves
// zeros behind the text. The name has to fit the array together with its length byte, since no
// length is checked here.
void SetName(TSoundEnginePortEntry& e, const std::string& name) {
  std::memset(&e, 0, sizeof e);
  e.Name[0] = Byte(name.size());
  std::memcpy(e.Name + 1, name.data(), name.size());
}

// Two MIDI outputs, one MIDI input, one audio input.
struct PortTables {
  TSoundEnginePortEntry out[2], in[1], audioIn[1];
  TSoundEnginePortTable midiOut{}, midiIn{}, audioInTable{}, audioOut{};
  TSoundEnginePortTables tables{};
  // The client points at tables, tables at the four port tables, and those at the entry arrays,
  // all inside this object. A copy would still point into the original, so the object is used in
  // place and has to outlive the engine built on it.
  TSoundEngineClient client;
  PortTables() {
    SetName(out[0], "Out A");
    SetName(out[1], "Out B");
    SetName(in[0], "Keys In");
    SetName(audioIn[0], "Line In");
    midiOut.Count = 2, midiOut.Entries = out;
    midiIn.Count = 1, midiIn.Entries = in;
    audioInTable.Count = 1, audioInTable.Entries = audioIn;
    // The pointers go in the order audio in, audio out, MIDI in, MIDI out. They share one type, so
    // a swapped pair would still compile and show up as wrong port names.
    tables = {&audioInTable, &audioOut, &midiIn, &midiOut};
    client.PortTables = &tables;
  }
};

struct MixerEngine : TSongEngine {
  using TSongEngine::TSongEngine;
  Integer MixerCount() const override { return 1; }
  Integer MixerLineCount(Integer) const override { return 3; }
  std::string MixerName(Integer) const override { return "Sound Card"; }
  std::string MixerLineName(Integer, Integer line) const override { return line == 1 ? "" : "Line " + std::to_string(line); }
};

// A card that also answers name queries. It knows controllers 7 and 74 and the extended controller
// 300 and returns false for other numbers, so a list built from it shows which numbers were
// answered.
struct NamedCard : EventCard, TCardNameSource {
  bool MappedControllerName(Integer c, std::string& name) const override {
    if (c != 7 && c != 74) return false;
    name = c == 7 ? "Volume" : "Cutoff";
    return true;
  }
  bool MappedExtendedControllerName(Integer i, std::string& name) const override {
    if (i != 300) return false;
    name = "Drive";
    return true;
  }
  Integer InputCount() const override { return 2; }
  std::string InputName(Integer i) const override { return i == 0 ? "Left" : "Right"; }
  bool ControllerValueText(Integer c, Integer v, std::string& text) const override {
    if (c != 74) return false;
    text = std::to_string(v * 100) + " Hz";
    return true;
  }
};

// The caption is given for a port whether or not a card sits there: port 9 would read "Piano
// Card". The "No Tonecell" text expected below for an empty port therefore cannot come from here.
struct Rack : FakeRack {
  void FillCardNames(std::vector<std::string>& names) override { names = {"1-Piano Card", "2-Tape"}; }
  void GetCardCaption(Integer port, std::string& text) override { text = port == 2 ? "Tape" : "Piano Card"; }
};

// Builds the expected text of a note without a name of its own through the library's function, so
// the tests do not depend on how octaves are counted or spelled.
std::string Generic(Integer note) {
  ShortString s;
  NoteNumberToName(note, s);
  return s;
}

class TrackNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the next line loads it. Binary mode keeps the "\r\n" pairs as written.
    std::ofstream(home.Config("envInstr.Ins"), std::ios::binary) << kDefinition;
    ASSERT_TRUE(ins.LoadFromFile(home.Config("envInstr.Ins"))) << ins.LastError();
    map.SetFileName(home.Config("envPortMap.env"));
    map.SetInstrument(2, 3, "Alpha");
    // An entry with an empty name is not the same as no entry: a track on port 4 channel 1 reports
    // an empty instrument name, while an unmapped channel reports "General Midi".
    map.SetInstrument(4, 1, "");
    seq.SetInstrumentSources(&ins, &map);
    seq.SetEngine(&engine);
    seq.SetSynthMaster(&rack);
  }
  // Numbers the new track one past the current count, so tracks made in a row get different
  // numbers. The names are loaded after the port, channel, bank and patch are set, because these
  // select the instrument and its lists.
  TSequencerTrack* Midi(Integer port, Integer channel, Integer bank, Integer patch) {
    TSequencerTrack* t = seq.Tracks()->AddTrack(seq.Tracks()->Count() + 1);
    t->SetPort(SmallInt(port));
    t->SetChannel(SmallInt(channel));
    t->SetBank(SmallInt(bank));
    t->SetPatch(SmallInt(patch));
    t->LoadInstrumentNames();
    return t;
  }

  TempHome home;
  TInstrFile ins;
  TPortMapFile map;
  PortTables ports;
  // Takes the address of ports.client, so ports has to be declared above it.
  MixerEngine engine{&ports.client};
  Rack rack;
  // Declared last and so destroyed first, while the engine, the rack and the name sources it was
  // given still exist.
  TSequencer seq;
};

TEST_F(TrackNames, MidiTrackTakesTheListsOfItsMappedInstrument) {
  TSequencerTrack* t = Midi(2, 3, 1, 0);
  const TTrackInfoData& d = t->InfoData();
  EXPECT_EQ(d.InstrumentName, "Alpha");
  // Alpha has both Patch[1] and Patch[*]; for bank 1 the exact entry wins over the wildcard, which
  // gives Synth B.
  EXPECT_EQ(d.BankText, "1-Synth B");
  EXPECT_EQ(d.PatchNameSet, "Synth B");
  EXPECT_EQ(d.NoteNameSet, "Kit X");
  // The list starts at note -24 and runs to 127: 24 + 128 = 152 lines. A note's index is its
  // number plus 24, so note 36 sits at 60.
  ASSERT_EQ(d.NoteNames.size(), 152u);
  EXPECT_EQ(d.NoteNames.front(), "-24=");
  EXPECT_EQ(d.NoteNames[36 + 24], "36=Kick");
  EXPECT_EQ(t->GetNoteName(36), "Kick");
  // Kit X names just 36 and 38, so note 37 falls back to its generic name.
  EXPECT_EQ(t->GetNoteName(37), Generic(37));
  EXPECT_EQ(d.ControllerNames, std::vector<std::string>{"74=74-Cutoff"});
  EXPECT_EQ(d.NRPNNames, std::vector<std::string>{"3=3-Attack"});
  // Alpha names no RPN list: the built-in one stands in.
  EXPECT_EQ(d.RPNNames.size(), 3u);
  // The bank's patch list joins number and name with a dash, where the definition file has
  // "0=Bass".
  EXPECT_EQ(d.BankPatchNames, std::vector<std::string>{"0-Bass"});

  // Bank 0 uses the all-banks list; no Key line fits, so the generic names.
  t->SetBank(0);
  EXPECT_EQ(t->InfoData().BankText, "0-Synth A");
  EXPECT_EQ(t->InfoData().NoteNameSet, "General Midi");
  // The set still has a name here although its list is empty; GetNoteName then works out the
  // generic name from the number.
  EXPECT_TRUE(t->InfoData().NoteNames.empty());
  EXPECT_EQ(t->GetNoteName(36), Generic(36));

  // Another channel of the port maps to the built-in instrument.
  t->SetChannel(4);
  EXPECT_EQ(t->InfoData().InstrumentName, "General Midi");
  EXPECT_EQ(t->InfoData().ControllerNames.size(), 14u);
  EXPECT_EQ(t->InfoData().PatchNameSet, "General Midi");

  // An empty map entry falls back to the built-in lists too; a port
  // outside 1..16 reads port 1.
  TSequencerTrack* u = Midi(4, 1, 0, 0);
  // The mapped name stays empty as stored; just the lists are replaced, with 128 patches and 14
  // controllers.
  EXPECT_EQ(u->InfoData().InstrumentName, "");
  EXPECT_EQ(u->InfoData().PatchNames.size(), 128u);
  EXPECT_EQ(u->InfoData().ControllerNames.size(), 14u);
}

// A patch text is the number, a dash and the name, or the bare number when the list has no such
// patch. The same patch 5 gives "5-Chorused Piano" with the sources set and "5" on the sequencer
// that was given none.
TEST_F(TrackNames, PatchTexts) {
  TSequencerTrack* gm = Midi(1, 1, 0, 5);
  TSequencerTrack* alpha = Midi(2, 3, 0, 0);
  TSequencer bare;  // no definitions at all
  TSequencerTrack* plain = bare.Tracks()->AddTrack(1);
  plain->LoadInstrumentNames();
  struct Case {
    TSequencerTrack* track;
    Integer patch;
    const char* text;
  } cases[] = {
      {gm, 5, "5-Chorused Piano"}, {gm, 127, "127-Gunshot"}, {alpha, 1, "1-Bright Lead"},
      {alpha, 7, "7"},             {plain, 5, "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.track->GetPatchText(c.patch), c.text) << c.patch;
}

TEST_F(TrackNames, EventDescriptionsForEachKind) {
  // Bank 1 selects Synth B and Kit X, which is why patch 0 reads Bass and note 36 reads Kick in
  // the table below.
  TSequencerTrack* t = Midi(2, 3, 1, 0);
  auto ev = [](Byte kind, Integer d1, Integer d2, Integer dur = 0) {
    TEventRecord e;
    e.Kind = kind, e.Data1 = d1, e.Data2 = d2, e.Duration = dur;
    return e;
  };
  TEventRecord text = ev(ekLyric, 0, 0);
  // A lyric carries its text in Data, not in Data1 or Data2, and the description shows it in the
  // second column.
  text.Data = {'l', 'a', ' ', 'l', 'a'};
  // The four texts are the kind and up to three values. A program change keeps its patch in Data2,
  // so Data1 1 and Data2 0 give "0-Bass" and then "1". A note shows its own name with the generic
  // one in brackets; without an own name the generic one appears twice.
  struct Case {
    TEventRecord e;
    TEventTexts texts;
  } cases[] = {
      {ev(ekNoteOn, 36, 100, 240), {"Note On", "Kick (" + Generic(36) + ")", "100", "240"}},
      {ev(ekNoteOff, 37, 0), {"Note Off", Generic(37) + " (" + Generic(37) + ")", "0", "0"}},
      {ev(ekController, 74, 64), {"Controller", "74", "74-Cutoff", "64"}},
      {ev(ekController, 5, 1), {"Controller", "5", "", "1"}},
      {ev(ekKeyAftertouch, 74, 9), {"Key Aftertouch", "74", "74-Cutoff", "9"}},
      {ev(ekRPN, 0, 2), {"RPN", "0", "0-Pitch Bend Sensitivity", "2"}},
      {ev(ekNRPN, 3, 50), {"NRPN", "3", "3-Attack", "50"}},
      {ev(ekProgramChange, 1, 0), {"Program Change", "0-Bass", "1", ""}},
      {ev(ekChannelAftertouch, 33, 0), {"Channel Aftertouch", "33", "0", ""}},
      {ev(ekPitchBend, 0, 64), {"Pitch Bend", "0", "64", ""}},
      {ev(ekSysEx, 7, 0), {"System Exclusive", "Bank 7", "", ""}},
      {text, {"Lyric", "la la", "", ""}},
  };
  // The cast makes a failure print the kind as a number; a Byte would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(t->DescribeEvent(c.e), c.texts) << Integer(c.e.Kind);
}

TEST_F(TrackNames, ValueNamesWrittenOverTheirNumbers) {
  TSequencerTrack* t = Midi(1, 1, 0, 0);
  // The same vector goes through the calls below and its size moves from 128 to 1, then to 16384
  // and back to 128, so a call has to replace the old content and not append to it.
  std::vector<std::string> lines;
  t->FillValueNames(ekController, lines);
  ASSERT_EQ(lines.size(), 128u);
  // The controller's name itself begins with its number, hence the doubled 7. Patch names do not,
  // so patch 5 below reads "5=Chorused Piano".
  EXPECT_EQ(lines[7], "7=7-Volume");
  EXPECT_EQ(lines[8], "8");
  t->FillValueNames(ekChannelAftertouch, lines);
  EXPECT_EQ(lines, std::vector<std::string>{"Channel Aftertouch"});
  t->FillValueNames(ekPitchBend, lines);
  EXPECT_EQ(lines, std::vector<std::string>{"Pitchbend"});
  t->FillValueNames(ekRPN, lines);
  // RPN numbers have 14 bits: 128 x 128 = 16384 lines, from 0 to 16383.
  ASSERT_EQ(lines.size(), 16384u);
  EXPECT_EQ(lines[1], "1=1-Fine Tuning");
  EXPECT_EQ(lines[16383], "16383");
  t->FillValueNames(ekProgramChange, lines);
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(lines[5], "5=Chorused Piano");
}

TEST_F(TrackNames, ColumnTextsAndPortListsByTrackType) {
  NamedCard card, tape;
  // This flag makes the track on card 2 an audio track: its input port then comes from the audio
  // input table, not from the MIDI one.
  tape.FIsAudioTrack = 1;
  rack.Put(1, card);
  rack.Put(2, tape);

  TSequencerTrack* midi = Midi(2, 3, 1, 0);
  midi->SetInPort(1);
  TSequencerTrack* synth = seq.Tracks()->AddTrack(10);
  synth->SetPort(1);
  synth->SetTrackType(ttSynth);
  TSequencerTrack* audio = seq.Tracks()->AddTrack(11);
  audio->SetPort(2);
  audio->SetTrackType(ttSynth);
  audio->SetInPort(1);
  TSequencerTrack* orphan = seq.Tracks()->AddTrack(12);
  orphan->SetPort(9);
  orphan->SetTrackType(ttSynth);
  TSequencerTrack* mixer0 = seq.Tracks()->AddTrack(13);
  mixer0->SetTrackType(ttMixer);
  TSequencerTrack* mixer1 = seq.Tracks()->AddTrack(14);
  mixer1->SetTrackType(ttMixer);
  mixer1->SetBank(1);
  mixer1->SetPatch(2);

  using Row = std::array<std::string, 8>;
  // Uses the column number as an array index, so the columns from tcType to tcPatch must lie
  // within 0 to 7.
  auto row = [](TSequencerTrack* t) {
    Row r;
    for (Integer c = tcType; c <= tcPatch; ++c) r[size_t(c)] = t->ColumnText(TTrackColumn(c));
    return r;
  };
  // Output port 2 folds onto the first of the two devices.
  EXPECT_EQ(row(midi), (Row{"Midi", "2: Out A", "1: Keys In", "0", "64", "0", "1-Alpha", "0-Bass"}));
  EXPECT_EQ(row(synth), (Row{"Synth", "1-Piano Card", "0: All", "0", "64", "0", "N/A", "N/A"}));
  EXPECT_EQ(row(audio)[2], "1: Line In");
  EXPECT_EQ(row(orphan), (Row{"Synth", "No Tonecell", "No Tonecell", "0", "64", "0", "N/A", "N/A"}));
  EXPECT_EQ(row(mixer0), (Row{"Mixer", "---", "---", "---", "---", "---", "Event Mixer", "Event Mixer"}));
  EXPECT_EQ(row(mixer1)[6], "Sound Card");
  EXPECT_EQ(row(mixer1)[7], "Line 2");

  std::vector<std::string> list;
  midi->FillOutputPorts(list);
  ASSERT_EQ(list.size(), 16u);
  // A port's device is its number modulo the device count: 1 mod 2 is the second entry, Out B, and
  // 2 mod 2 the first, Out A.
  EXPECT_EQ(list[0], "1: Out B");
  EXPECT_EQ(list[1], "2: Out A");
  midi->FillInputPorts(list);
  // Sixteen ports behind the entry "0: All", so the index equals the port number. With one input
  // device, every port folds onto Keys In.
  ASSERT_EQ(list.size(), 17u);
  EXPECT_EQ(list[0], "0: All");
  EXPECT_EQ(list[16], "16: Keys In");
  audio->FillInputPorts(list);
  ASSERT_EQ(list.size(), 65u);
  EXPECT_EQ(list[64], "64: Line In");
  synth->FillOutputPorts(list);
  EXPECT_EQ(list, (std::vector<std::string>{"1-Piano Card", "2-Tape"}));
  orphan->FillInputPorts(list);
  // The list still held the two cards from the earlier call, so a track without a card has to
  // clear it.
  EXPECT_TRUE(list.empty());
  mixer0->FillInputPorts(list);
  EXPECT_EQ(list, std::vector<std::string>{"---"});

  // Without devices the engine's own captions say so.
  TSequencer bare;
  TSequencerTrack* lone = bare.Tracks()->AddTrack(1);
  EXPECT_EQ(lone->ColumnText(tcPort), MidiOutPortName(nullptr, 1));
  // The check above would also pass with two empty texts; this one makes sure that the caption
  // says something.
  EXPECT_NE(lone->ColumnText(tcPort).find("No Ports Defined"), std::string::npos);
}

TEST_F(TrackNames, SynthAndMixerTracksNameWhatTheirTargetOffers) {
  NamedCard card;
  rack.Put(1, card);
  TSequencerTrack* synth = seq.Tracks()->AddTrack(1);
  synth->SetPort(1);
  synth->SetTrackType(ttSynth);
  const TTrackInfoData& d = synth->InfoData();
  // Just the numbers the card answers for are listed, each with its own number, so 7 and 74 stand
  // next to each other.
  EXPECT_EQ(d.ControllerNames, (std::vector<std::string>{"7=Volume", "74=Cutoff"}));
  EXPECT_EQ(d.RPNNames, std::vector<std::string>{"300=Drive"});
  // These come from the card's inputs, one entry for each input, numbered from 0.
  EXPECT_EQ(d.NRPNNames, (std::vector<std::string>{"0=Input Level For Left", "1=Input Level For Right"}));
  TEventRecord e;
  e.Kind = ekController, e.Data1 = 74, e.Data2 = 3;
  // The card turns value 3 into 3 x 100 = "300 Hz", which replaces the plain number in the last
  // column.
  EXPECT_EQ(synth->DescribeEvent(e), (TEventTexts{"Controller", "74", "Cutoff", "300 Hz"}));

  TSequencerTrack* mixer = seq.Tracks()->AddTrack(2);
  mixer->SetTrackType(ttMixer);
  EXPECT_EQ(mixer->InfoData().ControllerNames,
            (std::vector<std::string>{"11=Vel%", "0=Transpose Events", "1=Exclude Drums From Transpose"}));
  mixer->SetBank(1);
  EXPECT_EQ(mixer->InfoData().ControllerNames, (std::vector<std::string>{"0=Line 0", "2=Line 2"}));
}

// ---- Engine adapter --------------------------------------------------------

std::vector<TSoundEngineMidiRecord> gSent;
// The client takes a plain function, which cannot hold state, so the records go to a global vector
// that the test clears first. The record is copied because the pointer belongs to the caller.
Integer CaptureMidi(TSoundEngineMidiRecord* r) {
  gSent.push_back(*r);
  return 0;
}

TEST(SongEngine, ShortMidiGoesThroughTheClientsMidiEntry) {
  gSent.clear();
  PortTables ports;
  ports.client.MidiEntry = CaptureMidi;
  TSongEngine engine(&ports.client);
  TSequencer seq;
  seq.SetEngine(&engine);
  TSequencerTrack* t = seq.Tracks()->AddTrack(1);
  t->SetPort(5);
  t->SetChannel(2);
  ASSERT_TRUE(t->PlayNoteOn(60, 99, 0));
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind, 0);
  // Short MIDI passes the port on as it is, 5 with two devices; long MIDI below folds it to a
  // device first.
  EXPECT_EQ(gSent[0].Port, 5);
  // The status is in the low byte, then the note, then the velocity. Channel 2 becomes 1 in the
  // low half of the status: 0x90 + 1 = 0x91.
  EXPECT_EQ(gSent[0].Message, 0x91 | (60 << 8) | (99 << 16));
  // A client the engine never filled in sends nothing and does not crash.
  TSoundEngineClient empty;
  TSongEngine idle(&empty);
  idle.SendShortMidi(1, 0x90);
  EXPECT_EQ(gSent.size(), 1u);
}

TEST(SongEngine, LongMidiPicksTheDeviceAndReportsFailures) {
  Captured c;
  PortTables ports;
  TSongEngine engine(&ports.client);
  const std::vector<Byte> bytes = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

  // No bytes means nothing to send: the answer is false, but no error is shown.
  EXPECT_FALSE(engine.SendLongMidi(1, {}));
  EXPECT_TRUE(c.errors.empty());
  // A client without the engine's SysEx entry: a clear failure.
  EXPECT_FALSE(engine.SendLongMidi(1, bytes));
  ASSERT_EQ(c.errors.size(), 1u);
  EXPECT_EQ(c.errors[0], "MidiOutLongMsg: " + MMErrorText(8));

  std::vector<std::pair<Integer, size_t>> calls;
  Integer result = 0;
  // The sender holds calls and result by reference, so setting result to 11 further down changes
  // its answer without setting it again.
  engine.SetLongMidiSender([&](Integer device, const std::vector<Byte>& b) {
    calls.emplace_back(device, b.size());
    return result;
  });
  EXPECT_TRUE(engine.SendLongMidi(3, bytes));  // 3 mod 2 devices
  EXPECT_TRUE(engine.SendLongMidi(4, bytes));
  EXPECT_EQ(calls, (std::vector<std::pair<Integer, size_t>>{{1, 6}, {0, 6}}));
  result = 11;
  // The sender is still called when it refuses, which makes this the third entry in calls.
  EXPECT_FALSE(engine.SendLongMidi(1, bytes));
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[1], "MidiOutLongMsg: " + MMErrorText(11));

  // No output device: nothing is sent and nothing shown.
  ports.midiOut.Count = 0;
  EXPECT_FALSE(engine.SendLongMidi(1, bytes));
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(c.errors.size(), 2u);
}

std::vector<std::pair<Integer, std::vector<Byte>>> gLong;
Integer gLongAnswer = 0;
// Copies the bytes before it returns, as the data belongs to the caller, and answers with a code
// the test can change: 0 is success, another value a refusal.
Integer CaptureLongMidi(Integer port, const Byte* data, Integer size) {
  gLong.emplace_back(port, std::vector<Byte>(data, data + size));
  return gLongAnswer;
}

TEST(SongEngine, BanksGoThroughTheClientsSysExEntryUnlessATestSenderIsSet) {
  Captured c;
  gLong.clear();
  gLongAnswer = 0;
  PortTables ports;
  ports.client.LongMidiEntry = CaptureLongMidi;
  TSongEngine engine(&ports.client);
  TSequencer seq;
  seq.SetEngine(&engine);
  TSysXBank b;
  b.Number = 7;
  b.Port = 5;
  // The casts are needed because Data holds char: a constant such as 0xF0 does not fit a signed
  // char, and a braced list refuses the narrowing.
  b.Data = {char(0xF0), 0x41, 0x10, 0x42, 0x12, char(0xF7)};
  seq.SysXBanks()->AddBank(b);
  // The bank is found by its number, 7, not by its place in the list, and goes to the bank's own
  // port.
  EXPECT_TRUE(seq.SysXBanks()->SendBank(7));
  ASSERT_EQ(gLong.size(), 1u);
  EXPECT_EQ(gLong[0].first, 1);  // port 5 mod 2 devices
  EXPECT_EQ(gLong[0].second, (std::vector<Byte>{0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}));
  EXPECT_TRUE(c.errors.empty());
  // The engine's refusal shows with its code.
  gLongAnswer = 11;
  EXPECT_FALSE(seq.SysXBanks()->SendBank(7));
  ASSERT_EQ(c.errors.size(), 1u);
  EXPECT_EQ(c.errors[0], "MidiOutLongMsg: " + MMErrorText(11));
  // A test sender takes the engine's place; an empty one gives it back.
  int own = 0;
  engine.SetLongMidiSender([&](Integer, const std::vector<Byte>&) { return ++own, 0; });
  EXPECT_TRUE(seq.SysXBanks()->SendBank(7));
  EXPECT_EQ(own, 1);
  // Two calls reached the engine's entry so far, the accepted one and the refused one; the test
  // sender's call did not add a third.
  EXPECT_EQ(gLong.size(), 2u);
  engine.SetLongMidiSender(nullptr);
  gLongAnswer = 0;
  EXPECT_TRUE(seq.SysXBanks()->SendBank(7));
  EXPECT_EQ(gLong.size(), 3u);
}

}  // namespace
