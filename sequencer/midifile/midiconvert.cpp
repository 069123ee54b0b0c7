#include "sequencer/midifile/midiconvert.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
#include "engine/soundengine.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sampler/files/bankfiles.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sequencer/song/sequencer.h"

const char* const kInvalidInstrumentBankText = "Invalid instrument bank specified";
const char* const kInvalidPercussionBankText = "Invalid percussion bank specified";
const char* const kConvertNoSamplerCardText =
    "The MIDI file cannot be converted : this program has no Sampler1 card to play its tracks . "
    "The tracks stay MIDI tracks .";
const char* const kConvertNoTracksText =
    "The MIDI file cannot be converted : none of its tracks has events for a card to play .";
const char* const kConvertTracksWithoutCardText =
    "No Sampler1 card could be made for these tracks ; they stay MIDI tracks : ";

namespace {

constexpr Word kPercussionPresetBank = 128;
constexpr Word kGenInstrument = 41, kGenKeyRange = 43, kGenVelRange = 44, kGenSampleId = 53;

bool Fail(std::string* Error, const std::string& Text) {
  if (Error) *Error = Text;
  return false;
}

// ---- SoundFont presets as bank instruments ----------------------------------

// The instrument arrays of a SoundFont rebuilt so that instrument k plays
// preset k of a chosen list: each preset zone's instrument zones, with the
// instrument's global zone folded into every zone and the key and velocity
// ranges cut to the preset zone's. The bank import then takes instrument k into bank
// instrument k. A preset that gives no zone keeps its place with a silent
// instrument, so that every later index stays right.
struct TPresetImage {
  std::vector<TsfInstrument> Instruments;
  std::vector<TsfBag> Bags;
  std::vector<TsfGenerator> Generators;
  // The bank instrument each image instrument becomes.
  std::vector<Integer> Slots;
};

// The MIDI programs a song plays: its melodic tracks' programs, and the
// kits its percussion tracks pick (the first kit included, which every
// percussion card starts on).
struct TPlayedPrograms {
  std::bitset<128> Melodic, Kits;
};

struct TByteRange {
  Byte Lo = 0, Hi = 127;
  void Cut(Word Amount) {
    Lo = std::max<Byte>(Lo, Byte(Amount & 0xFF));
    Hi = std::min<Byte>(Hi, Byte(Amount >> 8));
  }
  bool Empty() const { return Lo > Hi; }
  bool Whole() const { return Lo == 0 && Hi == 127; }
  SmallInt Amount() const { return static_cast<SmallInt>(Lo | (Hi << 8)); }
};

bool FindGenerator(const std::vector<TsfGenerator>& Gens, const std::vector<TsfBag>& Bags, Integer Bag, Word Oper,
                   Word& Amount) {
  for (Cardinal G = Bags[size_t(Bag)].GenIndex; G < Bags[size_t(Bag) + 1].GenIndex; ++G)
    if (Gens[size_t(G)].Oper == Oper) {
      Amount = static_cast<Word>(Gens[size_t(G)].Amount);
      return true;
    }
  return false;
}

// A zone's generators by operator: a global zone's first, a local zone's
// over them.
using TGeneratorSet = std::map<Word, SmallInt>;

void TakeGenerators(const std::vector<TsfGenerator>& Gens, const std::vector<TsfBag>& Bags, Integer Bag,
                    TGeneratorSet& Into) {
  for (Cardinal G = Bags[size_t(Bag)].GenIndex; G < Bags[size_t(Bag) + 1].GenIndex; ++G) Into[Gens[G].Oper] = Gens[G].Amount;
}

// What an instrument zone has for a generator it does not set.
SmallInt GeneratorDefault(Word Oper) {
  switch (Oper) {
    case 8: return 13500;  // cents: the filter open
    case 21: case 23: case 25: case 26: case 27: case 28: case 30:
    case 33: case 34: case 35: case 36: case 38: return -12000;  // timecents: no time
    case 56: return 100;  // scale tuning, cents a key
    default: return 0;
  }
}

// Generators a preset zone may not set (sample offsets, modes, key and
// velocity overrides, and the records' own links), and those it narrows
// rather than adds to.
bool PresetMayAdd(Word Oper) {
  switch (Oper) {
    case 0: case 1: case 2: case 3: case 4: case 12: case 45: case 46: case 47: case 50: case 54: case 57: case 58:
    case kGenInstrument: case kGenKeyRange: case kGenVelRange: case kGenSampleId:
      return false;
    default:
      return Oper < 61;
  }
}

void AddPresetZones(const TSoundFontFile& F, Integer Preset, TPresetImage& Image) {
  const auto& PGens = F.PresetGenerators;
  const auto& IGens = F.InstrumentGenerators;
  const Integer PFirst = F.Presets[size_t(Preset)].BagIndex, PEnd = F.Presets[size_t(Preset) + 1].BagIndex;
  Word Unused = 0;
  // The preset's global zone: a first zone that names no instrument.
  TGeneratorSet PresetGlobal;
  if (PFirst < PEnd && !FindGenerator(PGens, F.PresetBags, PFirst, kGenInstrument, Unused))
    TakeGenerators(PGens, F.PresetBags, PFirst, PresetGlobal);
  for (Integer PB = PFirst; PB < PEnd; ++PB) {
    Word Instrument = 0;
    if (!FindGenerator(PGens, F.PresetBags, PB, kGenInstrument, Instrument)) continue;  // a global preset zone
    if (Integer(Instrument) + 1 >= F.InstrumentCount()) continue;
    TGeneratorSet PresetZone = PresetGlobal;
    TakeGenerators(PGens, F.PresetBags, PB, PresetZone);
    TByteRange PresetKeys, PresetVelocities;
    if (Word R = 0; FindGenerator(PGens, F.PresetBags, PB, kGenKeyRange, R)) PresetKeys.Cut(R);
    if (Word R = 0; FindGenerator(PGens, F.PresetBags, PB, kGenVelRange, R)) PresetVelocities.Cut(R);
    const Integer First = Integer(F.Instruments[Instrument].BagIndex), End = Integer(F.Instruments[size_t(Instrument) + 1].BagIndex);
    Integer Global = -1;
    if (First < End && !FindGenerator(IGens, F.InstrumentBags, First, kGenSampleId, Unused)) Global = First;
    for (Integer Bag = First; Bag < End; ++Bag) {
      Word Sample = 0;
      if (Bag == Global || !FindGenerator(IGens, F.InstrumentBags, Bag, kGenSampleId, Sample)) continue;
      TByteRange Keys = PresetKeys, Velocities = PresetVelocities;
      TGeneratorSet Zone;
      if (Global >= 0) TakeGenerators(IGens, F.InstrumentBags, Global, Zone);
      TakeGenerators(IGens, F.InstrumentBags, Bag, Zone);
      if (auto K = Zone.find(kGenKeyRange); K != Zone.end()) Keys.Cut(Word(K->second));
      if (auto V = Zone.find(kGenVelRange); V != Zone.end()) Velocities.Cut(Word(V->second));
      if (Keys.Empty() || Velocities.Empty()) continue;
      // A preset's generators add to its instruments' (to their defaults
      // where an instrument zone sets none).
      for (const auto& [Oper, Amount] : PresetZone)
        if (PresetMayAdd(Oper)) {
          const auto Own = Zone.find(Oper);
          const Integer Sum = Integer(Own != Zone.end() ? Own->second : GeneratorDefault(Oper)) + Amount;
          Zone[Oper] = static_cast<SmallInt>(std::clamp<Integer>(Sum, -32768, 32767));
        }
      const size_t Start = Image.Generators.size();
      for (const auto& [Oper, Amount] : Zone)
        if (Oper != kGenKeyRange && Oper != kGenVelRange && Oper != kGenSampleId) Image.Generators.push_back({Oper, Amount});
      Image.Generators.push_back({kGenKeyRange, Keys.Amount()});
      if (!Velocities.Whole()) Image.Generators.push_back({kGenVelRange, Velocities.Amount()});
      Image.Generators.push_back({kGenSampleId, static_cast<SmallInt>(Sample)});
      Image.Bags.push_back({static_cast<Cardinal>(Start), 0});
    }
  }
}

// The presets of the bank number in program order: bank instrument k is
// program k (melodic) or the k-th preset of the bank (percussion kits);
// Programs maps every program to its instrument. Only the instruments of
// the programs Played become image instruments: a General MIDI font holds
// far more samples than a song sounds, and the bank copies only the
// samples of its instruments. Empty, or why the font cannot be used.
std::string BuildPresetImage(const TSoundFontFile& F, bool Percussion, const std::bitset<128>& Played,
                             TPresetImage& Image, std::array<SmallInt, 128>& Programs) {
  std::array<Integer, 128> ByProgram;
  ByProgram.fill(-1);
  const Integer PresetCount = Integer(F.Presets.size()) - 1;  // the terminal record aside
  const Word WantedBank = Percussion ? kPercussionPresetBank : 0;
  for (Integer P = 0; P < PresetCount; ++P) {
    const TsfPresetHeader& H = F.Presets[size_t(P)];
    if (H.Bank == WantedBank && H.Preset < 128 && ByProgram[H.Preset] < 0) ByProgram[H.Preset] = P;
  }
  // A font without that bank: its presets in file order stand in.
  if (std::all_of(ByProgram.begin(), ByProgram.end(), [](Integer P) { return P < 0; })) {
    for (Integer P = 0; P < PresetCount; ++P) {
      const TsfPresetHeader& H = F.Presets[size_t(P)];
      if (H.Preset < 128 && ByProgram[H.Preset] < 0 && (Percussion || H.Bank != kPercussionPresetBank))
        ByProgram[H.Preset] = P;
    }
  }
  std::vector<Integer> Chosen;
  Programs.fill(0);
  for (Integer Program = 0; Program < 128; ++Program) {
    if (Percussion) {
      if (ByProgram[size_t(Program)] < 0) continue;
      Programs[size_t(Program)] = SmallInt(Chosen.size());
      Chosen.push_back(ByProgram[size_t(Program)]);
    } else {
      Programs[size_t(Program)] = SmallInt(Program);
      Chosen.push_back(ByProgram[size_t(Program)]);
    }
  }
  if (std::all_of(Chosen.begin(), Chosen.end(), [](Integer P) { return P < 0; })) return "has no presets to play";
  std::vector<bool> Sounds(Chosen.size(), false);
  for (Integer Program = 0; Program < 128; ++Program)
    if (Played[size_t(Program)]) Sounds[size_t(Programs[size_t(Program)])] = true;
  for (size_t K = 0; K < Chosen.size(); ++K) {
    if (!Sounds[K]) continue;
    const Integer P = Chosen[K];
    Image.Slots.push_back(Integer(K));
    TsfInstrument I;
    if (P >= 0) std::copy(std::begin(F.Presets[size_t(P)].Name), std::end(F.Presets[size_t(P)].Name), I.Name);
    I.BagIndex = static_cast<Cardinal>(Image.Bags.size());
    if (P >= 0) AddPresetZones(F, P, Image);
    // A preset without zones (or a program the font lacks): one zone
    // without a sample, which the import takes as an empty instrument.
    if (Image.Bags.size() == I.BagIndex) Image.Bags.push_back({static_cast<Cardinal>(Image.Generators.size()), 0});
    Image.Instruments.push_back(I);
  }
  TsfInstrument Terminal;
  std::copy_n("EOI", 4, Terminal.Name);
  Terminal.BagIndex = static_cast<Cardinal>(Image.Bags.size());
  Image.Instruments.push_back(Terminal);
  // The image lives in memory only: its indexes are as wide as the arrays
  // (a General MIDI font's presets rebuilt take over 100,000 generators).
  Image.Bags.push_back({static_cast<Cardinal>(Image.Generators.size()), 0});
  Image.Generators.push_back({0, 0});
  return {};
}

// A SoundFont's presets imported into the slot as bank instruments.
bool ImportPresetsIntoSlot(TSampler& Sampler, Integer Slot, TSoundFontFile& F, TPresetImage& Image,
                           const std::string& FileName) {
  TSoundFontImportOptions O;
  O.PlayerLevels = true;
  for (Integer I = 0; I + 1 < Integer(Image.Instruments.size()); ++I) O.Instruments.push_back(I);
  O.Slots = Image.Slots;
  // The import reads the instrument arrays only: the preset image stands
  // in for them while it runs.
  auto Swap = [&] {
    F.Instruments.swap(Image.Instruments);
    F.InstrumentBags.swap(Image.Bags);
    F.InstrumentGenerators.swap(Image.Generators);
  };
  Swap();
  const bool Ok = ImportSoundFontBank(Sampler, Slot, F, O, FileName);
  Swap();
  return Ok;
}

// The bank instrument that plays each MIDI program, per slot, as the
// conversion loaded the banks.
struct TConvertedBanks {
  std::array<SmallInt, 128> Instrument{};
  std::array<SmallInt, 128> Percussion{};
};

// One bank as read before anything is cleared: a SoundFont's preset
// image, or a bank file proven readable.
struct TReadBank {
  std::string Path;
  std::shared_ptr<TSoundFontFile> Font;
  TPresetImage Image;
  std::array<SmallInt, 128> Programs{};
};

// False with Why set when the file cannot be used (Why stays empty when
// the bank reader has told the user already).
bool ReadConvertBank(const std::string& Path, bool Percussion, const std::bitset<128>& Played,
                     const TReadBank* Same, TReadBank& Out, std::string& Why) {
  Out.Path = Path;
  if (!IsSoundFontFileName(Path)) {
    TSampler Scratch;
    return LoadBankFile(Scratch, 0, Path, false);
  }
  if (Same && Same->Font && Same->Path == Path) {
    Out.Font = Same->Font;
  } else {
    Out.Font = std::make_shared<TSoundFontFile>();
    // The samples stay in the file until the bank takes its copies.
    if (!Out.Font->LoadFromFile(Path, false)) {
      Why = Out.Font->ErrorText();
      return false;
    }
  }
  const std::string Unusable = BuildPresetImage(*Out.Font, Percussion, Played, Out.Image, Out.Programs);
  if (Unusable.empty()) return true;
  Why = "The SoundFont \"" + ExtractFileName(Path) + "\" " + Unusable + " .";
  return false;
}

bool ReadConvertBanks(const TMidiConvertOptions& O, const TPlayedPrograms& Played, TReadBank& Instr,
                      TReadBank& Drums, std::string* Error) {
  std::string Why;
  if (!ReadConvertBank(O.InstrBank, false, Played.Melodic, nullptr, Instr, Why))
    return Fail(Error, Why.empty() ? kInvalidInstrumentBankText : Why);
  if (!ReadConvertBank(O.DrumBank, true, Played.Kits, &Instr, Drums, Why))
    return Fail(Error, Why.empty() ? kInvalidPercussionBankText : Why);
  return true;
}

bool InstallConvertBank(TSampler& Sampler, Integer Slot, TReadBank& Bank, bool Percussion,
                        std::array<SmallInt, 128>& Programs) {
  if (Bank.Font) {
    Programs = Bank.Programs;
    return ImportPresetsIntoSlot(Sampler, Slot, *Bank.Font, Bank.Image, Bank.Path);
  }
  if (!LoadBankFile(Sampler, Slot, Bank.Path, false)) return false;
  // A bank file plays program p with its instrument p; a percussion bank
  // without that kit plays its first.
  for (Integer P = 0; P < 128; ++P)
    Programs[size_t(P)] = SmallInt(!Percussion || Sampler.InstrumentAt(Slot, P) ? P : 0);
  return true;
}

std::string BankFolderFile(const char* Name) { return IncludeTrailingPathDelimiter(SamplerBanksFolder()) + Name; }

// How loud a General MIDI song's channels play. The file's channel volume
// (controller 7, 100 until the file sets it) and expression (11, 127) act
// as a SoundFont player applies them: each a gain of (value / 127)
// squared (the 960 cB concave curve of the SoundFont rules), the two
// multiplied. The card has one Volume, unity at 64, so the track's
// controllers 7 and 11 become controllers 7 holding the product on that
// scale, and the card starts at the defaults' product.
constexpr Integer kGMDefaultVolume = 100, kGMDefaultExpression = 127;
constexpr Integer kControllerVolume = 7, kControllerExpression = 11;
// A General MIDI player's master gain is a fifth of full scale
// (FluidSynth's default); the rack plays 1.0 at 4096 of a 16-bit output's
// 32768, so the cards play at 1.6.
constexpr Integer kConvertCardGainPercent = 160;

Integer CardVolumeFor(Integer Volume, Integer Expression) {
  const Double V = std::clamp<Integer>(Volume, 0, 127) / 127.0, E = std::clamp<Integer>(Expression, 0, 127) / 127.0;
  return RoundDoubleToInt(64.0 * V * V * E * E);
}

// The track's controllers 7 and 11 as card volumes, in the order they play.
void ConvertVolumeControllers(TTrackEventList& Events) {
  Integer Volume = kGMDefaultVolume, Expression = kGMDefaultExpression;
  for (Integer J = 0; J < Events.Count(); ++J) {
    TEventRecord* E = Events.Event(J);
    if (E->Kind != ekController || (E->Data1 != kControllerVolume && E->Data1 != kControllerExpression)) continue;
    (E->Data1 == kControllerVolume ? Volume : Expression) = E->Data2;
    E->Data1 = kControllerVolume;
    E->Data2 = CardVolumeFor(Volume, Expression);
  }
}

// Whether the conversion gives the track a card.
bool TrackConverts(TSequencerTrack& T, const TMidiConvertOptions& O) {
  return T.Events()->Count() > 0 || O.IncludeBlank;
}

// The name a converted track's card shows, and messages name the track by.
std::string TrackLabel(TSequencerTrack& T, Integer Index) {
  return Trim(T.Name()).empty() ? "Track-" + std::to_string(Index) : T.Name();
}

// The program a converted track's card starts on.
Integer StartProgram(TSequencerTrack& T, const TMidiConvertOptions& O) {
  Integer Program = T.Patch();
  TTrackEventList* Events = T.Events();
  if (O.SearchPatches)
    for (Integer J = 0; J < Events->Count(); ++J)
      if (Events->Event(J)->Kind == ekProgramChange) {
        Program = Events->Event(J)->Data2;
        break;
      }
  return std::clamp<Integer>(Program, 0, 127);
}

TPlayedPrograms PlayedPrograms(TSequencer& Song, const TMidiConvertOptions& O) {
  TPlayedPrograms Played;
  TSequencerTracks* Tracks = Song.Tracks();
  for (Integer I = 0; I < Tracks->Count(); ++I) {
    TSequencerTrack* T = Tracks->GetTrack(I);
    if (!TrackConverts(*T, O)) continue;
    const bool Percussion = T->Channel() == O.DrumChannel;
    std::bitset<128>& Set = Percussion ? Played.Kits : Played.Melodic;
    Set.set(Percussion ? 0 : size_t(StartProgram(*T, O)));
    TTrackEventList* Events = T->Events();
    for (Integer J = 0; J < Events->Count(); ++J)
      if (const TEventRecord* E = Events->Event(J); E->Kind == ekProgramChange)
        Set.set(size_t(std::clamp<Integer>(E->Data2, 0, 127)));
  }
  return Played;
}

void PostCardEvent(TToneCell* Card, SmallInt Kind, Integer Number, Integer Low, Integer High) {
  Card->PostEvent(TToneCellEvent{Kind, SmallInt(Number), Integer((Cardinal(High) << 16) | (Cardinal(Low) & 0xFFFF))});
}

}  // namespace

bool IsSoundFontFileName(const std::string& FileName) { return LowerCase(ExtractFileExt(FileName)) == ".sf2"; }

TMidiConvertOptions DefaultMidiConvertOptions() {
  TMidiConvertOptions O;
  O.InstrBank = BankFolderFile("GMInstr1.wbf");
  O.DrumBank = BankFolderFile("Drums Basic.wbf");
  return O;
}

TMidiConvertOptions LoadMidiConvertOptions() {
  TMidiConvertOptions O = DefaultMidiConvertOptions();
  if (!VornaApp) return O;
  ShortString S;
  VornaApp->ReadIniString(kImportMidiSection, "InstrBank", O.InstrBank, S);
  O.InstrBank = S;
  VornaApp->ReadIniString(kImportMidiSection, "DrumBank", O.DrumBank, S);
  O.DrumBank = S;
  O.KeepMidi = VornaApp->ReadIniBool(kImportMidiSection, "KEEPMIDI", O.KeepMidi);
  O.DrumChannel = std::clamp<Integer>(VornaApp->ReadIniInteger(kImportMidiSection, "DRUMCHANNEL", O.DrumChannel), 1, 16);
  O.Connect = VornaApp->ReadIniBool(kImportMidiSection, "Connect", O.Connect);
  O.IncludeBlank = VornaApp->ReadIniBool(kImportMidiSection, "IncludeBlank", O.IncludeBlank);
  O.SearchPatches = VornaApp->ReadIniBool(kImportMidiSection, "SearchPatches", O.SearchPatches);
  return O;
}

void SaveMidiConvertOptions(const TMidiConvertOptions& O) {
  if (!VornaApp) return;
  VornaApp->WriteIniString(kImportMidiSection, "InstrBank", O.InstrBank);
  VornaApp->WriteIniString(kImportMidiSection, "DrumBank", O.DrumBank);
  VornaApp->WriteIniBool(kImportMidiSection, "KEEPMIDI", O.KeepMidi);
  VornaApp->WriteIniInteger(kImportMidiSection, "DRUMCHANNEL", O.DrumChannel);
  VornaApp->WriteIniBool(kImportMidiSection, "Connect", O.Connect);
  VornaApp->WriteIniBool(kImportMidiSection, "IncludeBlank", O.IncludeBlank);
  VornaApp->WriteIniBool(kImportMidiSection, "SearchPatches", O.SearchPatches);
}

std::string CheckMidiConvertOptions(const TMidiConvertOptions& O) {
  if (O.KeepMidi) return {};
  if (O.InstrBank.empty() || !FileExists(O.InstrBank)) return kInvalidInstrumentBankText;
  if (O.DrumBank.empty() || !FileExists(O.DrumBank)) return kInvalidPercussionBankText;
  return {};
}

bool ConvertMidiSongToSamplers(TSequencer& Song, TSynth& Rack, TSampler& Sampler, const TMidiConvertOptions& O,
                               std::string* Error) {
  if (O.KeepMidi) return true;
  if (std::string Why = CheckMidiConvertOptions(O); !Why.empty()) return Fail(Error, Why);
  // What cannot give a single track a card is said before the rack and the
  // sampler lose anything, rather than leaving tracks that play nothing.
  TToneCellFactory Factory = nullptr;
  if (FindBuiltinCard(kSampler1LibraryName, Factory) < 0 || Factory == nullptr)
    return Fail(Error, kConvertNoSamplerCardText);
  bool AnyTrack = false;
  for (Integer I = 0; I < Song.Tracks()->Count() && !AnyTrack; ++I) AnyTrack = TrackConverts(*Song.Tracks()->GetTrack(I), O);
  if (!AnyTrack) return Fail(Error, kConvertNoTracksText);
  // Both banks are read before the rack or the sampler lose anything.
  TReadBank Instr, Drums;
  if (!ReadConvertBanks(O, PlayedPrograms(Song, O), Instr, Drums, Error)) return false;

  Rack.ClearRack();
  const TToneCellMaster* Master = Rack.MasterCard();
  if (Rack.CardCount() > (Master ? 1 : 0)) return Fail(Error, std::string());  // a card refused to close
  TConvertedBanks Banks;
  Sampler.ClearAllBanks();
  if (!InstallConvertBank(Sampler, kConvertInstrumentSlot, Instr, false, Banks.Instrument))
    return Fail(Error, kInvalidInstrumentBankText);
  if (!InstallConvertBank(Sampler, kConvertPercussionSlot, Drums, true, Banks.Percussion))
    return Fail(Error, kInvalidPercussionBankText);

  Integer X = 1, Y = 1;
  std::vector<std::string> Unmade;
  TSequencerTracks* Tracks = Song.Tracks();
  for (Integer I = 0; I < Tracks->Count(); ++I) {
    TSequencerTrack* T = Tracks->GetTrack(I);
    TTrackEventList* Events = T->Events();
    if (!TrackConverts(*T, O)) continue;
    const Integer ID = Rack.NextCardID();
    const bool Added = Rack.AddCard(kSampler1LibraryName, Y, X, ID, false);
    Y += 100;
    if (Y > 600) {
      Y = 1;
      X += 100;
    }
    TToneCellSlot* Slot = Added ? Rack.FindSlotByID(ID) : nullptr;
    TToneCell* Card = Slot ? CardOf(Slot->Card) : nullptr;
    if (!Card) {
      // The track stays a MIDI track, and the user is told which.
      if (Slot) Rack.DeleteCard(ID);
      Unmade.push_back(TrackLabel(*T, I));
      continue;
    }

    const Integer Program = StartProgram(*T, O);
    const bool Percussion = T->Channel() == O.DrumChannel;
    {
      TAppLockGuard Guard;
      T->SetPort(SmallInt(ID));
      T->SetTrackType(ttSynth);
      // The track's own program changes play on its card, which reads their
      // first value as the bank: a percussion track's stay in the
      // percussion bank and pick its kits.
      ConvertVolumeControllers(*Events);
      if (Percussion)
        for (Integer J = 0; J < Events->Count(); ++J)
          if (TEventRecord* E = Events->Event(J); E->Kind == ekProgramChange) {
            E->Data1 = kConvertPercussionSlot;
            E->Data2 = Banks.Percussion[size_t(std::clamp<Integer>(E->Data2, 0, 127))];
          }
    }
    const std::string Name = TrackLabel(*T, I);
    Card->FLabel = Name.substr(0, kShortStringMax);
    PostCardEvent(Card, kCardEventVoiceKind, kSamplerModeInstruments, 0, 1);
    if (Percussion)
      PostCardEvent(Card, kCardEventProgramChange, kConvertPercussionSlot, Banks.Percussion[0], 1);
    else
      PostCardEvent(Card, kCardEventProgramChange, kConvertInstrumentSlot,
                    Banks.Instrument[size_t(Program)], 1);
    PostCardEvent(Card, kCardEventControlChange, kControllerVolume,
                  CardVolumeFor(kGMDefaultVolume, kGMDefaultExpression), 0);
    if (Card->FControllers.size() > size_t(InstrSamplerCard1::kParamGain)) {
      Card->FControllers[InstrSamplerCard1::kParamGain].Value = kConvertCardGainPercent;
      PostCardEvent(Card, kCardEventParameterChanged, InstrSamplerCard1::kParamGain, 0, 0);
    }
    if (O.Connect && Rack.MasterCard()) Rack.Connect(ID, 0, Rack.MasterCard()->FCardID, 0);
  }
  // The rack follows the engine's output rate; without an open output it
  // keeps its own (and no message says the output has no format).
  if (const TSoundEngineClient* Client = Rack.EngineClient(); Client && Client->Engine && Client->Engine->AudioDriver())
    if (const TWaveFormat* F = Client->Engine->AudioDriver()->GetOutputFormat(); F && F->nSamplesPerSec > 0)
      Rack.SyncSampleRate();
  Song.SetModified(true);
  Song.RefreshTracks();
  Song.TracksChanged();
  if (Error) {
    Error->clear();
    if (!Unmade.empty()) {
      *Error = kConvertTracksWithoutCardText;
      for (size_t I = 0; I < Unmade.size(); ++I) *Error += (I ? ", " : "") + Unmade[I];
    }
  }
  return true;
}
