// Kill during save: for each kind of document the studio saves, a child
// process saves a new version over an old one and is killed (SIGKILL) at a
// random moment of the save; the files left on disk must then be the old
// version or the new one, byte for byte, as the program sees them. Run it
// by hand (it takes a few minutes; it is not part of the test run):
//
//   vorna_killsave [kills-per-kind] [kind-pattern]
//
// It prints one line per kind: kills, how many left the old files, how many
// the new ones, how many anything else (a failure), how many a mix of old
// and new files (a failure: a state the user never saved), then the
// temporary files found beside the document straight after the kills and
// those still there after the program's next open of the document (the
// project saved with its banks, which is also where that kind is judged
// old, new or mixed) or its next save (every other kind). A project saved
// with its banks also shows how often the files on disk were mixed right
// after the kill, before the open finished the save; its first open after
// each kill is itself killed early on, so the open that judges it takes
// up a recovery cut short. The exit code is 1
// when any document was neither version, a mix, or a temporary file
// outlived the next open or save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/app/vornaapp.h"
#include "instruments/instrumentcards.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/templates/instrtemplate1osc.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "rack/presets/tonecellfile.h"
#include "rack/rack/synth.h"
#include "sampler/files/bankfile.h"
#include "sampler/files/bankfiles.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "sequencer/edittools/quantize.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/project/projectfile.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"
#include "waveeditor/editor/wavefile.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriter.h"
#include "waveeditor/export/exportwriterbase.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<char> Bytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(In), {});
}

// One kind of document: Save(v, path) writes version v (0 old, 1 new) of
// a document built before the fork, through the studio's own save path.
// Files lists the files the document is made of (the path alone unless
// given); Open, where given, is the program's next open of the document.
struct TKind {
  const char* Name;
  const char* Extension;
  std::function<void()> Build;
  std::function<bool(int Version, const std::string& Path)> Save;
  std::function<std::vector<std::string>(const std::string& Path)> Files = {};
  std::function<void(const std::string& Path)> Open = {};
};

// ---- The documents ----------------------------------------------------------------

std::unique_ptr<TSamplerSample> Ramp(const char* Name, Integer Frames, Integer Step) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->Data.assign(size_t(Frames) + kSampleDataPadValues, 0);
  for (Integer i = 0; i < Frames; ++i) S->Data[size_t(i)] = SmallInt(i * Step);
  return S;
}

// Two samplers of one bank each, the new one larger.
TSampler gSamplers[2];
void BuildSamplers() {
  for (int v = 0; v < 2; ++v) {
    TSampler& S = gSamplers[v];
    S.FreeAllBanks();
    S.NewBank(0);
    const Word Id = S.AddSample(0, Ramp("take", 200000 + 50000 * v, 3 + v))->Id;
    S.AddInstrument(0, 1);
    TSamplerZone Z = MakeDefaultZone();
    Z.SampleId = Id;
    S.AddZone(0, 1, Z);
    S.BankAt(0)->Path = SystemDir + "take" + std::to_string(v) + ".wbf";
  }
}

// Two songs of dense notes; each plays its own sampler.
std::unique_ptr<TSequencer> gSongs[2];
void BuildSongs() {
  BuildSamplers();
  SetProjectClock([] { return 46000.5; });
  for (int v = 0; v < 2; ++v) {
    gSongs[v] = std::make_unique<TSequencer>();
    TSequencer& Q = *gSongs[v];
    Q.SetSampler(&gSamplers[v]);
    Q.NewSong();
    for (Integer k = 1; k <= 4; ++k) {
      TSequencerTrack* T = Q.Tracks()->AddTrack(k);
      for (Integer i = 0; i < 2000 + 500 * v; ++i) {
        TEventRecord* E = NewEventRecord();
        E->Kind = ekNoteOn, E->Time = i * 12, E->Data1 = 30 + (i * 7 + k) % 60, E->Data2 = 1 + (i + v) % 127;
        E->Duration = 10, E->Channel = Byte(k);
        T->Events()->Add(E);
      }
    }
  }
}

TKQMaster* gDesigns[2];
void BuildDesigns() {
  for (int v = 0; v < 2; ++v) {
    gDesigns[v] = new TKQMaster(nullptr);
    for (Integer i = 0; i < 300 + 100 * v; ++i) {
      TProcessorInfo Info;
      Info.TypeId = 127;  // Add2
      Info.IsNew = 1;
      gDesigns[v]->Design->CreateProcessor(Info);
    }
  }
}

std::unique_ptr<TSynth> gRacks[2];
void BuildRacks() {
  static const bool Registered = RegisterInstrumentCards();
  (void)Registered;
  for (int v = 0; v < 2; ++v) {
    gRacks[v] = std::make_unique<TSynth>();
    gRacks[v]->AddHiddenSamplerCard();
    gRacks[v]->AddMasterCard();
    // The new rack holds a synth card more.
    if (v == 1 && !gRacks[v]->AddCard(kKQSynth1LibraryName, 10, 10, gRacks[v]->NextCardID(), false)) std::abort();
  }
}

// A 16-bit stereo source of Frames frames for the wave editor and export.
std::vector<Single> gAudio[2];
TWaveFile* gWaves[2];
void BuildAudio() {
  for (int v = 0; v < 2; ++v) {
    const size_t Frames = 600000 + 200000 * size_t(v);
    gAudio[v].resize(2 * Frames);
    for (size_t i = 0; i < gAudio[v].size(); ++i) gAudio[v][i] = Single((i * (7 + v)) % 4000) - 2000.0f;
    const std::string Source = SystemDir + "source" + std::to_string(v) + ".wav";
    TAudioFormat F;
    std::unique_ptr<TExportWriter> W = CreateExportWriter(F);
    if (!W || !W->Open(Source, 2) || !W->WriteBlock(gAudio[v].data(), Frames) || !W->Close()) std::abort();
    gWaves[v] = new TWaveFile;
    if (!gWaves[v]->Open(Source)) std::abort();
  }
}

TToneCellFile gPresets[2];
TQuantizeFile gQuantize[2];
void BuildPresets() {
  for (int v = 0; v < 2; ++v) {
    gPresets[v].SetCardName("KQSYNTH1");
    for (Integer i = 0; i < 3000 + 1000 * v; ++i)
      gPresets[v].AddPreset("preset " + std::to_string(i), std::vector<Integer>(64, i + v));
    for (Integer i = 0; i < 20000 + 5000 * v; ++i) {
      TQuantizePreset P;
      P.Name = "grid " + std::to_string(i);
      gQuantize[v].Add(P);
    }
  }
}

// Two projects of a song and two banks each, the new one larger; each
// saves its banks beside the project file, all in one save.
std::unique_ptr<TProjectList> gProjectList;
TVornaProject* gProjects[2];
void BuildProjects() {
  if (gProjectList) return;
  VornaApplicationStartup();
  RegisterSampler1Card();
  SetProjectClock([] { return 46000.5; });
  // A bank without a file yet is asked for one: the name proposed, beside
  // the project.
  SamplerDialogs().SaveFile = [](const TSamplerFileDialog& D) {
    return IncludeTrailingPathDelimiter(D.Folder) + D.FileName;
  };
  gProjectList = std::make_unique<TProjectList>(nullptr);
  for (int v = 0; v < 2; ++v) {
    if (!gProjectList->NewProject()) std::abort();
    gProjects[v] = dynamic_cast<TVornaProject*>(gProjectList->GetProject(gProjectList->Count() - 1));
    TSampler& S = *gProjects[v]->Sampler();
    for (Integer b = 0; b < 2; ++b) {
      if (!S.NewBank(b)) std::abort();
      S.AddSample(b, Ramp("take", 150000 + 50000 * v, 3 + v + b));
    }
    TSequencerTrack* T = gProjects[v]->Sequencer()->Tracks()->AddTrack(1);
    for (Integer i = 0; i < 2000 + 500 * v; ++i) {
      TEventRecord* E = NewEventRecord();
      E->Kind = ekNoteOn, E->Time = i * 12, E->Data1 = 30 + (i * 7) % 60, E->Data2 = 1 + (i + v) % 127;
      E->Duration = 10, E->Channel = 1;
      T->Events()->Add(E);
    }
  }
}

std::vector<std::string> ProjectFiles(const std::string& Path) {
  const fs::path Dir = fs::path(Path).parent_path();
  return {Path, (Dir / "bank0.wbf").string(), (Dir / "bank1.wbf").string()};
}

bool SaveProject(int v, const std::string& Path) {
  TVornaProject& P = *gProjects[v];
  const std::vector<std::string> Files = ProjectFiles(Path);
  for (Integer b = 0; b < 2; ++b) {
    TSamplerBank* Bank = P.Sampler()->BankAt(b);
    Bank->Path = Files[size_t(b) + 1];
    Bank->Modified = 1;
    Bank->Untitled = 0;
  }
  P.Sequencer()->SetFileName(Path);
  P.SetUntitled(false);
  P.Sequencer()->SetModified(true);
  return P.Save();
}

// The program's next open of the project, as the user's File > Open.
void OpenProject(const std::string& Path) {
  TProjectList List(nullptr);
  if (!List.OpenFile(Path)) std::abort();
}

bool SaveMemory(TMemoryStream& M, const std::string& Path) { return M.SaveToFile(Path); }

std::vector<TKind> Kinds() {
  return {
      {"project .cmc", ".cmc", BuildSongs,
       [](int v, const std::string& P) { return gSongs[v]->SaveToFile(P, true); }},
      {"project .cmw", ".cmw", BuildSongs,
       [](int v, const std::string& P) { return gSongs[v]->SaveToFile(P, true); }},
      {"bank .wbf", ".wbf", BuildSamplers,
       [](int v, const std::string& P) {
         TMemoryStream M;
         return WriteBank(gSamplers[v], M, 0) && SaveMemory(M, P);
       }},
      {"wavetable config .wtf", ".wtf", BuildSamplers,
       [](int v, const std::string& P) {
         TMemoryStream M;
         WriteConfig(gSamplers[v], M);
         return SaveMemory(M, P);
       }},
      {"design .tcd", ".tcd", BuildDesigns,
       [](int v, const std::string& P) {
         return SaveDesignFile(*gDesigns[v]->Design, P, gDesigns[v], 1) == 1;
       }},
      {"card presets .pch", ".pch", BuildPresets,
       [](int v, const std::string& P) {
         gPresets[v].SetFileName(P);
         gPresets[v].SetModified(true);
         return gPresets[v].Save();
       }},
      {"rack .tcf", ".tcf", BuildRacks, [](int v, const std::string& P) { return gRacks[v]->SaveConfigFile(P); }},
      {"exported audio (encoder writer)", ".wav", BuildAudio,
       [](int v, const std::string& P) {
         TAudioFormat F;
         std::unique_ptr<TExportWriter> W = CreateExportWriter(F);
         return W && W->Open(P, 2) && W->WriteBlock(gAudio[v].data(), gAudio[v].size() / 2) && W->Close();
       }},
      {"exported song (PCM writer)", ".wav", BuildAudio,
       [](int v, const std::string& P) {
         std::unique_ptr<TAudioFileWriter> W = CreateAudioFileWriter(MakePCMExportFormat(2, 44100, 16));
         std::string E;
         return W && W->Open(P, MakePCMExportFormat(2, 44100, 16), E) &&
                W->Write(gAudio[v].data(), Integer(gAudio[v].size() / 2), E) && W->Close(E);
       }},
      {"wave editor save", ".wav", BuildAudio, [](int v, const std::string& P) { return gWaves[v]->WriteTo(P); }},
      {"edit-tool presets", ".qnt", BuildPresets, [](int v, const std::string& P) { return gQuantize[v].Save(P); }},
      {"project saved with its banks", ".cmc", BuildProjects, SaveProject, ProjectFiles, OpenProject},
  };
}

// Every file in the document's folder that is not one of its files.
size_t TempFiles(const std::string& Dir, const std::vector<std::string>& Files) {
  size_t N = 0;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Dir, Ec))
    if (std::find(Files.begin(), Files.end(), E.path().string()) == Files.end()) ++N;
  return N;
}

std::vector<std::vector<char>> Contents(const std::vector<std::string>& Files) {
  std::vector<std::vector<char>> C;
  for (const std::string& F : Files) C.push_back(Bytes(F));
  return C;
}

enum class TFound { Old, New, Mix, Other };
TFound Compare(const std::vector<std::vector<char>>& Got, const std::vector<std::vector<char>>& Old,
               const std::vector<std::vector<char>>& New) {
  size_t Olds = 0, News = 0;
  for (size_t i = 0; i < Got.size(); ++i) {
    if (Got[i] == Old[i]) ++Olds;
    else if (Got[i] == New[i]) ++News;
    else return TFound::Other;
  }
  return Olds == Got.size() ? TFound::Old : News == Got.size() ? TFound::New : TFound::Mix;
}

// Runs Work in a child process and kills it (SIGKILL) after Ms.
void KillAfter(double Ms, const std::function<bool()>& Work) {
  const auto Delay = std::chrono::duration<double, std::milli>(Ms);
  const pid_t Pid = ::fork();
  if (Pid == 0) ::_exit(Work() ? 0 : 1);
  const auto Until = Clock::now() + Delay;
  while (Clock::now() < Until) {
  }
  ::kill(Pid, SIGKILL);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Count = Argc > 1 ? std::atoi(Argv[1]) : 200;
  const std::string Pattern = Argc > 2 ? Argv[2] : "";
  char Tmpl[] = "/tmp/vorna-killsave-XXXXXX";
  if (!::mkdtemp(Tmpl)) return 2;
  ::setenv("VORNA_HOME", Tmpl, 1);
  InitializeBaseFolders();
  InitWaveWorkPaths(std::string(Tmpl));
  SetErrorMessageHandler([](const std::string&) {});
  SetConfirmationHandler([](const std::string&) { return true; });
  std::mt19937 Random(20261217);
  int Failed = 0;
  std::printf("%-32s %6s %6s %6s %6s %6s %8s %8s %10s\n", "kind", "kills", "old", "new", "other", "mix", "temps",
              "after", "save ms");
  int Index = 0;
  for (const TKind& K : Kinds()) {
    if (!Pattern.empty() && std::string(K.Name).find(Pattern) == std::string::npos) continue;
    K.Build();
    // A folder of its own per kind: everything in it but the document's
    // files is a temporary file that a save left.
    const std::string Dir = std::string(Tmpl) + "/docs/" + std::to_string(++Index) + "/";
    const std::string Target = Dir + "target" + K.Extension;
    const std::vector<std::string> Files = K.Files ? K.Files(Target) : std::vector<std::string>{Target};
    auto Clear = [&] {
      fs::remove_all(Dir);
      fs::create_directories(Dir);
    };
    // Each version saved twice: the second save over the first is the one
    // the kills see (a first save may still give banks their files).
    Clear();
    if (!K.Save(1, Target) || !K.Save(1, Target)) {
      std::printf("%-32s the document could not be saved\n", K.Name);
      ++Failed;
      continue;
    }
    const auto New = Contents(Files);
    Clear();
    if (!K.Save(0, Target) || !K.Save(0, Target)) std::abort();
    const auto Old = Contents(Files);
    // The save's length, measured in a child as the kills see it.
    double Ms = 0;
    for (int i = 0; i < 3; ++i) {
      K.Save(0, Target);
      const auto T0 = Clock::now();
      const pid_t Pid = ::fork();
      if (Pid == 0) ::_exit(K.Save(1, Target) ? 0 : 1);
      int Status = 0;
      ::waitpid(Pid, &Status, 0);
      Ms = std::max(Ms, std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
    }
    // The open's length likewise, where the kind has one: the first open
    // after each kill is killed too, in the first tenth of it, where it
    // finishes what the killed save left.
    double OpenMs = 0;
    for (int i = 0; K.Open && i < 3; ++i) {
      const auto T0 = Clock::now();
      const pid_t Pid = ::fork();
      if (Pid == 0) {
        K.Open(Target);
        ::_exit(0);
      }
      int Status = 0;
      ::waitpid(Pid, &Status, 0);
      OpenMs = std::max(OpenMs, std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
    }
    int Found[4] = {}, MixedAtKill = 0;
    size_t Temps = 0, After = 0;
    std::uniform_real_distribution<double> When(0.0, Ms * 1.2), OpenWhen(0.0, OpenMs * 0.1);
    for (int i = 0; i < Count; ++i) {
      Clear();
      if (!K.Save(0, Target)) std::abort();
      KillAfter(When(Random), [&] { return K.Save(1, Target); });
      Temps += TempFiles(Dir, Files);
      if (K.Open) {
        MixedAtKill += Compare(Contents(Files), Old, New) == TFound::Mix;
        KillAfter(OpenWhen(Random), [&] {
          K.Open(Target);
          return true;
        });
        K.Open(Target);
        ++Found[int(Compare(Contents(Files), Old, New))];
      } else {
        ++Found[int(Compare(Contents(Files), Old, New))];
        // The next save of the same file clears what the killed one left.
        if (!K.Save(0, Target)) std::abort();
      }
      After += TempFiles(Dir, Files);
    }
    std::printf("%-32s %6d %6d %6d %6d %6d %8zu %8zu %10.1f\n", K.Name, Count, Found[int(TFound::Old)],
                Found[int(TFound::New)], Found[int(TFound::Other)], Found[int(TFound::Mix)], Temps, After, Ms);
    if (K.Open) std::printf("%-32s mixed on disk right after the kill, before the open: %d\n", "", MixedAtKill);
    std::fflush(stdout);
    if (Found[int(TFound::Other)] > 0 || Found[int(TFound::Mix)] > 0 || After > 0) ++Failed;
  }
  std::error_code Ec;
  fs::remove_all(Tmpl, Ec);
  return Failed > 0 ? 1 : 0;
}
