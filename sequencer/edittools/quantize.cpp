/*
 * Maps quantize presets to fixed 128-byte records and hands that mapping to the shared
 * LoadPresetFile and SavePresetFile. Each write function has a read function that must take the
 * same fields in the same order and widths, since the file carries no field tags.
 */
#include "sequencer/edittools/quantize.h"

#include "foundation/base/qnstreams.h"

void WriteQuantizeParams(TRecordWriter& W, const TQuantizeParams& P) {
  W.I16(P.Resolution);
  W.U8(P.Strength);
  W.U8(P.Swing);
  W.U8(P.Sensitivity);
  W.U8(P.Reserved5);
  W.I16(P.Offset);
  W.U8(P.StartTimes);
  W.U8(P.Durations);
  W.U8(P.Limited);
  W.Bytes(P.Reserved11.data(), P.Reserved11.size());
  W.I16(P.Extra);
}

// Fills P directly and does not test for a short read; missing fields come out as 0, so the caller
// has to check R.Ok() before using P.
void ReadQuantizeParams(TRecordReader& R, TQuantizeParams& P) {
  P.Resolution = R.I16();
  P.Strength = R.U8();
  P.Swing = R.U8();
  P.Sensitivity = R.U8();
  P.Reserved5 = R.U8();
  P.Offset = R.I16();
  P.StartTimes = R.U8();
  P.Durations = R.U8();
  P.Limited = R.U8();
  R.Bytes(P.Reserved11.data(), P.Reserved11.size());
  P.Extra = R.I16();
}

void WriteQuantizePreset(TRecordWriter& W, const TQuantizePreset& P) {
  W.Name(P.Name);
  W.U8(P.Reserved65);
  WriteQuantizeParams(W, P.Params);
  W.Bytes(P.Reserved96.data(), P.Reserved96.size());
}

bool ReadQuantizePreset(TRecordReader& R, TQuantizePreset& P, std::string&) {
  TQuantizePreset Got;
  Got.Name = R.Name();
  Got.Reserved65 = R.U8();
  ReadQuantizeParams(R, Got.Params);
  R.Bytes(Got.Reserved96.data(), Got.Reserved96.size());
  // P is assigned only after a complete read. Detail stays empty, so the loader supplies its own
  // "is cut short" text.
  if (!R.Ok()) return false;
  P = Got;
  return true;
}

std::string TQuantizeFile::DefaultFileName() { return SystemConfigFile("envQuantize.env"); }

bool TQuantizeFile::Load(const std::string& FileName, std::string* Error) {
  // Records have one fixed size, so kSize is also the smallest record the header check can assume.
  return LoadPresetFile(FileName, kSignatureQuantize, TWrongSignature::wsKeep, TQuantizePreset::kSize, false, *this,
                        ReadQuantizePreset, Error);
}

bool TQuantizeFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureQuantize, *this, WriteQuantizePreset, Error);
}
