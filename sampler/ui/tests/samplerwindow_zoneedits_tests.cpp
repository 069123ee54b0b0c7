// Zone edits in the sampler window are heard: a real General MIDI piano
// (FluidR3_GM) put onto a song's Sampler1 card by the MIDI conversion, one
// held note, and each edit of the zones that play it changes the song's
// next export as the field says, a note already sounding follows the edit,
// and the edit is still heard after the bank is saved and the project
// opened again. Skips when the font is not installed.
#include <QCheckBox>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <fstream>
#include <functional>

#include "sampler/files/bankfiles.h"
#include "sampler/ui/tests/samplerwindowfixture.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/tests/midifile_builder.h"

using namespace samplerwindowtest;

// Named, not anonymous: the tests are built together with others.
namespace zoneedits {
namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr Integer kKey = 48;  // 130.8 Hz
constexpr Integer kRate = 44100;
constexpr double kNoteSeconds = 6.0;
constexpr Integer kLastTick = 192 * 7;  // 96 ticks a quarter at 120 BPM: 7 s

// Key 48 held for six seconds at velocity 100 on program 0.
smf::Bytes OneNoteSong() {
  smf::Track Conductor, Piano;
  Conductor.Tempo(0, 500000).End();
  Piano.Text(0, 3, "Piano").Ev(0, {0xC0, 0}).Ev(0, {0x90, kKey, 100}).Ev(192 * 6, {0x80, kKey, 0}).End();
  return smf::File(1, 96, {Conductor, Piano});
}

struct TStereo {
  std::vector<double> L, R;
};

TStereo ReadStereo16(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  const std::vector<Byte> B((std::istreambuf_iterator<char>(F)), {});
  TStereo Out;
  for (size_t I = 44; I + 3 < B.size(); I += 4) {
    Out.L.push_back(SmallInt(GetLE16(B.data() + I)) / 32768.0);
    Out.R.push_back(SmallInt(GetLE16(B.data() + I + 2)) / 32768.0);
  }
  return Out;
}

double Rms(const std::vector<double>& X, double From, double To) {
  const size_t A = size_t(From * kRate), B = std::min(X.size(), size_t(To * kRate));
  double S = 0;
  for (size_t I = A; I < B; ++I) S += X[I] * X[I];
  return B > A ? std::sqrt(S / double(B - A)) : 0.0;
}

// The fundamental by autocorrelation: the shortest lag (of 40..1500 Hz)
// that correlates within 10 % of the best lag.
double Pitch(const std::vector<double>& X, double From, double To) {
  const size_t A = size_t(From * kRate), N = std::min(X.size(), size_t(To * kRate)) - A;
  const size_t MinLag = kRate / 1500, MaxLag = kRate / 40;
  std::vector<double> C(MaxLag + 1, 0.0);
  double Best = 0;
  for (size_t Lag = MinLag; Lag <= MaxLag; ++Lag) {
    double S = 0;
    for (size_t I = 0; I + Lag < N; ++I) S += X[A + I] * X[A + I + Lag];
    C[Lag] = S / double(N - Lag);
    Best = std::max(Best, C[Lag]);
  }
  for (size_t Lag = MinLag + 1; Lag < MaxLag; ++Lag)
    if (C[Lag] >= 0.9 * Best && C[Lag] >= C[Lag - 1] && C[Lag] >= C[Lag + 1]) return double(kRate) / double(Lag);
  return 0;
}

class SamplerZoneEdits : public SamplerWindowTest {
 protected:
  void SetUp() override {
    SamplerWindowTest::SetUp();
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    std::string Error;
    ASSERT_TRUE(Song.ImportMidiFromMemory(OneNoteSong(), "piano.mid", &Error)) << Error;
    TMidiConvertOptions O;
    O.InstrBank = O.DrumBank = kFont;
    ASSERT_TRUE(ConvertMidiSongToSamplers(Song, *Rack, S, O, &Error)) << Error;
    Open();
    Choose(W->cbBanks, 0);
    W->PC_Banks->setCurrentWidget(W->PG_Instruments);
    Choose(W->cbInstr, 0);
    Piano = S.InstrumentAt(0, 0);
    ASSERT_NE(Piano, nullptr);
    ASSERT_EQ(W->lbISamples->count(), static_cast<int>(Piano->Zones.size()));
  }
  void TearDown() override {
    if (W) W->StopPreview();
    Rack->RemoveAllCards();
    SamplerWindowTest::TearDown();
  }

  // Selects the zones whose key range holds the key, in every layer; the
  // current one is the first of them.
  void SelectZonesOfTheKey() {
    W->lbISamples->clearSelection();
    bool First = true;
    for (Integer Z = 0; Z < W->lbISamples->count(); ++Z) {
      const TSamplerZone& R = *Piano->Zones[size_t(Z)];
      if (kKey < R.KeyMin || kKey > R.KeyMax) continue;
      if (First) W->lbISamples->setCurrentRow(Z);
      W->lbISamples->item(Z)->setSelected(true);
      First = false;
    }
    ASSERT_FALSE(First) << "no zone plays the key";
  }

  TStereo Export() {
    TExportRequest R;
    R.FileName = (Home / "export.wav").string();
    R.Format = MakePCMExportFormat(2, kRate, 16);
    R.LastTick = kLastTick;
    std::string Error;
    EXPECT_TRUE(Song.ExportToAudio(R, nullptr, &Error)) << Error;
    return ReadStereo16(R.FileName);
  }

  template <class T>
  T* Control(const char* Name) {
    auto* C = qobject_cast<T*>(W->ZoneControl(Name));
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }

  // Both channels of Ms slices of the rack, for the preview's held note.
  TStereo RenderBoth(Integer Ms) {
    TStereo Out;
    for (Integer I = 0; I < Ms; ++I) {
      const std::vector<Single> D = Slice();
      for (size_t K = 0; K < D.size(); K += 2) {
        Out.L.push_back(D[K]);
        Out.R.push_back(D[K + 1]);
      }
    }
    return Out;
  }

  const TSamplerInstrument* Piano = nullptr;

 public:
  template <class T>
  T* Field(const char* Name) {
    return Control<T>(Name);
  }
  static void TypeInto(TAudioEdit* E, const QString& Text) { Type(E, Text); }
  static void Pick(QComboBox* C, int Index) { Choose(C, Index); }
};

// What a song's sound tells of it: level of each channel and pitch in the
// first half second of the note, and the level late in the note.
struct TSound {
  double Left = 0, Right = 0, Hz = 0, Late = 0;
};

TSound Measure(const TStereo& X) {
  return {Rms(X.L, 0.05, 0.5), Rms(X.R, 0.05, 0.5), Pitch(X.L, 0.1, 0.4), Rms(X.L, 5.0, 5.8)};
}

struct TEditCase {
  const char* Name;
  std::function<void(SamplerZoneEdits&)> Edit;
  std::function<void(const TSound& Before, const TSound& After)> Check;
  bool Sounding;  // a held note follows the edit
};

void PrintTo(const TEditCase& C, std::ostream* Out) { *Out << C.Name; }

}  // namespace

class SamplerZoneEditTable : public SamplerZoneEdits, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(SamplerZoneEditTable, TheEditChangesTheNextRenderAsTheFieldSays) {
  const TEditCase& C = GetParam();
  const TSound Before = Measure(Export());
  ASSERT_GT(Before.Left, 0.002);
  ASSERT_NEAR(Before.Hz, 130.8, 130.8 * 0.03);
  SelectZonesOfTheKey();

  // The preview holds the key while the edit is made.
  W->PlayPreviewNote(kKey, true);
  RenderBoth(100);
  const TStereo HeldBefore = RenderBoth(300);
  Rack->ZoneEdits.clear();
  C.Edit(*this);
  EXPECT_FALSE(Rack->ZoneEdits.empty()) << "no zone edit went to the cards";
  EXPECT_TRUE(S.BankAt(0)->Modified);
  if (C.Sounding) {
    RenderBoth(30);  // past the level ramp
    const TStereo HeldAfter = RenderBoth(300);
    const TSound B{Rms(HeldBefore.L, 0, 0.3), Rms(HeldBefore.R, 0, 0.3), Pitch(HeldBefore.L, 0.05, 0.3), 0};
    const TSound A{Rms(HeldAfter.L, 0, 0.3), Rms(HeldAfter.R, 0, 0.3), Pitch(HeldAfter.L, 0.05, 0.3), 0};
    SCOPED_TRACE("the note held through the edit");
    C.Check(B, A);
  }
  W->PlayPreviewNote(kKey, false);
  W->StopPreview();

  const TSound After = Measure(Export());
  {
    SCOPED_TRACE("the song's next export");
    C.Check(Before, After);
  }

  // Saved with the bank, the project opened again from its file: the
  // bank comes back from its file with the edit.
  // Each bank under a name of its own: the piano's first, then the kits'.
  const std::string BankFile = (Home / "piano.wbf").string();
  Integer Saved = 0;
  SamplerDialogs().SaveFile = [&](const TSamplerFileDialog&) {
    return Saved++ == 0 ? BankFile : (Home / ("bank" + std::to_string(Saved) + ".wbf")).string();
  };
  QTest::mouseClick(W->btnSaveBank, Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(BankFile)) << (Errors.empty() ? "" : Errors.back());
  EXPECT_FALSE(S.BankAt(0)->Modified);
  const std::string Project = (Home / "piano.cmc").string();
  std::string Error;
  ASSERT_TRUE(SaveBanksForProject(S, Project, &Error)) << Error;
  ASSERT_TRUE(Song.SaveToFile(Project, true, &Error)) << Error;
  W->close();
  W = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  S.ClearAllBanks();
  ASSERT_TRUE(Song.LoadFromFile(Project, &Error)) << Error;
  ASSERT_NE(S.BankAt(0), nullptr);
  {
    const TSound Reopened = Measure(Export());
    SCOPED_TRACE("after saving the bank and reopening the project");
    C.Check(Before, Reopened);
  }
  // A project that carries its banks inside keeps the edit as well.
  const std::string Carried = (Home / "piano.cmw").string();
  ASSERT_TRUE(Song.SaveToFile(Carried, true, &Error)) << Error;
  S.ClearAllBanks();
  ASSERT_TRUE(Song.LoadFromFile(Carried, &Error)) << Error;
  const TSound Embedded = Measure(Export());
  SCOPED_TRACE("after reopening the project with its banks inside");
  C.Check(Before, Embedded);
}

namespace {

void Near(double Got, double Want, double Tolerance, const char* What) {
  EXPECT_NEAR(Got, Want, Want * Tolerance) << What;
}

const TEditCase kEdits[] = {
    {"Tune",
     [](SamplerZoneEdits& T) {
       auto* E = T.Field<TAudioEdit>("aeiTune");
       SamplerZoneEdits::TypeInto(E, QString::number(E->IntValue() + 12));
     },
     [](const TSound& B, const TSound& A) { Near(A.Hz, B.Hz * 2, 0.03, "an octave up"); }, true},
    {"Volume",
     [](SamplerZoneEdits& T) {
       auto* V = T.Field<QSlider>("tbiVol");
       V->setValue(V->value() / 4);
     },
     [](const TSound& B, const TSound& A) {
       EXPECT_LT(A.Left, B.Left * 0.4);
       EXPECT_GT(A.Left, B.Left * 0.1);
     },
     true},
    {"Pan",
     [](SamplerZoneEdits& T) {
       // The piano's zones are a stereo pair panned apart: all go to the
       // side the current one is not on.
       auto* P = T.Field<QSlider>("tbiPan");
       P->setValue(P->value() < 64 ? 127 : 0);
     },
     [](const TSound&, const TSound& A) {
       EXPECT_LT(std::min(A.Left, A.Right), std::max(A.Left, A.Right) * 0.05) << "all on one side";
       EXPECT_GT(std::max(A.Left, A.Right), 0.001);
     },
     true},
    {"KeyRange",
     [](SamplerZoneEdits& T) { SamplerZoneEdits::TypeInto(T.Field<TAudioEdit>("aeiRangeMax"), "47"); },
     [](const TSound&, const TSound& A) { EXPECT_LT(A.Left, 1e-4) << "no zone plays the key any more"; }, false},
    {"Filter",
     [](SamplerZoneEdits& T) {
       if (!T.Field<QCheckBox>("cbxFilter1On")->isChecked()) QTest::mouseClick(T.Field<QCheckBox>("cbxFilter1On"), Qt::LeftButton);
       T.Field<QSlider>("tbiFilter1C")->setValue(150);
     },
     [](const TSound& B, const TSound& A) {
       EXPECT_LT(A.Left, B.Left * 0.6) << "the harmonics above 150 Hz go";
       EXPECT_GT(A.Left, 0.0);
     },
     true},
    {"Loop",
     [](SamplerZoneEdits& T) {
       if (!T.Field<QCheckBox>("cbxOwnLoopType")->isChecked()) QTest::mouseClick(T.Field<QCheckBox>("cbxOwnLoopType"), Qt::LeftButton);
       auto* L = T.Field<QComboBox>("cmbxILoopType");
       SamplerZoneEdits::Pick(L, 0);  // None
     },
     [](const TSound& B, const TSound& A) {
       EXPECT_GT(B.Late, 1e-4) << "the looped sample sounds late in the note";
       EXPECT_LT(A.Late, B.Late * 0.05) << "without its loop the sample has ended";
     },
     false},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fields, SamplerZoneEditTable, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<TEditCase>& I) { return std::string(I.param.Name); });

// Deleting the zones that play the key silences it; the other keys play on.
TEST_F(SamplerZoneEdits, DeletingTheZonesOfTheKeySilencesIt) {
  ASSERT_GT(Measure(Export()).Left, 0.002);
  SelectZonesOfTheKey();
  const size_t Before = Piano->Zones.size();
  Answer = true;
  QTest::mouseClick(Child<QToolButton>("btnRemoveSample"), Qt::LeftButton);
  ASSERT_LT(S.InstrumentAt(0, 0)->Zones.size(), Before);
  EXPECT_LT(Measure(Export()).Left, 1e-4);
  // A key the deleted zones did not play still sounds.
  bool Other = false;
  for (const auto& Z : S.InstrumentAt(0, 0)->Zones) Other = Other || (Z->KeyMin <= 80 && Z->KeyMax >= 80);
  EXPECT_TRUE(Other);
}

}  // namespace zoneedits
