/*
 * Turns chosen instruments of a SoundFont file into a new sampler bank, one zone for each
 * instrument bag that names a usable sample. The path runs from a file name, through a dialog that
 * settles the options, to a conversion that first builds the samples and then reads each bag's
 * generators into zone fields. Samples have to come first, because a zone finds its sample by
 * searching the new bank for an id derived from the sample's index. The bank is built apart from
 * the sampler and handed over only when complete, so a failed sample read leaves the target bank
 * empty.
 */
#include "sampler/soundfont/soundfontimport.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/files/wavefile.h"

const char* const kImportIntoUsedBankText = "Cannot import into active bank .\nSelect an empty bank to proceed ...";
const char* const kInstrumentLimitText =
    "Limit of 127 instruments exceeded , extra instruments will not be imported .\n"
    "Create another bank for the extra instruments.";

namespace {

// The holder is a local static, so it exists from its first use on and can be set even while other
// globals are still being constructed.
TSoundFontImportDialog& ImportDialog() {
  static TSoundFontImportDialog D;
  return D;
}

// The share of a zone's initial attenuation that General MIDI players
// apply.
constexpr Single kPlayerAttenuationScale = 0.4f;

// The SoundFont's own filter: a two-pole resonant low-pass (the
// cookbook low-pass of the filter set). That filter reads its cutoff on a
// scale where 22050 is 0.245 of the rate; the zone's value undoes that
// for 44.1 kHz. Cutoffs past its reach leave the filter out.
constexpr ShortInt kSoundFontLowPassType = 20;
// The factor comes to about 2.041, so a cutoff of 5000 Hz is stored as about 10204.
constexpr Single kSoundFontLowPassCutoffScale = 22050.0f / (0.245f * 44100.0f);
// 10804.5 Hz, the point at which the scaled value reaches 22050.
constexpr Single kSoundFontLowPassHighest = 0.245f * 44100.0f;

// The SoundFont's resonance is the peak in centibels over a flat
// (Butterworth, Q 0.707) response; the low-pass takes its Q from 0.001 to
// 0.999 over the value's 0 to 1.
Single SoundFontLowPassQ(Integer Centibels) {
  // Centibels over 10 are decibels; taking off 3.01 puts the flat response at Q 0.707, and 20 is
  // the divisor for amplitudes. A value of 0 gives Q 0.707 and returns about 0.708, while from
  // roughly 30 centibels up the result stays at 1. Negative values count as 0.
  const Double Q = std::pow(10.0, (std::max<Integer>(Centibels, 0) / 10.0 - 3.01) / 20.0);
  return static_cast<Single>(std::clamp((Q - 0.001) / 0.998, 0.0, 1.0));
}

// A time generator in timecents as milliseconds. The exponent is kept in
// the format's range so that no amount can overflow the field.
Integer TimecentsToMs(SmallInt A) {
  // 0 gives 1000 ms, -1200 gives 500 ms and 1200 gives 2000 ms. The lower bound still yields about
  // 1 ms, the upper one about 101.6 seconds.
  const Double Cents = std::clamp<Double>(A, -12000, 8000);
  return RoundDoubleToInt(1000.0 * std::pow(2.0, Cents / 1200.0));
}

// The zone switches a bag turned on.
struct TUsed {
  bool Filter = false, Env2 = false, LFO1 = false, LFO2 = false;
};

// A switch is on when this bag or the global zone turned it on. All four are assigned outright, so
// whatever the default zone held in them is replaced. Global is null when the zone being finished
// is the global one or the instrument has none.
void SetSwitches(TSamplerZone& Z, const TUsed& U, const TSamplerZone* Global) {
  Z.Filter1On = U.Filter || (Global && Global->Filter1On);
  Z.Env2On = U.Env2 || (Global && Global->Env2On);
  Z.LFO1On = U.LFO1 || (Global && Global->LFO1On);
  Z.LFO2On = U.LFO2 || (Global && Global->LFO2On);
}

// The bank keeps ownership of the result. Null is a normal answer here: samples that are unusable
// or not wanted were never added.
TSamplerSample* FindIn(TSamplerBank& B, Word Id) {
  for (auto& S : B.Samples)
    if (S->Id == Id) return S.get();
  return nullptr;
}

}  // namespace

// Ids start at 1 because 0 stands for no sample: index 0 becomes id 1. An index outside the id
// range gives 0, which no sample in the bank carries, so looking it up finds nothing.
Word SoundFontSampleId(Integer Index) {
  return Index >= 0 && Index < kSampleIdMax ? static_cast<Word>(Index + 1) : 0;
}

void SetSoundFontImportDialog(TSoundFontImportDialog Dialog) { ImportDialog() = std::move(Dialog); }

// Follows bag and generator indexes without checking them, so File must have loaded successfully.
// Returns false for an invalid or occupied bank and for a sample that cannot be read. Running out
// of instrument slots is no failure: the instruments converted so far are installed and the result
// is true.
bool ImportSoundFontBank(TSampler& Sampler, Integer Bank, const TSoundFontFile& File,
                         const TSoundFontImportOptions& O, const std::string& FileName) {
  if (!Sampler.IsValidBank(Bank)) return false;
  if (Sampler.BankAt(Bank) != nullptr) {
    ShowErrorMessage(kImportIntoUsedBankText);
    return false;
  }
  auto Fresh = std::make_unique<TSamplerBank>();
  TSamplerBank& B = *Fresh;
  Sampler.InitNewBank(B);
  std::string Name;
  ExtractNameNoExt(FileName, Name);
  B.Header.Name.Assign(Name);

  // With unused samples cleared, only the samples the chosen instruments
  // name are made at all: a whole General MIDI font is never copied for a
  // few of its instruments.
  std::vector<bool> Wanted(size_t(std::max(File.SampleCount(), 0)), !O.ClearUnusedSamples);
  if (O.ClearUnusedSamples)
    for (Integer Row : O.Instruments) {
      // The last instrument record only closes the list, so a row needs a record after it to be a
      // real instrument.
      if (Row < 0 || Row + 1 >= File.InstrumentCount()) continue;
      // The generators of all bags of one instrument lie in one run, so its first bag and the next
      // instrument's first bag bound them. If those bags start at generators 20 and 31, generators
      // 20 to 30 belong to this row.
      const Cardinal G0 = File.InstrumentBags[File.Instruments[size_t(Row)].BagIndex].GenIndex;
      const Cardinal G1 = File.InstrumentBags[File.Instruments[size_t(Row) + 1].BagIndex].GenIndex;
      for (Cardinal G = G0; G < G1; ++G)
        if (const TsfGenerator& Gen = File.InstrumentGenerators[G]; Gen.Oper == 53 && Word(Gen.Amount) < Wanted.size())
          Wanted[Word(Gen.Amount)] = true;
    }
  // Samples: each usable one as the WAV import would take it.
  for (Integer I = 0; I + 1 < File.SampleCount(); ++I) {
    const Word Id = SoundFontSampleId(I);
    if (!File.IsSampleUsable(I) || Id == 0 || !Wanted[size_t(I)]) continue;
    const TsfSampleHeader& H = File.Samples[size_t(I)];
    auto S = std::make_unique<TSamplerSample>();
    std::string SampleName;
    ExtractNameNoExt(File.SampleFileName(I), SampleName);
    S->Name.Assign(SampleName);
    S->Id = Id;
    S->Count = static_cast<Integer>(H.End - H.Start);
    // The stored pitch is a full byte, while keys end at 127.
    S->RootKey = std::min<Byte>(H.OriginalPitch, 127);
    S->Scale = kSampleScale16;
    S->WaveHeader.Channels = 1;
    S->WaveHeader.SampleRate = H.SampleRate;
    S->WaveHeader.BitsPerSample = 16;
    S->WaveHeader.BlockAlign = 2;
    S->WaveHeader.BytesPerSecond = H.SampleRate * 2;
    S->WaveHeader.DataSize = static_cast<Cardinal>(S->Count) * 2;
    // A RIFF size leaves out its own first 8 bytes: a plain 44-byte WAV header less 8 is 36.
    S->WaveHeader.RiffSize = S->WaveHeader.DataSize + 36;
    // The values read next fill only the first Count places, so the padding behind them stays
    // zero.
    S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
    if (!File.ReadSampleValues(I, S->Data.data())) {
      ShowErrorMessage("The sample \"" + SampleName + "\" of the SoundFont cannot be read .");
      return false;
    }
    // The loop covers the whole sample until the file's loop is applied. The file counts loop
    // points from the start of all sample data, so Start is taken off: Start 1000 with a loop from
    // 1200 to 1900 becomes 200 to 900.
    S->LoopStart = 0;
    S->LoopEnd = S->Frames();
    SetLoopFromFile(*S, 0, Int64(H.LoopStart) - H.Start, Int64(H.LoopEnd) - H.Start);
    B.Samples.push_back(std::move(S));
  }

  Integer K = 0;
  const Single CutoffScale = O.AdjustCutoff != 100 ? O.AdjustCutoff * 0.01f : 1.0f;
  const Single VolumeScale = O.AdjustVolume != 100 ? O.AdjustVolume * 0.01f : 1.0f;
  for (size_t R = 0; R < O.Instruments.size(); ++R) {
    const Integer Row = O.Instruments[R];
    if (Row < 0 || Row + 1 >= File.InstrumentCount()) continue;
    // Without a slot list, instruments fill the slots in order. When a list is given but is
    // shorter than the rows, the surplus rows get a number just past the last slot, which ends the
    // loop below with the limit message.
    const Integer Slot = O.Slots.empty() ? K : R < O.Slots.size() ? O.Slots[R] : kSamplerInstrumentSlots;
    if (Slot < 0 || Slot >= kSamplerInstrumentSlots) {
      ShowErrorMessage(kInstrumentLimitText);
      break;
    }
    TSamplerInstrument& Instr = B.Instruments[Slot];
    Instr.Used = 1;
    Instr.HasParams = 0;
    Instr.SetName(TSoundFontFile::NameOf(File.Instruments[size_t(Row)].Name));
    const Integer FirstBag = File.Instruments[size_t(Row)].BagIndex;
    const Integer EndBag = File.Instruments[size_t(Row) + 1].BagIndex;
    if (FirstBag >= EndBag) continue;  // no bags: the next instrument takes this slot
    std::unique_ptr<TSamplerZone> Global;
    for (Integer Bag = FirstBag; Bag < EndBag; ++Bag) {
      auto Z = std::make_unique<TSamplerZone>(MakeDefaultZone());
      // Every zone after a global one starts as its copy, and the bag's own generators then
      // overwrite what they name. The sample is looked up anew for each bag.
      if (Global) {
        *Z = *Global;
        Z->SampleRef = nullptr;
      } else {
        Sampler.SetDefaultInstrument(*Z);
      }
      if (O.PlayerLevels) {
        Z->VelCurve = kVelCurveSoundFont;
        // Sets the flat response as the starting point, but not over a resonance that came from
        // the global zone.
        if (!Global) Z->Filter1Q = SoundFontLowPassQ(0);
      }
      Z->Env1dBLog = Z->Env2dBLog = O.UseDBLog ? 1 : 0;
      Z->Env1Log = Z->Env2Log = O.UseDBLog ? 0 : 2;
      TUsed U;
      bool OpenFilter = false;
      Integer LoopStartOffset = 0, LoopEndOffset = 0;
      bool LoopStartSet = false, LoopEndSet = false;
      TSamplerSample* Sample = nullptr;
      bool NamedSample = false;
      const Integer G0 = File.InstrumentBags[size_t(Bag)].GenIndex;
      // The bag at EndBag exists even for the last instrument, since the closing bag ends the
      // list.
      const Integer G1 = File.InstrumentBags[size_t(Bag) + 1].GenIndex;
      for (Integer G = G0; G < G1; ++G) {
        const SmallInt A = File.InstrumentGenerators[size_t(G)].Amount;
        // The same 16 bits without sign, for ids and for ranges, which hold the low bound in the
        // low byte: 0x7F3C is 60 to 127.
        const Word UA = static_cast<Word>(A);
        switch (File.InstrumentGenerators[size_t(G)].Oper) {
          case 2: LoopStartOffset += A; LoopStartSet = true; break;
          // Coarse offsets count in steps of 32768 and add to the fine ones: coarse 1 with fine
          // -100 is 32668.
          case 45: LoopStartOffset += Integer(A) * 32768; LoopStartSet = true; break;
          case 3: LoopEndOffset += A; LoopEndSet = true; break;
          case 50: LoopEndOffset += Integer(A) * 32768; LoopEndSet = true; break;
          case 5: Z->PitchToLFO1 = A / 1000.0f; U.LFO1 = true; break;
          case 6: Z->PitchToLFO2 = A / 1000.0f; U.LFO2 = true; break;
          case 7:
            // Division and remainder both cut toward zero, so the parts share a sign: -250 cents
            // is -2 semitones and -50 cents.
            Z->Env2ToPitchCrs = static_cast<ShortInt>(std::clamp(A / 100, -128, 127));
            Z->Env2ToPitchFn = static_cast<ShortInt>(A % 100);
            U.Env2 = true;
            break;
          case 8:
            if (O.PlayerLevels) {
              const Single Hz = CentsToFrequency(UA) * CutoffScale;
              Z->Filter1Cutoff = std::clamp(Hz * kSoundFontLowPassCutoffScale, 0.0f, 22048.0f);
              OpenFilter = Hz >= kSoundFontLowPassHighest;
              U.Filter = !OpenFilter;
              break;
            }
            Z->Filter1Cutoff = std::clamp(CentsToFrequency(UA) * CutoffScale, 0.0f, 22048.0f);
            U.Filter = true;
            break;
          case 9:
            if (O.PlayerLevels) {
              // Resonance alone does not switch the filter on in this mode; the cutoff decides
              // that.
              Z->Filter1Q = SoundFontLowPassQ(A);
              break;
            }
            Z->Filter1Q = std::clamp(1.0f / DeciDbToGain(A), 0.0f, 0.999f);
            U.Filter = true;
            break;
          case 10: Z->Filter1CToLFO1 = A / 10000.0f; U.LFO1 = U.Filter = true; break;
          case 11: Z->Filter1CToEnv2 = A / 10000.0f; U.Env2 = U.Filter = true; break;
          case 13: Z->VolToLFO1 = DeciDbToGain(A) - 1.0f; U.LFO1 = true; break;
          // -500 is 0, 0 is the middle at 0.5, and 500 is 1.
          case 17: Z->Pan = std::clamp((A + 500) / 1000.0f, 0.0f, 1.0f); break;
          case 21: Z->LFO1Hold = static_cast<Single>(TimecentsToMs(A)); break;
          case 23: Z->LFO2Hold = static_cast<Single>(TimecentsToMs(A)); break;
          case 22: Z->LFO1Freq = FrequencyToNote(CentsToFrequency(A)); break;
          case 24: Z->LFO2Freq = FrequencyToNote(CentsToFrequency(A)); break;
          case 25: Z->Env2Wait = TimecentsToMs(A); break;
          case 26: Z->Env2Attack = TimecentsToMs(A); break;
          case 27: Z->Env2Hold0 = TimecentsToMs(A); break;
          case 28: Z->Env2Decay = TimecentsToMs(A); break;
          case 30: Z->Env2Release = TimecentsToMs(A); break;
          case 29: Z->Env2Sustain = 1.0f / DeciDbToGain(A); break;
          case 33: Z->Env1Wait = TimecentsToMs(A); break;
          case 34: Z->Env1Attack = TimecentsToMs(A); break;
          case 35: Z->Env1Hold0 = TimecentsToMs(A); break;
          case 36: Z->Env1Decay = TimecentsToMs(A); break;
          case 38: Z->Env1Release = TimecentsToMs(A); break;
          case 37: Z->Env1Sustain = 1.0f / DeciDbToGain(A); break;
          case 43:
            Z->KeyMin = static_cast<Byte>(UA & 0xFF);
            Z->KeyMax = static_cast<Byte>(UA >> 8);
            break;
          case 44:  // a velocity layer
            Z->OwnVelRange = 1;
            Z->VelMin = static_cast<Byte>(std::min<Integer>(UA & 0xFF, 127));
            Z->VelMax = static_cast<Byte>(std::min<Integer>(UA >> 8, 127));
            break;
          case 48: {
            // With player levels, 100 centibels count as 40, a cut of 4 dB instead of 10.
            const Single Centibels = O.PlayerLevels ? A * kPlayerAttenuationScale : Single(A);
            Z->Volume = std::clamp(Z->Volume / DeciDbToGain(Centibels) * VolumeScale, 0.0f, 2.0f);
            break;
          }
          case 51: Z->Tune = static_cast<ShortInt>(Z->Tune + A); break;
          case 52: Z->FineTune = A * 0.01f; break;
          case 53:
            // Set even when the lookup fails, so that a first bag whose sample was left out is
            // dropped and not taken for the global zone.
            NamedSample = true;
            Sample = FindIn(B, SoundFontSampleId(UA));
            if (Sample) {
              // This changes the sample itself, which other zones may share; a zone's own loop
              // type is kept separately.
              if (O.BaseSamplesUnlooped) Sample->LoopMode = kLoopNone;
              Z->SampleRef = Sample;
              Z->SampleId = Sample->Id;
              Z->Name = Sample->Name;
            }
            break;
          case 54:
            // The format's modes: 0 and 2 play without a loop, 1 loops
            // always, 3 loops while the key is held. The voices have no
            // loop that ends with the release, so 3 loops forward.
            Z->OwnLoopType = 1;
            Z->LoopType = (UA & 0xFF) == 1 || (UA & 0xFF) == 3 ? kLoopForward : kLoopNone;
            break;
          case 56: Z->ScaleTune = A; break;
          case 58:
            Z->OwnRootKey = 1;
            Z->RootKey = static_cast<Byte>(std::min<Integer>(UA & 0xFF, 127));
            break;
          default: break;
        }
      }
      if (O.PlayerLevels && U.Filter) Z->Filter1Type = kSoundFontLowPassType;
      // Loop offsets are applied only after all generators are read, since they are relative to
      // the sample's loop and may come before the generator that names the sample. A loop start of
      // 200 with an offset of 10 becomes 210.
      if (Sample) {
        if (LoopStartSet) {
          Z->OwnLoopPoints = 1;
          Z->LoopStart = Sample->LoopStart + LoopStartOffset;
        }
        if (LoopEndSet) {
          Z->OwnLoopPoints = 1;
          Z->LoopEnd = Sample->LoopEnd + LoopEndOffset;
        }
        // Own loop points replace both ends together, so an end the bag did not move is taken from
        // the sample.
        if (Z->OwnLoopPoints && !LoopStartSet) Z->LoopStart = Sample->LoopStart;
        if (Z->OwnLoopPoints && !LoopEndSet) Z->LoopEnd = Sample->LoopEnd;
        SetSwitches(*Z, U, Global.get());
        ClampZoneLoop(*Z);
        Instr.Zones.push_back(std::move(Z));
      } else if (!NamedSample && Bag == FirstBag) {
        // The global zone: later bags of this instrument start from it.
        SetSwitches(*Z, U, nullptr);
        Global = std::move(Z);
      }
    }
    // Reached only by an instrument that had bags, so one without them does not use up a number.
    ++K;
  }

  if (O.ClearUnusedSamples) {
    // Samples were picked from all chosen rows, so some may belong to instruments that found no
    // slot. Comparing addresses works because the bank holds pointers: removing entries does not
    // move the samples that zones refer to.
    std::erase_if(B.Samples, [&](const std::unique_ptr<TSamplerSample>& S) {
      for (const auto& I : B.Instruments)
        for (const auto& Z : I.Zones)
          if (Z->SampleRef == S.get()) return false;
      return true;
    });
  }
  // Only the owning pointers change places, so the zones' sample references stay valid.
  std::sort(B.Samples.begin(), B.Samples.end(),
            [](const auto& A, const auto& C) { return A->Name.Str() < C->Name.Str(); });
  Sampler.InstallBank(Bank, std::move(Fresh));
  Sampler.Changed();
  return true;
}

// The bank is tested before the file is opened, so nobody picks instruments for a bank that cannot
// take them. An unreadable file shows its own error text.
bool ImportSoundFont(TSampler& Sampler, Integer Bank, const std::string& FileName) {
  if (!Sampler.IsValidBank(Bank)) return false;
  if (Sampler.BankAt(Bank) != nullptr) {
    ShowErrorMessage(kImportIntoUsedBankText);
    return false;
  }
  // The samples stay in the file until the bank takes its copies of them.
  TSoundFontFile File;
  if (!File.LoadFromFile(FileName, false)) {
    ShowErrorMessage(File.ErrorText());
    return false;
  }
  TSoundFontImportOptions Options;
  // Every real instrument starts out chosen, in file order; the closing record is left out.
  for (Integer I = 0; I + 1 < File.InstrumentCount(); ++I) Options.Instruments.push_back(I);
  // Without a dialog set, or when it returns false, the import ends with no message and the bank
  // untouched.
  if (!ImportDialog() || !ImportDialog()(File, Options)) return false;
  return ImportSoundFontBank(Sampler, Bank, File, Options, FileName);
}

bool ImportSoundFontDialog(TSampler& Sampler, Integer Bank) {
  if (!Sampler.IsValidBank(Bank)) return false;
  if (Sampler.BankAt(Bank) != nullptr) {
    ShowErrorMessage(kImportIntoUsedBankText);
    return false;
  }
  const std::string FileName =
      SamplerOpenFile({"Import Soundfont File", "Soundfonts|*.sf2", "sf2", "", "SOUNDFONTS", SoundFontsFolder()});
  // An empty name means no file was chosen, which ends the import quietly.
  if (FileName.empty()) return false;
  return ImportSoundFont(Sampler, Bank, FileName);
}
