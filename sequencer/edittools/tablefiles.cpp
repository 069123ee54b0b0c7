/*
 * Turns lists of presets and external tools into fixed-size records on disk and back, and splits a
 * stored tool text into a program and its arguments. Note tables, chord sequences and harmonizer
 * presets share LoadPresetFile and SavePresetFile, which get a signature and a lambda for one
 * record. The two lambdas of a kind must take the same fields in the same order, because position
 * alone tells the fields apart. The tools list has no signature, so its Load checks the file size
 * itself.
 */
#include "sequencer/edittools/tablefiles.h"

#include <filesystem>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"

// ---- Note tables ----------------------------------------------------------

std::string TNoteTableFile::DefaultFileName() { return ProgramConfigFile("envNoteTable.env"); }

bool TNoteTableFile::Load(const std::string& FileName, std::string* Error) {
  return LoadPresetFile(FileName, kSignatureNoteTable, TWrongSignature::wsDelete, TNoteTablePreset::kSize, false,
                        *this,
                        [](TRecordReader& R, TNoteTablePreset& P, std::string&) {
                          P.Name = R.Name();
                          ReadNoteTable(R, P.Table);
                          return R.Ok();
                        },
                        Error);
}

bool TNoteTableFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureNoteTable, *this,
                        [](TRecordWriter& W, const TNoteTablePreset& P) {
                          W.Name(P.Name);
                          WriteNoteTable(W, P.Table);
                        },
                        Error);
}

// ---- Chord sequences ------------------------------------------------------

std::string TChordFile::DefaultFileName() { return ProgramConfigFile("envChords.env"); }

bool TChordFile::Load(const std::string& FileName, std::string* Error) {
  return LoadPresetFile(FileName, kSignatureChords, TWrongSignature::wsDelete, TChordPreset::kSize, false, *this,
                        [](TRecordReader& R, TChordPreset& P, std::string& Detail) {
                          P.Name = R.Name();
                          // Keeps the three bytes between name and sequence, so that a load
                          // followed by a save writes them back.
                          R.Bytes(P.Reserved.data(), P.Reserved.size());
                          // Tests the reader first, so no sequence is decoded once the name or the
                          // reserved bytes have failed to read.
                          return R.Ok() && ReadChordSequence(R, P.Sequence, Detail);
                        },
                        Error);
}

bool TChordFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureChords, *this,
                        [](TRecordWriter& W, const TChordPreset& P) {
                          W.Name(P.Name);
                          W.Bytes(P.Reserved.data(), P.Reserved.size());
                          WriteChordSequence(W, P.Sequence);
                        },
                        Error);
}

// ---- Harmonizer -----------------------------------------------------------

void WriteHarmonyParams(TRecordWriter& W, const THarmonyParams& P) {
  // 3 single bytes, 7 values, 10 reserved bytes and a 2-byte number make the 22 of kSize. Count
  // goes out as stored, not as HarmonyCount() limits it, so a stored 100 survives a load and a
  // save.
  W.U8(P.Count);
  W.U8(P.Diatonic);
  W.U8(P.Limited);
  W.Bytes(P.Values.data(), P.Values.size());
  W.Bytes(P.Reserved.data(), P.Reserved.size());
  W.I16(P.Extra);
}

void ReadHarmonyParams(TRecordReader& R, THarmonyParams& P) {
  P.Count = R.U8();
  P.Diatonic = R.U8();
  P.Limited = R.U8();
  R.Bytes(P.Values.data(), P.Values.size());
  R.Bytes(P.Reserved.data(), P.Reserved.size());
  P.Extra = R.I16();
}

std::string THarmonyFile::DefaultFileName() { return SystemConfigFile("envHarmony.env"); }

bool THarmonyFile::Load(const std::string& FileName, std::string* Error) {
  return LoadPresetFile(FileName, kSignatureHarmony, TWrongSignature::wsDelete, THarmonyPreset::kSize, false, *this,
                        [](TRecordReader& R, THarmonyPreset& P, std::string&) {
                          P.Name = R.Name();
                          ReadHarmonyParams(R, P.Params);
                          R.Bytes(P.Reserved.data(), P.Reserved.size());
                          return R.Ok();
                        },
                        Error);
}

bool THarmonyFile::Save(const std::string& FileName, std::string* Error) const {
  return SavePresetFile(FileName, kSignatureHarmony, *this,
                        [](TRecordWriter& W, const THarmonyPreset& P) {
                          W.Name(P.Name);
                          WriteHarmonyParams(W, P.Params);
                          W.Bytes(P.Reserved.data(), P.Reserved.size());
                        },
                        Error);
}

// ---- External tools -------------------------------------------------------

std::string TEnvToolsFile::DefaultFileName() { return SystemConfigFile("envTools.env"); }

bool TEnvToolsFile::Load(const std::string& FileName, std::string* Error) {
  std::vector<Byte> Data;
  std::string Text;
  TPresetRead Got = ReadPresetFileBytes(FileName, Data, Text);
  if (Got == TPresetRead::prMissing) return true;
  if (Got == TPresetRead::prFailed) {
    ReportPresetError(Text, Error);
    return false;
  }
  // Two tools take 642 bytes; a file of 650 leaves a remainder of 8 and is refused. Zero bytes
  // pass this test and give an empty list.
  if (Data.size() % TEnvTool::kSize != 0) {
    ReportPresetError(DamagedPresetFileText(FileName, "its last tool is cut short"), Error);
    return false;
  }
  TRecordReader R(Data.data(), Data.size());
  // The records gather in a separate list that replaces the current one at the end, so loaded
  // tools are not mixed with the old ones.
  TPresetList<TEnvTool> Loaded;
  for (size_t i = 0; i < Data.size() / TEnvTool::kSize; ++i) {
    TEnvTool T;
    T.Name = R.Name();
    // The limit must match the one in Save: a 65-byte name and a 256-byte file name fill the
    // 321-byte record, and another width would shift each later record.
    T.FileName = R.Name(TEnvTool::kFileNameMax);
    Loaded.Add(T);
  }
  List() = std::move(Loaded.List());
  return true;
}

bool TEnvToolsFile::Save(const std::string& FileName, std::string* Error) const {
  std::vector<Byte> Data;
  TRecordWriter W(Data);
  for (const auto& T : FItems) {
    W.Name(T->Name);
    W.Name(T->FileName, TEnvTool::kFileNameMax);
  }
  return WritePresetFileBytes(FileName, Data, Error);
}

bool ToolCommandLine(const ShortString& Stored, std::string& Program, std::vector<std::string>& Arguments) {
  // Both results are cleared before any test, so a false answer leaves them empty.
  Program.clear();
  Arguments.clear();
  const std::string Text = Trim(Stored);
  if (Text.empty()) return false;
  std::error_code Ec;
  // With the error code a failed lookup does not throw; the text then goes on to be split.
  if (std::filesystem::is_regular_file(Text, Ec)) {
    Program = Text;
    return true;
  }
  std::vector<std::string> Words;
  std::string Word;
  // InWord is kept apart from Word because a pair of quotes with nothing between them is still a
  // word: edit "" b gives the program edit with an empty argument and b.
  bool InWord = false, Quoted = false;
  for (char C : Text) {
    if (C == '"') {
      // Quotes are dropped and may open inside a word, so a"b c"d becomes ab cd. Without a closing
      // quote the rest of the text, blanks included, stays one word.
      Quoted = !Quoted;
      InWord = true;
    } else if ((C == ' ' || C == '\t') && !Quoted) {
      if (InWord) Words.push_back(Word);
      Word.clear();
      InWord = false;
    } else {
      Word += C;
      InWord = true;
    }
  }
  if (InWord) Words.push_back(Word);
  // A text that begins with an empty pair of quotes has words but no program name.
  if (Words.empty() || Words.front().empty()) return false;
  Program = Words.front();
  Arguments.assign(Words.begin() + 1, Words.end());
  return true;
}
