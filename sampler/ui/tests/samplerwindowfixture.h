// A sampler window as the project shows it: a song, a rack with its master
// and hidden Sampler1 card, the project's sampler and an MDI frame. The
// questions the window asks are answered by the fixture and recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackdialogs.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/files/wavefile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/ui/samplerquestions.h"
#include "sampler/ui/samplerwindow.h"
#include "sequencer/song/sequencer.h"

namespace samplerwindowtest {

// Qt allows one application object per process, so an existing one is reused. A new one is never
// deleted, and its arguments are static because QApplication keeps references to them for as long
// as it lives.
inline QApplication* App() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  static int Argc = 1;
  static char Name[] = "sampler_ui_tests";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

class TFrame : public TVornaForm {
 public:
  TFrame() {
    setCentralWidget(new QMdiArea(this));
    resize(1100, 760);
  }
};

// A rack that counts the zone-edit messages it passes on.
class TCountingRack : public TSynth {
 public:
  using TSynth::TSynth;
  Integer BroadcastMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override {
    // P4 carries a Single packed into the message parameter; it is rounded to a whole number
    // before it is recorded. The list grows until a test clears it, so clear it just before the
    // edit under test.
    if (Code == kSamplerZoneEditedMessage) ZoneEdits.push_back(RoundToInt(MessageParamToSingle(P4)));
    return TSynth::BroadcastMessage(Code, P1, P2, P3, P4);
  }
  std::vector<Integer> ZoneEdits;
};

// A sine of Period frames at Level, Frames long.
inline std::unique_ptr<TSamplerSample> SineSample(const std::string& Name, Integer Frames, double Period,
                                                  SmallInt Level = 8000) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->RootKey = 60;
  S->WaveHeader.DataSize = static_cast<Cardinal>(Frames * 2);
  // Count leaves out the padding, while Data holds it as zeros after the last frame. DataSize is
  // in bytes, two for each value: 441 frames give 882. With Period 100 the sine reaches Level at
  // frame 25.
  S->Data.assign(size_t(Frames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K)
    S->Data[size_t(K)] = static_cast<SmallInt>(std::lround(Level * std::sin(2 * M_PI * K / Period)));
  return S;
}

// A zone that sounds at once at full level.
inline TSamplerZone OpenZone(Word Id, const std::string& Name) {
  // Whatever is not set below keeps the value of the default zone.
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Name.Assign(Name);
  Z.Env1Attack = Z.Env1Hold0 = Z.Env1Decay = 0;
  Z.Env1Sustain = 1.0f;
  Z.Env1Log = 0;
  Z.Env1Release = 0;
  return Z;
}

// SetUp joins the song, sampler and rack and installs handlers that capture this fixture; TearDown
// has to undo all of it, as those handlers outlast a single test. A derived class that overrides
// either one must call the base version.
class SamplerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The process id keeps test programs running side by side out of each other's folders;
    // whatever an earlier process with the same id left behind is removed first.
    Home = std::filesystem::temp_directory_path() / ("vorna-samplerwin-" + std::to_string(::getpid()));
    std::filesystem::remove_all(Home);
    std::filesystem::create_directories(Home);
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    InitializeBaseFolders();
    // A failure here ends SetUp with Rack and Frame still null. TearDown runs even then, and copes
    // because deleting or resetting null does nothing.
    ASSERT_TRUE(RegisterSampler1Card());
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
    SetConfirmationHandler([this](const std::string& T) {
      Questions.push_back(T);
      return Answer;
    });
    SetInfoMessageHandler([this](const std::string& T) { Infos.push_back(T); });
    // The offered default D is returned only when StringOk is false and StringAnswer is empty.
    // With the initial settings the question is therefore accepted with an empty text.
    SetSamplerAskStringHandler([this](const std::string& C, const std::string& D, std::string& T) {
      Questions.push_back(C);
      T = StringAnswer.empty() && !StringOk ? D : StringAnswer;
      return StringOk;
    });
    // Answers are used up from the front, one for each question. Once none are left, the question
    // is cancelled and V gets the default.
    SetAskIntegerHandler([this](const std::string& C, const std::string&, Integer D, Integer& V) {
      Questions.push_back(C);
      if (IntAnswers.empty()) {
        V = D;
        return false;
      }
      V = IntAnswers.front();
      IntAnswers.erase(IntAnswers.begin());
      return true;
    });
    Rack = std::make_unique<TCountingRack>(nullptr, &Song, &S);
    // The sampler's messages go through the counting override, so an edit made in the window ends
    // up in ZoneEdits. The lambda looks Rack up at the time of the call.
    S.SetRack(Rack.get(), [this](Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
      Rack->BroadcastMessage(Code, P1, P2, P3, P4);
    });
    Song.SetSynthMaster(Rack.get());
    Song.SetSampler(&S);
    Rack->Initialize();
    Frame = new TFrame;
    Frame->show();
  }
  void TearDown() override {
    // The frame goes first, while the rack, song and sampler are still joined. The song and the
    // sampler then let go of the rack before it is destroyed, so neither is left with a dangling
    // pointer.
    delete Frame;
    SetSamplerWaveEditor(nullptr);
    SetSamplerNewWaveEditor(nullptr);
    SetSoundFontImportDialog(nullptr);
    SamplerDialogs().ChooseSamples = nullptr;
    SetSamplerAskStringHandler(nullptr);
    SetSamplerAskHandler(nullptr);
    SetAskIntegerHandler(nullptr);
    SetInfoMessageHandler(nullptr);
    SetConfirmationHandler(nullptr);
    SetErrorMessageHandler(nullptr);
    Song.SetSynthMaster(nullptr);
    Song.SetSampler(nullptr);
    S.SetRack(nullptr, nullptr);
    Rack.reset();
    RegisterToneCellFactory("NewCardForSampler1", nullptr);
    std::filesystem::remove_all(Home);
  }

  // Pending events are processed before returning, so a test meets the window after its first
  // round of posted work. Child needs W, which is set here.
  TAForm_Sampler* Open() {
    W = ShowSamplerWindow(&S, &Song, Frame);
    QCoreApplication::processEvents();
    return W;
  }

  template <class T>
  T* Child(const char* Name) {
    T* C = W->findChild<T*>(Name);
    // A missing control is a non-fatal failure: the test goes on with a null pointer.
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }

  // Picks entry Index of a combo box with the keyboard, as a user does.
  static void Choose(QComboBox* Combo, int Index) {
    // Home goes to entry 0 and each Down moves one further. Key presses make the combo box emit
    // activated, which setCurrentIndex alone would not do.
    Combo->setFocus();
    QTest::keyClick(Combo, Qt::Key_Home);
    for (int I = 0; I < Index; ++I) QTest::keyClick(Combo, Qt::Key_Down);
    ASSERT_EQ(Combo->currentIndex(), Index);
  }
  // Types Text into a numeric edit and leaves it, which takes the value.
  static void Type(TAudioEdit* Edit, const QString& Text) {
    Edit->EditBox()->setFocus();
    Edit->EditBox()->clear();
    QTest::keyClicks(Edit->EditBox(), Text);
    // The focus event is sent directly, so the value is taken even where the desktop never gives
    // the window real focus.
    QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Edit->EditBox(), &Out);
  }
  static QString Note(Integer N) {
    ShortString Name;
    NoteNumberToName(N, Name);
    return QString::fromLatin1(Name.c_str());
  }

  // One 1-ms slice of the rack (44.1 kHz stereo).
  std::vector<Single> Slice() {
    // 88 values are 44 stereo frames, or 0.998 ms, so 1000 slices make 44000 frames, slightly less
    // than a second. The block's byte size counts four bytes for each Single.
    std::vector<Single> Data(88, 0.0f);
    TSoundEngineAudioBlock B{Data.data(), 88, 88 * 4, nullptr, 0};
    Rack->RenderBuffer(B);
    return Data;
  }
  // The left channel of Ms slices.
  std::vector<Single> Render(Integer Ms) {
    std::vector<Single> L;
    for (Integer I = 0; I < Ms; ++I) {
      const std::vector<Single> D = Slice();
      for (size_t K = 0; K < D.size(); K += 2) L.push_back(D[K]);
    }
    return L;
  }
  // From and To are indexes into V, not times. To is cut to the length, and an empty range gives
  // 0.
  static Single Peak(const std::vector<Single>& V, size_t From = 0, size_t To = SIZE_MAX) {
    Single P = 0;
    for (size_t I = From; I < std::min(To, V.size()); ++I) P = std::max(P, std::fabs(V[I]));
    return P;
  }
  // Zero counts as positive, so 1, 0, -1 is one crossing. A sine crosses twice a period: 441 Hz
  // over Render(1000) gives about 880.
  static Integer Crossings(const std::vector<Single>& V) {
    Integer N = 0;
    for (size_t I = 1; I < V.size(); ++I)
      if ((V[I - 1] < 0) != (V[I] < 0)) ++N;
    return N;
  }

  std::filesystem::path Home;
  // The rack holds pointers to S and Song; being declared after them, it is also destroyed before
  // them.
  TSampler S;
  TSequencer Song;
  std::unique_ptr<TCountingRack> Rack;
  TFrame* Frame = nullptr;
  TAForm_Sampler* W = nullptr;
  std::vector<std::string> Errors, Questions, Infos;
  bool Answer = true;
  bool StringOk = true;
  std::string StringAnswer;
  std::vector<Integer> IntAnswers;
};

}  // namespace samplerwindowtest
