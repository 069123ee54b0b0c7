/*
 * Builds the table of export cases, each pairing a set of encoder settings with the way its
 * decoded output is to be judged. ACM formats are looked up in the enumerated list, while the
 * other encoders start from a default TAudioFormat with only the kind and, for LAME, the mode set.
 * A separate function saves LAME settings to disk for the run through the dialog.
 */
#include "song_export_formats.h"

#include "foundation/base/qnsystem.h"
#include "platform/acm/acm.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/ui/exporttoaudiodlg.h"

namespace {
// With exactLength the test compares at lag 0; without it, it accepts a longer file and searches
// lags up to 2400 frames.
TSongExportCase Make(const std::string& name, const TAudioFormat& f, decltype(TSongExportCase::Check) check,
                     double minCorrelation = 0.95, bool exactLength = true) {
  TSongExportCase c;
  c.Name = name;
  FillExportChoice(f, c.Choice);
  c.Check = check;
  c.MinCorrelation = minCorrelation;
  c.ExactLength = exactLength;
  return c;
}

// Zero bits matches any sample depth, as the compressed formats need. The loop does not stop at a
// hit, so the last match wins, and with no match ACMFormat keeps its default.
TAudioFormat Acm(Word tag, Cardinal rate, Word channels, Word bits = 0) {
  TAudioFormat f;
  f.SetEncoderKind(ekACM);
  for (const TAcmFormat& a : acm::acmEnumFormats(tag))
    if (a.SamplesPerSec == rate && a.Channels == channels && (bits == 0 || a.BitsPerSample == bits)) f.ACMFormat = a;
  return f;
}
}  // namespace

std::vector<TSongExportCase> SongExportCases() {
  std::vector<TSongExportCase> cases;
  cases.push_back(Make("ACM PCM 16", Acm(acm::WAVE_FORMAT_PCM, 44100, 2, 16), TSongExportCase::Exact));
  cases.push_back(Make("ACM PCM 24", Acm(acm::WAVE_FORMAT_PCM, 44100, 2, 24), TSongExportCase::Exact24));
  cases.push_back(Make("ACM PCM 8", Acm(acm::WAVE_FORMAT_PCM, 22050, 1, 8), TSongExportCase::Near8));
  cases.push_back(Make("IMA ADPCM", Acm(acm::WAVE_FORMAT_IMA_ADPCM, 44100, 2), TSongExportCase::Lossy, 0.9, false));
  cases.push_back(Make("MS ADPCM", Acm(acm::WAVE_FORMAT_ADPCM, 22050, 2), TSongExportCase::Lossy, 0.9, false));
  cases.push_back(Make("u-Law", Acm(acm::WAVE_FORMAT_MULAW, 44100, 2), TSongExportCase::Lossy, 0.999));
  cases.push_back(Make("A-Law", Acm(acm::WAVE_FORMAT_ALAW, 16000, 1), TSongExportCase::Lossy, 0.999));
  cases.push_back(Make("GSM 6.10", Acm(acm::WAVE_FORMAT_GSM610, 8000, 1), TSongExportCase::Lossy, 0.5, false));
  TAudioFormat f;
  f.SetEncoderKind(ekBladeEnc);
  cases.push_back(Make("BladeEnc", f, TSongExportCase::Lossy, 0.9));
  f.SetEncoderKind(ekLame);
  // The same f serves all three encoders, so this mode stays in it when the kind changes to
  // Vorbis.
  f.Lame.Mode = 3;
  cases.push_back(Make("LAME mono", f, TSongExportCase::Lossy, 0.9));
  f.SetEncoderKind(ekVorbis);
  cases.push_back(Make("Ogg Vorbis", f, TSongExportCase::Lossy, 0.9));
  return cases;
}

// SystemDir must already point to the test's folder, since the file is written there.
void StoreLameExportFormat() {
  TAudioFormat f;
  f.SetEncoderKind(ekLame);
  f.SaveToFile(SystemDir + kExportFormatFileName);
}
