// The sampler window worked as a user works it: banks and instruments
// chosen with the keyboard, zone fields typed and dragged, each change
// heard on the hidden Sampler1 card the window previews on.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "sampler/files/wavefile.h"
#include "sampler/ui/envgraph.h"
#include "sampler/ui/zonecontrols.h"
#include "sampler/ui/tests/samplerwindowfixture.h"

using namespace samplerwindowtest;

namespace {

class SamplerWindow_ : public SamplerWindowTest {
 protected:
  // Bank 2: two sine samples; instrument 0 "Piano" plays the first (period
  // 100 frames), instrument 3 "Bass" plays the second at another level.
  void FillBank() {
    ASSERT_TRUE(S.NewBank(2));
    IdA = S.AddSample(2, SineSample("sineA", 44100, 100.0, 8000))->Id;
    IdB = S.AddSample(2, SineSample("sineB", 44100, 100.0, 2000))->Id;
    ASSERT_TRUE(S.AddInstrument(2, 0));
    S.InstrumentAt(2, 0)->SetName("Piano");
    S.AddZone(2, 0, OpenZone(IdA, "zoneA"));
    ASSERT_TRUE(S.AddInstrument(2, 3));
    S.InstrumentAt(2, 3)->SetName("Bass");
    S.AddZone(2, 3, OpenZone(IdB, "low"));
    S.AddZone(2, 3, OpenZone(IdB, "high"));
  }
  // The window on bank 2, instrument Instr, as a user picks them.
  void OpenOn(int Instr) {
    FillBank();
    Open();
    Choose(W->cbBanks, 2);
    W->PC_Banks->setCurrentWidget(W->PG_Instruments);
    Choose(W->cbInstr, Instr);
  }
  // Plays Note on the preview card for Ms and gives the left channel.
  std::vector<Single> Hear(Integer Note, Integer Ms) {
    W->PlayPreviewNote(Note, true);
    std::vector<Single> Out = Render(Ms);
    W->PlayPreviewNote(Note, false);
    W->StopPreview();
    Render(2);
    return Out;
  }
  Word IdA = 0, IdB = 0;
};

}  // namespace

TEST_F(SamplerWindow_, ListsBanksAndOpensOneWithItsSamplesAndInstruments) {
  FillBank();
  Open();
  EXPECT_EQ(W->windowTitle(), "Sampler");
  ASSERT_EQ(W->cbBanks->count(), 128);
  EXPECT_EQ(W->cbBanks->itemText(0), "0-Empty");
  EXPECT_EQ(W->cbBanks->itemText(2), "2-Untitled1");
  // An unused slot shows nothing and leaves the pages disabled.
  EXPECT_EQ(W->lbSamples->count(), 0);
  EXPECT_FALSE(W->lbSamples->isEnabled());
  EXPECT_FALSE(W->cbInstr->isEnabled());

  Choose(W->cbBanks, 2);
  ASSERT_EQ(W->lbSamples->count(), 2);
  EXPECT_EQ(W->lbSamples->item(1)->text(), "sineB");
  EXPECT_TRUE(W->lbSamples->isEnabled());
  ASSERT_EQ(W->cbInstr->count(), 128);
  EXPECT_EQ(W->cbInstr->itemText(0), "0-Piano");
  EXPECT_EQ(W->cbInstr->itemText(1), "1-Undefined");
  EXPECT_EQ(W->cbInstr->itemText(3), "3-Bass");
  EXPECT_EQ(Child<QLineEdit>("edtSize")->text(), "88200");
  // The first instrument is chosen with its zone loaded.
  EXPECT_EQ(W->lbISamples->count(), 1);
  EXPECT_EQ(W->edtISampleName->text(), "zoneA");
  EXPECT_EQ(W->lblUsingSample->text(), "Sample -> sineA");

  Choose(W->cbInstr, 3);
  ASSERT_EQ(W->lbISamples->count(), 2);
  EXPECT_EQ(W->lbISamples->item(1)->text(), "high");
  // Back to an empty slot: everything is cleared again.
  Choose(W->cbBanks, 0);
  EXPECT_EQ(W->lbSamples->count(), 0);
  EXPECT_EQ(W->lbISamples->count(), 0);
  EXPECT_EQ(W->cbBanks->itemText(0), "0-Empty");
}

TEST_F(SamplerWindow_, PreviewPlaysTheChosenInstrument) {
  OpenOn(0);
  const Single Piano = Peak(Hear(60, 20));
  EXPECT_GT(Piano, 0.0f);
  Choose(W->cbInstr, 3);
  const Single Bass = Peak(Hear(60, 20));
  // Bass sounds two zones of a sine at a quarter of the Piano's level.
  EXPECT_NEAR(Bass / Piano, 0.5f, 0.05f);
  // An undefined instrument plays nothing.
  Choose(W->cbInstr, 1);
  EXPECT_EQ(Peak(Hear(60, 10)), 0.0f);
}

TEST_F(SamplerWindow_, PlayOnTheSamplesPageSoundsTheChosenSampleAtThePreviewPitch) {
  FillBank();
  Open();
  Choose(W->cbBanks, 2);
  W->PC_Banks->setCurrentWidget(W->PG_Samples);
  auto Play = [&](int Row, Integer Key) {
    W->lbSamples->setFocus();
    QTest::keyClick(W->lbSamples, Qt::Key_Home);
    for (int I = 0; I < Row; ++I) QTest::keyClick(W->lbSamples, Qt::Key_Down);
    EXPECT_EQ(W->lbSamples->currentRow(), Row);
    Type(W->aeWavePitch, Note(Key));
    QTest::mouseClick(Child<QAbstractButton>("btnPlaySample"), Qt::LeftButton);
    std::vector<Single> Out = Render(100);
    QTest::mouseClick(Child<QAbstractButton>("btnStopSample"), Qt::LeftButton);
    return Out;
  };
  const std::vector<Single> A = Play(0, 60);
  EXPECT_EQ(Peak(Render(5)), 0.0f);  // Stop silences the card
  const std::vector<Single> B = Play(1, 60);
  const std::vector<Single> B12 = Play(1, 72);
  // sineB is a quarter of sineA's level; an octave up doubles the crossings.
  ASSERT_GT(Peak(A), 0.0f);
  EXPECT_NEAR(Peak(B) / Peak(A), 0.25f, 0.03f);
  EXPECT_NEAR(static_cast<double>(Crossings(B12)) / Crossings(B), 2.0, 0.05);
  // The preview pitch only plays: the sample keeps its root key.
  EXPECT_EQ(S.BankAt(2)->Samples[1]->RootKey, 60);
}

TEST_F(SamplerWindow_, KeyRangeTypedInTheZoneEditorIsHeard) {
  OpenOn(0);
  ASSERT_GT(Peak(Hear(60, 10)), 0.0f);
  auto* Max = qobject_cast<TAudioEdit*>(W->ZoneControl("aeiRangeMax"));
  ASSERT_NE(Max, nullptr);
  Type(Max, Note(50));
  EXPECT_EQ(S.InstrumentAt(2, 0)->Zones[0]->KeyMax, 50);
  EXPECT_TRUE(S.BankAt(2)->Modified);
  ASSERT_FALSE(Rack->ZoneEdits.empty());
  EXPECT_EQ(Rack->ZoneEdits.back(), 162);
  EXPECT_EQ(Peak(Hear(60, 10)), 0.0f);  // note 60 lies outside 0..50 now
  EXPECT_GT(Peak(Hear(48, 10)), 0.0f);
}

TEST_F(SamplerWindow_, OwnRootKeyChangesThePitchHeard) {
  OpenOn(0);
  const Integer Before = Crossings(Hear(60, 100));
  QTest::mouseClick(qobject_cast<QCheckBox*>(W->ZoneControl("cbxOwnRootKey")), Qt::LeftButton);
  Type(qobject_cast<TAudioEdit*>(W->ZoneControl("aeIRootKey")), Note(48));
  const TSamplerZone& Z = *S.InstrumentAt(2, 0)->Zones[0];
  EXPECT_EQ(Z.OwnRootKey, 1);
  EXPECT_EQ(Z.RootKey, 48);
  // Root 48 played at 60 sounds an octave up: twice the crossings.
  const Integer After = Crossings(Hear(60, 100));
  EXPECT_NEAR(static_cast<double>(After) / Before, 2.0, 0.05);
}

TEST_F(SamplerWindow_, EnvelopeAttackMovedOnItsSliderIsHeardAndDrawn) {
  OpenOn(0);
  W->PG_InstrSample->setCurrentIndex(1);  // "Env1"
  auto* Attack = qobject_cast<QSlider*>(W->ZoneControl("tbIAttack"));
  ASSERT_NE(Attack, nullptr);
  EXPECT_EQ(Attack->value(), kTimeMin);  // 0 ms
  const Single Open = Peak(Hear(60, 10), 0, 220);
  Attack->setFocus();
  // Paged up from 0 ms to position 0, which stores 1000 ms.
  for (int I = 0; I < 2000 && Attack->value() < 0; ++I) QTest::keyClick(Attack, Qt::Key_PageUp);
  ASSERT_EQ(Attack->value(), 0);
  const TSamplerZone& Z = *S.InstrumentAt(2, 0)->Zones[0];
  EXPECT_EQ(Z.Env1Attack, 1000);
  EXPECT_EQ(Rack->ZoneEdits.back(), 54);
  EXPECT_EQ(W->env1Graph->Attack, 1000);
  EXPECT_EQ(Child<QLabel>("lbl_tbIAttack")->text(), "1.000 sec");
  // 5 ms into a one-second attack the level is far below the open one.
  EXPECT_LT(Peak(Hear(60, 10), 0, 220), Open * 0.02f);
}

TEST_F(SamplerWindow_, TimeSliderPositionsStoreTheirMilliseconds) {
  OpenOn(0);
  W->PG_InstrSample->setCurrentIndex(1);
  auto* Attack = qobject_cast<QSlider*>(W->ZoneControl("tbIAttack"));
  const struct {
    int Position;
    Integer Ms;
  } Cases[] = {{kTimeMin, 0}, {0, 1000}, {1200, 2000}, {kTimeMax, 1024000}};
  for (const auto& C : Cases) {
    Attack->setValue(C.Position);
    EXPECT_EQ(S.InstrumentAt(2, 0)->Zones[0]->Env1Attack, C.Ms) << C.Position;
  }
  // Loaded back, the slider shows the stored time.
  W->LoadZone();
  EXPECT_EQ(Attack->value(), kTimeMax);
}

TEST_F(SamplerWindow_, PanOnThreeSelectedZonesWritesAllWithOneMessage) {
  FillBank();
  S.AddZone(2, 3, OpenZone(IdB, "third"));
  Open();
  Choose(W->cbBanks, 2);
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  Choose(W->cbInstr, 3);
  W->lbISamples->selectAll();
  Rack->ZoneEdits.clear();
  qobject_cast<QSlider*>(W->ZoneControl("tbiPan"))->setValue(127);
  for (const auto& Z : S.InstrumentAt(2, 3)->Zones) EXPECT_FLOAT_EQ(Z->Pan, 1.0f);
  ASSERT_EQ(Rack->ZoneEdits.size(), 1u);
  EXPECT_EQ(Rack->ZoneEdits[0], 52);
}

TEST_F(SamplerWindow_, SampleLoopTypedOnTheSamplesPageKeepsTheNoteSounding) {
  // A 2000-frame sample (45 ms) ends before the 100-ms note unless it loops.
  ASSERT_TRUE(S.NewBank(0));
  const Word Id = S.AddSample(0, SineSample("short", 2000, 100.0))->Id;
  ASSERT_TRUE(S.AddInstrument(0, 0));
  S.AddZone(0, 0, OpenZone(Id, "short"));
  Open();
  Choose(W->cbBanks, 0);
  const std::vector<Single> Once = Hear(60, 100);
  EXPECT_GT(Peak(Once, 0, 1000), 0.0f);
  EXPECT_EQ(Peak(Once, 3000), 0.0f);

  W->PC_Banks->setCurrentWidget(W->PG_Samples);
  Choose(W->cbxLoopType, 1);  // "Forward"
  Type(W->aeLoopEnd, "1900");
  Type(W->aeLoopStart, "100");
  const TSamplerSample& Smp = *S.BankAt(0)->Samples[0];
  EXPECT_EQ(Smp.LoopMode, kLoopForward);
  EXPECT_EQ(Smp.LoopStart, 100);
  EXPECT_EQ(Smp.LoopEnd, 1900);
  const std::vector<Single> Looped = Hear(60, 100);
  EXPECT_GT(Peak(Looped, 3500), 0.9f * Peak(Once, 0, 1000));
  // A start typed at the end moves to end - 1; an end at the start to start + 1.
  Type(W->aeLoopStart, "1900");
  EXPECT_EQ(Smp.LoopStart, 1899);
  Type(W->aeLoopEnd, "50");
  EXPECT_EQ(W->aeLoopEnd->IntValue(), 1900);
  EXPECT_EQ(Smp.LoopEnd, 1900);
}

TEST_F(SamplerWindow_, SampleScaleLabelAndZoom) {
  FillBank();
  Open();
  Choose(W->cbBanks, 2);
  for (auto [Pos, Text] : {std::pair{32768, "Scale - 1.00"}, std::pair{1000, "Scale - 32.77"}}) {
    W->tbsSampleScale->setValue(Pos);
    EXPECT_EQ(W->lblSampleScale->text(), Text);
    EXPECT_FLOAT_EQ(S.BankAt(2)->Samples[0]->Scale, 1.0f / Pos);
  }
  W->SetWaveXZoom(1.0f);
  QTest::mouseClick(W->btnWaveXZoomIn, Qt::LeftButton);
  EXPECT_FLOAT_EQ(W->WaveXZoom(), 1.0f);
  for (int I = 0; I < 8; ++I) QTest::mouseClick(W->btnWaveXZoomOut, Qt::LeftButton);
  EXPECT_NEAR(W->WaveXZoom(), std::pow(1.16, 8), 1e-3);
}

TEST_F(SamplerWindow_, WaveViewDrawsTheSampleAndItsLoopFromPeaksMadeOnce) {
  // A 16 MB sample: 8M frames of a slow ramp with its loop in the middle.
  ASSERT_TRUE(S.NewBank(0));
  auto Big = std::make_unique<TSamplerSample>();
  Big->Name.Assign("big");
  Big->Count = 8 * 1024 * 1024;
  Big->Data.assign(size_t(Big->Count) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Big->Count; ++K) Big->Data[size_t(K)] = static_cast<SmallInt>((K % 65536) / 2 - 16384);
  Big->LoopMode = kLoopForward;
  Big->LoopStart = Big->Count / 2;
  Big->LoopEnd = Big->Count / 4 * 3;
  S.AddSample(0, std::move(Big));
  Open();
  W->resize(1000, 700);
  Choose(W->cbBanks, 0);
  W->PC_Banks->setCurrentWidget(W->PG_Samples);
  W->SetWaveXZoom(1.0f);
  QCoreApplication::processEvents();
  const QImage Shot = W->pbwave1->grab().toImage();
  ASSERT_GT(Shot.width(), 200);
  const QColor Back = Shot.pixelColor(Shot.width() - 3, 2);
  // The loop markers: full-height lines near a half and three quarters.
  auto MarkerNear = [&](double Fraction) {
    const int X0 = static_cast<int>(Shot.width() * Fraction);
    for (int X = X0 - 2; X <= X0 + 2; ++X)
      if (Shot.pixelColor(X, 2) != Back && Shot.pixelColor(X, Shot.height() - 2) != Back) return true;
    return false;
  };
  EXPECT_TRUE(MarkerNear(0.5));
  EXPECT_TRUE(MarkerNear(0.75));
  EXPECT_FALSE(MarkerNear(0.3));
  // The wave itself: drawn pixels around the centre line in most columns.
  int Drawn = 0;
  for (int X = 0; X < Shot.width(); ++X)
    for (int Y = Shot.height() / 2 - 20; Y <= Shot.height() / 2 + 20; Y += 4)
      if (Shot.pixelColor(X, Y) != Back) {
        ++Drawn;
        break;
      }
  EXPECT_GT(Drawn, Shot.width() * 9 / 10);
  // Repaints and zooming read the table made once.
  for (int I = 0; I < 3; ++I) QTest::mouseClick(W->btnWaveXZoomOut, Qt::LeftButton);
  W->sbwave1->HorzScrollBar()->setValue(W->sbwave1->HorzScrollBar()->maximum() / 2);
  W->pbwave1->grab();
  EXPECT_EQ(W->Peaks().Builds(), 1);
}

TEST_F(SamplerWindow_, ZoneCommandsNumberTuneAndRemove) {
  FillBank();
  S.AddZone(2, 3, OpenZone(IdB, "third"));
  S.InstrumentAt(2, 3)->Zones[1]->Tune = 100;
  Open();
  Choose(W->cbBanks, 2);
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  Choose(W->cbInstr, 3);
  W->lbISamples->selectAll();
  IntAnswers = {36, 2};
  W->findChild<QAction*>("NumberSequentially1")->trigger();
  const auto& Zones = S.InstrumentAt(2, 3)->Zones;
  ASSERT_EQ(Zones.size(), 3u);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Zones[size_t(I)]->KeyMin, 36 + 2 * I);
    EXPECT_EQ(Zones[size_t(I)]->KeyMax, 37 + 2 * I);
  }
  // "Tune" by 200 on a zone tuned 100 wraps to 44.
  W->lbISamples->clearSelection();
  W->lbISamples->item(1)->setSelected(true);
  IntAnswers = {200};
  W->findChild<QAction*>("Tune1")->trigger();
  EXPECT_EQ(Zones[1]->Tune, 44);
  // Start 200 is refused with its message.
  W->lbISamples->selectAll();
  IntAnswers = {200};
  W->findChild<QAction*>("NumberSequentially1")->trigger();
  EXPECT_EQ(Errors.back(), "Valid range is 0 .. 127");
  // Removing the middle zone keeps the others in their order.
  W->lbISamples->clearSelection();
  W->lbISamples->item(1)->setSelected(true);
  QTest::mouseClick(W->btnRemoveSample, Qt::LeftButton);
  EXPECT_EQ(Questions.back(), "Delete sample/s from instrument ?");
  ASSERT_EQ(Zones.size(), 2u);
  EXPECT_EQ(Zones[0]->Name.Str(), "low");
  EXPECT_EQ(Zones[1]->Name.Str(), "third");
  EXPECT_EQ(W->lbISamples->count(), 2);
}

TEST_F(SamplerWindow_, AddZonesDuplicateAndMove) {
  FillBank();
  Open();
  Choose(W->cbBanks, 2);
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  Choose(W->cbInstr, 0);
  SamplerDialogs().ChooseSamples = [](const std::string&, const std::vector<std::string>& Names, Integer) {
    EXPECT_EQ(Names.size(), 2u);
    return std::vector<Integer>{1};
  };
  QTest::mouseClick(W->btnAddSample, Qt::LeftButton);
  auto& Zones = S.InstrumentAt(2, 0)->Zones;
  ASSERT_EQ(Zones.size(), 2u);
  EXPECT_EQ(Zones[1]->Name.Str(), "sineB");
  EXPECT_EQ(Zones[1]->SampleRef, S.FindSample(2, IdB));
  W->lbISamples->clearSelection();
  W->lbISamples->setCurrentRow(0);
  QTest::mouseClick(W->btnDuplicateISample, Qt::LeftButton);
  ASSERT_EQ(Zones.size(), 3u);
  EXPECT_EQ(Zones[1]->Name.Str(), "zoneA");
  W->lbISamples->clearSelection();
  W->lbISamples->setCurrentRow(2);
  QTest::mouseClick(W->btnISampleUp, Qt::LeftButton);
  EXPECT_EQ(Zones[1]->Name.Str(), "sineB");
  EXPECT_EQ(W->lbISamples->item(1)->text(), "sineB");
}

TEST_F(SamplerWindow_, InstrumentCommandsNameCopyAndPaste) {
  FillBank();
  Open();
  Choose(W->cbBanks, 2);
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  Choose(W->cbInstr, 5);
  EXPECT_FALSE(W->btnPasteInstr->isEnabled());
  StringAnswer = "";
  QTest::mouseClick(W->btnNewInstr, Qt::LeftButton);
  ASSERT_NE(S.InstrumentAt(2, 5), nullptr);
  EXPECT_EQ(S.InstrumentAt(2, 5)->Name.Str(), "Instr1234");
  EXPECT_EQ(W->cbInstr->itemText(5), "5-Instr1234");
  // An empty new name keeps the old one.
  QTest::mouseClick(W->btnRenameInstr, Qt::LeftButton);
  EXPECT_EQ(S.InstrumentAt(2, 5)->Name.Str(), "Instr1234");
  StringAnswer = "Lead";
  QTest::mouseClick(W->btnRenameInstr, Qt::LeftButton);
  EXPECT_EQ(W->cbInstr->itemText(5), "5-Lead");
  Choose(W->cbInstr, 3);
  QTest::mouseClick(W->btnCopyInstr, Qt::LeftButton);
  Choose(W->cbInstr, 5);
  EXPECT_TRUE(W->btnPasteInstr->isEnabled());
  std::string Asked;
  SetSamplerAskHandler([&Asked](const std::string& T, bool) {
    Asked = T;
    return TSamplerAnswer::Yes;
  });
  QTest::mouseClick(W->btnPasteInstr, Qt::LeftButton);
  SetSamplerAskHandler(nullptr);
  EXPECT_NE(Asked.find("would you like to overwrite it"), std::string::npos);
  EXPECT_EQ(S.InstrumentAt(2, 5)->Zones.size(), 2u);
  EXPECT_EQ(W->lbISamples->count(), 2);
}

TEST_F(SamplerWindow_, ClearingABankAsksByItsState) {
  FillBank();
  S.BankAt(2)->Modified = 0;
  Open();
  Choose(W->cbBanks, 2);
  Answer = false;
  QTest::mouseClick(W->btnDeleteBank, Qt::LeftButton);
  EXPECT_EQ(Questions.back(), "Bank about to be cleared , continue ?");
  ASSERT_NE(S.BankAt(2), nullptr);
  W->edtBankAuthor->setFocus();
  QTest::keyClick(W->edtBankAuthor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(W->edtBankAuthor, "Me");
  EXPECT_EQ(S.BankAt(2)->Header.Author.Str(), "Me");
  EXPECT_TRUE(S.BankAt(2)->Modified);
  Answer = true;
  QTest::mouseClick(W->btnDeleteBank, Qt::LeftButton);
  EXPECT_EQ(Questions.back(),
            "All changes made to the bank that is about to be cleared will be lost . Continue anyway ?");
  EXPECT_EQ(S.BankAt(2), nullptr);
  EXPECT_EQ(W->cbBanks->itemText(2), "2-Empty");
  EXPECT_EQ(W->lbSamples->count(), 0);
}

// New opens the wave editor on a new file and brings the file the user
// saved into the bank; Edit opens the selected sample and brings the saved
// result back in its place.
TEST_F(SamplerWindow_, NewAndEditGoThroughTheWaveEditorAndBringTheSavedFileBack) {
  FillBank();
  Open();
  Choose(W->cbBanks, 2);
  EXPECT_FALSE(W->btnEditSample->isEnabled());
  EXPECT_FALSE(W->btnNewSample->isEnabled());
  auto Save = [](const TSamplerSample& From, const std::string& Path) {
    const std::vector<Byte> Image = WaveFileImage(From);
    FILE* F = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fwrite(Image.data(), 1, Image.size(), F);
    std::fclose(F);
  };
  // The user draws a short sine in the new file and saves it as "drawn".
  const std::string Drawn = (Home / "drawn.wav").string();
  Integer NewRuns = 0;
  SetSamplerNewWaveEditor([&](std::string& Path) {
    ++NewRuns;
    Save(*SineSample("x", 3000, 50.0), Drawn);
    Path = Drawn;
    return true;
  });
  // The editor halves the sample it gets and saves it where it lies.
  std::vector<std::string> Opened;
  SetSamplerWaveEditor([&](TQNAudioFileItems& Items) {
    for (TQNAudioFileItem& Item : Items) {
      Opened.push_back(Item.Path);
      Save(*SineSample("y", 22050, 100.0, 1000), Item.Path);
      Item.Changed = 1;
    }
    return true;
  });
  W->RefreshFromSampler();
  EXPECT_TRUE(W->btnEditSample->isEnabled());
  ASSERT_TRUE(W->btnNewSample->isEnabled());
  QTest::mouseClick(W->btnNewSample, Qt::LeftButton);
  EXPECT_EQ(NewRuns, 1);
  ASSERT_EQ(S.BankAt(2)->Samples.size(), 3u);
  EXPECT_EQ(W->lbSamples->count(), 3);
  bool Found = false;
  for (const auto& Smp : S.BankAt(2)->Samples)
    if (Smp->Name.Str() == "drawn") Found = Smp->Count == 3000;
  EXPECT_TRUE(Found);
  EXPECT_TRUE(S.BankAt(2)->Modified);

  // Edit: the selected sample goes to the editor, the saved file replaces
  // it (same id, so its zones play the edit).
  Integer Row = -1;
  for (Integer I = 0; I < static_cast<Integer>(S.BankAt(2)->Samples.size()); ++I)
    if (S.BankAt(2)->Samples[size_t(I)]->Id == IdA) Row = I;
  ASSERT_GE(Row, 0);
  W->lbSamples->setCurrentRow(Row);
  Integer Preselected = -1;
  SamplerDialogs().ChooseSamples = [&](const std::string&, const std::vector<std::string>&, Integer Pre) {
    Preselected = Pre;
    return std::vector<Integer>{Pre};
  };
  QTest::mouseClick(W->btnEditSample, Qt::LeftButton);
  EXPECT_EQ(Preselected, Row);
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_NE(Opened[0].find("sineA"), std::string::npos) << Opened[0];
  const TSamplerSample* Edited = S.FindSample(2, IdA);
  ASSERT_NE(Edited, nullptr);
  EXPECT_EQ(Edited->Count, 22050);
  EXPECT_EQ(S.InstrumentAt(2, 0)->Zones[0]->SampleRef, Edited);
}

TEST_F(SamplerWindow_, ClosingTheWindowLetsTheSamplerMakeANewOne) {
  Open();
  EXPECT_EQ(S.FWindow, W);
  QPointer<TAForm_Sampler> Old(W);
  W->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Old.isNull());
  EXPECT_EQ(S.FWindow, nullptr);
  S.PreviewNote(60, true);  // no window: nothing happens
  InstallSamplerWindow(&S, &Song, Frame);
  S.ShowEditor();
  ASSERT_NE(S.FWindow, nullptr);
  W = static_cast<TAForm_Sampler*>(S.FWindow);
  EXPECT_TRUE(W->isVisible());
}

// With [WINDOW] MDISampler off the window is one of its own, still owned by
// the project window: it is not in the project's MDI area, and it goes
// when the project window does, the sampler forgetting it.
TEST_F(SamplerWindow_, WithTheChildWindowSettingOffItIsAWindowOfItsOwn) {
  TVornaApplication App;
  TVornaApplication* const Before = VornaApp;
  VornaApp = &App;
  App.MDISampler = false;
  Open();
  VornaApp = Before;
  ASSERT_NE(W, nullptr);
  QPointer<TAForm_Sampler> Window(W);
  EXPECT_TRUE(W->isWindow());
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(W->MDISubWindow(), nullptr);
  EXPECT_EQ(W->parentWidget(), Frame);
  auto* Area = qobject_cast<QMdiArea*>(Frame->centralWidget());
  ASSERT_NE(Area, nullptr);
  EXPECT_TRUE(Area->subWindowList().isEmpty());
  delete Frame;
  Frame = nullptr;
  EXPECT_TRUE(Window.isNull());
  EXPECT_EQ(S.FWindow, nullptr);
}
