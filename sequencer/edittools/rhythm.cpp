/*
 * Stores rhythm patterns and randomizer settings in preset files, and captures, rescales and lays
 * out the patterns themselves. Both preset kinds embed the same pattern block followed by its
 * hits, so their records vary in length and the loaders can only check the header count against a
 * minimum size. CaptureRhythmPattern produces hit times at 480 ticks per quarter, while
 * ExpandRhythmPattern adds them to song times unscaled. A pattern for a song with another
 * resolution therefore has to go through RescaleRhythmPattern first.
 */
#include "sequencer/edittools/rhythm.h"

#include <algorithm>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "sequencer/song/events.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tracks.h"

const char* const kInvalidRhythmFileText = "Invalid Rhythm Sequence File !";

namespace {

constexpr size_t kPatternBlockSize = 32;
constexpr size_t kHitSize = 12;
// Sizes of a preset whose pattern has no hits: 65 + 32 = 97 bytes here, and 65 + 156 + 32 + 12 =
// 265 for the randomizer. They must follow any change to the write functions, or valid files could
// be refused.
constexpr size_t kRhythmPresetMinSize = kToolPresetNameSize + kPatternBlockSize;
constexpr size_t kRandomizerPresetMinSize = kToolPresetNameSize + 156 + kPatternBlockSize + 12;

}  // namespace

TRandomizerStruct::TRandomizerStruct() {
  // Index 0 is step 1, so the odd steps start switched on: with the default 8 steps these are 1,
  // 3, 5 and 7.
  for (size_t i = 0; i < Steps.size(); i += 2) Steps[i] = 1;
}

void WriteRhythmPattern(TRecordWriter& W, const TRhythmQuantizeParams& P) {
  W.I16(P.Resolution);
  W.U8(P.Limited);
  W.U8(P.TimeStrength);
  W.U8(P.VelocityStrength);
  W.U8(P.DurationStrength);
  W.U8(P.Sensitivity);
  W.U8(P.Reserved7);
  W.I32(P.StepCount());
  W.I32(P.Length);
  W.Zeros(16);
  // The file order is time, velocity, duration, unlike the member order of TRhythmHit, so the hits
  // cannot be copied as one block.
  for (const TRhythmHit& H : P.Steps) {
    W.I32(H.Time);
    W.I32(H.Velocity);
    W.I32(H.Duration);
  }
}

bool ReadRhythmPattern(TRecordReader& R, TRhythmQuantizeParams& P, std::string& Detail) {
  TRhythmQuantizeParams Got;
  Got.Resolution = R.I16();
  Got.Limited = R.U8();
  Got.TimeStrength = R.U8();
  Got.VelocityStrength = R.U8();
  Got.DurationStrength = R.U8();
  Got.Sensitivity = R.U8();
  Got.Reserved7 = R.U8();
  const Integer Count = R.I32();
  Got.Length = R.I32();
  R.Skip(16);
  // Testing here leaves Detail empty for a block that is cut short. Otherwise Remaining() would be
  // 0 and a positive count would be blamed instead.
  if (!R.Ok()) return false;
  // The count is checked against what is left before the hits are sized.
  if (Count < 0 || static_cast<size_t>(Count) > R.Remaining() / kHitSize) {
    Detail = "a pattern promises " + std::to_string(Count) + " hits but the file holds fewer";
    return false;
  }
  // The count is now bounded by the file's size, so a damaged count cannot force a huge
  // allocation: 40 bytes left allow at most 3 hits.
  Got.Steps.resize(static_cast<size_t>(Count));
  for (TRhythmHit& H : Got.Steps) {
    H.Time = R.I32();
    H.Velocity = R.I32();
    H.Duration = R.I32();
  }
  if (!R.Ok()) return false;
  P = std::move(Got);
  return true;
}

void WriteRhythmPreset(TRecordWriter& W, const TRhythmQuantizePreset& P) {
  W.Name(P.Name);
  WriteRhythmPattern(W, P.Params);
}

bool ReadRhythmPreset(TRecordReader& R, TRhythmQuantizePreset& P, std::string& Detail) {
  TRhythmQuantizePreset Got;
  Got.Name = R.Name();
  if (!R.Ok() || !ReadRhythmPattern(R, Got.Params, Detail)) return false;
  P = std::move(Got);
  return true;
}

void WriteRandomizerPreset(TRecordWriter& W, const TRandomizerPreset& P) {
  const TRandomizerStruct& S = P.Params;
  W.Name(P.Name);
  W.Bytes(S.Steps.data(), S.Steps.size());
  W.I16(S.StepCount);
  W.I16(S.StepDuration);
  W.U8(S.FillDurations);
  W.U8(S.RandomDurations);
  W.U8(S.Reserved134);
  W.U8(S.TimeSource);
  W.I16(S.MinRandomDuration);
  W.I16(S.MaxRandomDuration);
  W.U8(S.Probability);
  W.U8(S.Limited);
  W.U8(S.Diatonic);
  W.U8(S.PatternAssigned);
  W.Zeros(12);  // where the pattern's reference lies in memory
  WriteRhythmPattern(W, S.Pattern);
  W.Bytes(P.Reserved.data(), P.Reserved.size());
}

bool ReadRandomizerPreset(TRecordReader& R, TRandomizerPreset& P, std::string& Detail) {
  TRandomizerPreset Got;
  TRandomizerStruct& S = Got.Params;
  Got.Name = R.Name();
  R.Bytes(S.Steps.data(), S.Steps.size());
  S.StepCount = R.I16();
  S.StepDuration = R.I16();
  S.FillDurations = R.U8();
  S.RandomDurations = R.U8();
  S.Reserved134 = R.U8();
  S.TimeSource = R.U8();
  S.MinRandomDuration = R.I16();
  S.MaxRandomDuration = R.I16();
  S.Probability = R.U8();
  S.Limited = R.U8();
  S.Diatonic = R.U8();
  S.PatternAssigned = R.U8();
  R.Skip(12);
  // The pattern's hits vary in number, so the 12 reserved bytes after them have no fixed offset
  // and can be read only once the pattern has parsed.
  if (!R.Ok() || !ReadRhythmPattern(R, S.Pattern, Detail)) return false;
  R.Bytes(Got.Reserved.data(), Got.Reserved.size());
  if (!R.Ok()) return false;
  P = std::move(Got);
  return true;
}

std::string TRhythmQuantizeFile::DefaultFileName() { return SystemConfigFile("envRhythm.rhm"); }

bool TRhythmQuantizeFile::Load(const std::string& FileName, std::string* Error) {
  return LoadPresetFile(FileName, kSignatureRhythmQuantize, TWrongSignature::wsKeep, kRhythmPresetMinSize, false,
                        *this, ReadRhythmPreset, Error, kInvalidRhythmFileText);
}

bool TRhythmQuantizeFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureRhythmQuantize, *this, WriteRhythmPreset, Error);
}

std::string TRandomizerFile::DefaultFileName() { return SystemConfigFile("envRandomizer.env"); }

bool TRandomizerFile::Load(const std::string& FileName, std::string* Error) {
  // With wsDelete a wrong signature removes the file from disk, whereas TRhythmQuantizeFile keeps
  // it. A file with the right signature but damaged content stays in both cases.
  return LoadPresetFile(FileName, kSignatureRandomizer, TWrongSignature::wsDelete, kRandomizerPresetMinSize, false,
                        *this, ReadRandomizerPreset, Error);
}

bool TRandomizerFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureRandomizer, *this, WriteRandomizerPreset, Error);
}

// ---- Pattern operations -------------------------------------------------------

void CopyRhythmQuantizeParams(const TRhythmQuantizeParams& Source, TRhythmQuantizeParams& Dest) {
  // Reserved7 is not copied, so Dest keeps its own value; a plain assignment would replace it.
  Dest.Resolution = Source.Resolution;
  Dest.Limited = Source.Limited;
  Dest.TimeStrength = Source.TimeStrength;
  Dest.VelocityStrength = Source.VelocityStrength;
  Dest.DurationStrength = Source.DurationStrength;
  Dest.Sensitivity = Source.Sensitivity;
  Dest.Length = Source.Length;
  Dest.Steps = Source.Steps;
}

void CopyRandomizerStruct(const TRandomizerStruct& Source, TRandomizerStruct& Dest) {
  // The file reader does not check the step count's range, so the clamp keeps the copy inside the
  // 128 flags. With 8 steps, Dest keeps its flags for steps 9 to 128.
  const Integer N = std::clamp<Integer>(Source.StepCount, 0, TRandomizerStruct::kMaxSteps);
  std::copy_n(Source.Steps.begin(), N, Dest.Steps.begin());
  Dest.StepCount = Source.StepCount;
  Dest.StepDuration = Source.StepDuration;
  Dest.FillDurations = Source.FillDurations;
  Dest.RandomDurations = Source.RandomDurations;
  Dest.Reserved134 = Source.Reserved134;
  Dest.TimeSource = Source.TimeSource;
  Dest.MinRandomDuration = Source.MinRandomDuration;
  Dest.MaxRandomDuration = Source.MaxRandomDuration;
  Dest.Probability = Source.Probability;
  Dest.Limited = Source.Limited;
  Dest.Diatonic = Source.Diatonic;
  Dest.PatternAssigned = Source.PatternAssigned;
  CopyRhythmQuantizeParams(Source.Pattern, Dest.Pattern);
}

void RescaleRhythmPattern(Integer FromTPQN, Integer ToTPQN, TRhythmQuantizeParams& Pattern) {
  if (FromTPQN == ToTPQN || FromTPQN <= 0 || ToTPQN <= 0) return;
  auto Scale = [&](Integer V) {
    // The product is formed in double, where 32-bit factors cannot overflow it. Going from 480 to
    // 192, a time of 240 becomes 240 * 192 / 480 = 96.
    return RoundToInt(static_cast<Single>(static_cast<double>(V) * ToTPQN / FromTPQN));
  };
  for (TRhythmHit& H : Pattern.Steps) H.Time = Scale(H.Time);
  Pattern.Length = Scale(Pattern.Length);
}

// The first repetition begins at Start itself, and later ones at multiples of the pattern length.
// With length 480 and Start 100 they begin at 100, 480, 960 and so on. The first may thus be cut
// into by the second: a hit at offset 400 lands on 500, after the second has begun, so Hits need
// not be in time order.
void ExpandRhythmPattern(Integer Start, Integer End, const TRhythmQuantizeParams& Pattern, Integer TPQN,
                         std::vector<TRhythmHitItem>& Hits) {
  Hits.clear();
  if (Pattern.Steps.empty() || Pattern.Length <= 0) return;
  const Int64 Limit = static_cast<Int64>(End) + 16 * static_cast<Int64>(TPQN);
  Int64 P = Start;
  size_t I = 0;
  // P changes only after the last hit, so a repetition that has begun is laid out in full, even
  // past Limit. Length is above 0 here, so P grows each time and the loop ends.
  while (P <= Limit) {
    const TRhythmHit& H = Pattern.Steps[I];
    TRhythmHitItem Item;
    Item.Time = static_cast<Integer>(P + H.Time);
    Item.Velocity = static_cast<Byte>(H.Velocity);
    Item.Duration = H.Duration;
    Hits.push_back(Item);
    if (I + 1 == Pattern.Steps.size()) {
      I = 0;
      // Floor division keeps a start before 0 moving forwards.
      Int64 Q = P / Pattern.Length;
      // For P = -100 and length 480, the division gives 0 with a remainder, so Q becomes -1 and
      // the next repetition begins at 0. Without this step it would begin at 480 and leave out one
      // repetition.
      if (P < 0 && P % Pattern.Length != 0) --Q;
      P = static_cast<Int64>(Pattern.Length) * (Q + 1);
    } else {
      ++I;
    }
  }
}

void ExpandRhythmPattern(Integer Start, Integer End, const TRhythmQuantizeParams& Pattern,
                         const TSequencer& Sequencer, std::vector<TRhythmHitItem>& Hits) {
  ExpandRhythmPattern(Start, End, Pattern, Sequencer.TPQN(), Hits);
}

bool TracksHoldNotes(const TSequencerTracks* Tracks) {
  if (!Tracks) return false;
  for (Integer t = 0; t < Tracks->Count(); ++t) {
    const TCustomEventList* L = Tracks->GetTrack(t)->Events();
    for (Integer i = 0; i < L->Count(); ++i)
      if (L->Event(i)->Kind == ekNoteOn) return true;
  }
  return false;
}

void CaptureRhythmPattern(const TSequencerTracks* Tracks, Integer LoopStart, Integer LoopEnd, Integer TPQN,
                          TRhythmQuantizeParams& Pattern) {
  // The old hits and length are cleared before the arguments are checked, so null tracks or a
  // resolution of 0 leave an empty pattern that ExpandRhythmPattern ignores.
  Pattern.Steps.clear();
  Pattern.Length = 0;
  if (!Tracks || TPQN <= 0) return;
  // Both products are taken as 32-bit floats, as stored patterns were made.
  const Single D = static_cast<Single>(100.0f / static_cast<Single>(TPQN) * static_cast<Single>(LoopEnd - LoopStart));
  // D is the loop length in hundredths of a quarter, so 4.8 converts it to 480 ticks per quarter.
  // At 192 ticks per quarter, a loop of 384 gives D = 200 and a length of 960.
  Integer Length = RoundToInt(D * 4.8f);
  // A remainder of exactly half a quarter or less is left as it is, not rounded down: 1250 has
  // remainder 290 and becomes 1440, while 1100 has remainder 140 and stays 1100.
  if (Length % kRhythmTPQN > kRhythmTPQN / 2) Length += kRhythmTPQN - Length % kRhythmTPQN;
  Pattern.Length = Length;
  for (Integer t = 0; t < Tracks->Count(); ++t) {
    const TCustomEventList* L = Tracks->GetTrack(t)->Events();
    for (Integer i = 0; i < L->Count(); ++i) {
      const TEventRecord* E = L->Event(i);
      if (E->Kind != ekNoteOn) continue;
      const Single X = static_cast<Single>(100.0f / static_cast<Single>(TPQN) * static_cast<Single>(E->Time - LoopStart));
      TRhythmHit H;
      // Time counts from the loop start: at 192 ticks per quarter, a note 96 ticks after it gives
      // X = 50 and a hit at 240.
      H.Time = RoundToInt(X / 100.0f * 480.0f);
      // The duration is taken over in the tracks' own ticks; only the time is converted.
      H.Duration = E->Duration;
      H.Velocity = E->Data2;
      Pattern.Steps.push_back(H);
    }
  }
}
