/*
 * Loads, edits and saves the named presets of a card as a file of fixed-size records. Load checks
 * the signature, the header and both counts, reads into temporaries and replaces the list only at
 * the end. Values beyond the card's limit are kept apart in each preset, and Save puts them back
 * in their places. Edits do not set Modified, so the caller must set it or Save writes nothing.
 * Failures go through Fail, which keeps the text and shows it.
 */
#include "rack/presets/tonecellfile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "rack/tonecell.h"

namespace {

// A length byte above the capacity of its field is damage, not a name.
bool ReadNameField(TStream& S, ShortString& Name, size_t Capacity) {
  Byte Buf[1 + kShortStringMax];
  // Keeps the read below within Buf, which has room for the length byte and kShortStringMax
  // characters.
  if (Capacity > kShortStringMax) return false;
  // Reads the whole field whatever the name's length, so the stream stands at the next field: a
  // 4-letter card name still takes 65 bytes.
  if (!S.ReadBuffer(Buf, static_cast<Int64>(1 + Capacity))) return false;
  if (Buf[0] > Capacity) return false;
  Name.assign(reinterpret_cast<const char*>(Buf + 1), Buf[0]);
  return true;
}

}  // namespace

TToneCellFile::~TToneCellFile() { Clear(); }

void TToneCellFile::Clear() {
  while (!FPresets.empty()) FPresets.pop_back();
}

bool TToneCellFile::Fail(const std::string& Text) {
  FErrorText = Text;
  ShowErrorMessage(Text);
  return false;
}

TToneCellPreset& TToneCellFile::AddPreset(const ShortString& Name,
                                          std::vector<Integer> Values) {
  // The returned reference holds only until the list changes again, as a further append may move
  // the presets.
  FPresets.push_back({Name, std::move(Values), 0, {}});
  return FPresets.back();
}

bool TToneCellFile::DeletePreset(const ShortString& Name) {
  for (auto It = FPresets.begin(); It != FPresets.end(); ++It)
    if (It->Name == Name) {
      // The erase invalidates the iterator, so the search ends here.
      FPresets.erase(It);
      return true;
    }
  return false;
}

bool TToneCellFile::Load() {
  FErrorText.clear();
  if (FFileName.empty()) return true;
  const std::string Path = ResolvePathNoCase(FFileName);
  if (!FileExists(Path)) return true;

  TFileStream S(Path, fmOpenRead);
  if (!S.IsOpen())
    return Fail("Cannot open the preset file \"" + FFileName + "\". " + S.ErrorText());
  const std::string Damaged =
      "The preset file \"" + FFileName + "\" is damaged and was not loaded";

  // A file with some other signature may be anything of the user's: it is
  // refused, never deleted.
  std::string Signature;
  // The size is tested first, so a file too short for a signature gets the same refusal as one
  // with a foreign signature.
  if (S.Size() < static_cast<Int64>(kSignatureLength) || !StreamReadSignature(S, Signature) ||
      Signature != kSignatureCardPreset)
    return Fail("The file \"" + FFileName + "\" is not a card preset file and was not loaded.");

  ShortString CardName;
  Integer Count = 0, PerPreset = 0;
  if (!ReadNameField(S, CardName, kPresetCardNameMax))
    return Fail(Damaged + " (card name).");
  if (!StreamReadInteger(S, Count) || !StreamReadInteger(S, PerPreset))
    return Fail(Damaged + " (it ends in its header).");
  if (Count < 0 || PerPreset < 0)
    return Fail(Damaged + " (negative count).");
  // Both counts are checked against what the file holds before anything
  // is allocated for them, by division, so no product of two stored
  // counts can overflow.
  const Int64 Remaining = S.Remaining();
  // With 141 bytes left, (141 - 129) / 4 allows 3 values per preset, and a stored 4 is refused.
  // With no presets the value count does not matter.
  if (Count > 0 && static_cast<Int64>(PerPreset) > (Remaining - kPresetNameFieldSize) / 4)
    return Fail(Damaged + " (it ends early).");
  const Int64 RecordSize = kPresetNameFieldSize + 4 * static_cast<Int64>(PerPreset);
  // With 3 values a record takes 141 bytes, so 282 remaining bytes allow 2 presets. Bytes after
  // the last record are ignored.
  if (static_cast<Int64>(Count) > Remaining / RecordSize)
    return Fail(Damaged + " (it ends early).");

  // A file written by a card with more parameters than the caller's card
  // gives it only the values that fit; the rest stay with the preset for
  // the next save.
  const Integer Fits = FValuesPerPreset > 0 ? std::min(FValuesPerPreset, PerPreset) : PerPreset;
  // A local list, so that any return below leaves the current presets untouched.
  std::vector<TToneCellPreset> Presets(static_cast<size_t>(Count));
  for (TToneCellPreset& P : Presets) {
    if (!ReadNameField(S, P.Name, kPresetNameMax))
      return Fail(Damaged + " (preset name).");
    P.Values.resize(static_cast<size_t>(Fits));
    for (Integer& V : P.Values)
      if (!StreamReadInteger(S, V)) return Fail(Damaged + " (it ends early).");
    // With a card limit of 10 and 12 stored values, Values gets 0 to 9, BeyondFrom is 10 and
    // Beyond holds the last 2. Without a limit Beyond is empty.
    P.BeyondFrom = Fits;
    P.Beyond.resize(static_cast<size_t>(PerPreset - Fits));
    for (Integer& V : P.Beyond)
      if (!StreamReadInteger(S, V)) return Fail(Damaged + " (it ends early).");
  }

  // Everything has been read and checked by now, so no refusal can follow the clearing.
  Clear();
  FPresets = std::move(Presets);
  FCardName = CardName;
  FPresetCount = Count;
  // This replaces the card's limit with the stored count, which Save uses as the record size. Set
  // the limit again before another load for a card with fewer parameters.
  FValuesPerPreset = PerPreset;
  return true;
}

bool TToneCellFile::Save() {
  FErrorText.clear();
  if (!FModified) return true;
  const std::string Existing = ResolvePathNoCase(FFileName);
  const bool Exists = !FFileName.empty() && FileExists(Existing);
  if (FPresets.empty()) {
    if (!Exists) return true;  // nothing to write; Modified stays
    // When the delete fails, Modified stays set, so a later Save tries again.
    if (std::remove(Existing.c_str()) != 0)
      return Fail("Cannot delete the preset file \"" + FFileName + "\".");
    FModified = false;
    FPresetCount = 0;
    return true;
  }
  if (FFileName.empty()) return Fail("The presets have no file name and were not saved.");

  const Integer PerPreset = FValuesPerPreset < 0 ? 0 : FValuesPerPreset;
  // An existing file is written under the name found on disk, so a name differing only in case
  // does not create a second file.
  TSafeFileStream S(Exists ? Existing : NormalizeSeparators(FFileName));
  if (!S.IsOpen()) return Fail("Cannot save the presets. " + S.ErrorText());
  const Integer Count = static_cast<Integer>(FPresets.size());
  bool Ok = StreamWriteSignature(S, kSignatureCardPreset) &&
            StreamWriteShortStringBuffer(S, FCardName, kPresetCardNameMax) &&
            StreamWriteInteger(S, Count) && StreamWriteInteger(S, PerPreset);
  for (size_t i = 0; Ok && i < FPresets.size(); ++i) {
    const TToneCellPreset& P = FPresets[i];
    Ok = StreamWriteShortStringBuffer(S, P.Name, kPresetNameMax);
    // A preset holding fewer values than the file's count gets zeros, so
    // every record keeps its stored size.
    for (Integer v = 0; Ok && v < PerPreset; ++v) {
      Integer Value = 0;
      // Own values come first, then the kept ones, then zero. With 12 per record, 8 in Values and
      // 2 in Beyond from 10, positions 8 and 9 become zero and 11 takes Beyond[1].
      if (v < static_cast<Integer>(P.Values.size()))
        Value = P.Values[v];
      else if (v >= P.BeyondFrom && v - P.BeyondFrom < static_cast<Integer>(P.Beyond.size()))
        Value = P.Beyond[v - P.BeyondFrom];
      Ok = StreamWriteInteger(S, Value);
    }
  }
  // Commit is reached only when every write succeeded, so a partly written file never replaces the
  // old one.
  if (!Ok || !S.Commit()) {
    const std::string Why = S.ErrorText();
    return Fail("Cannot save the presets to \"" + FFileName + "\"; the old file was kept." +
                (Why.empty() ? std::string() : " " + Why));
  }
  // Count and flag change only after the commit, so a failed save can be repeated.
  FPresetCount = Count;
  FModified = false;
  return true;
}

std::string CardPresetFileName(const TToneCell& Card) {
  if (Card.FIsVSTHost) return Card.FPresetFile;
  const std::string Dir = SystemDir + "Media/Presets/";
  // The directory is created on every call for a card that is not a VST host, even if the caller
  // only wants the name.
  ForceDirectories(Dir);
  return Dir + NormalizeSeparators(Card.FPresetFile);
}
