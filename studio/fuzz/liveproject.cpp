// Project bodies opened into a live studio. The input's first byte picks
// ".cmc" or ".cmw"; the rest is a project body, packed here into a valid
// head so that every mutation reaches the body's readers. A studio built as
// the program builds one (song, sampler, a rack of real cards, tracks on
// every kind of card ID, notes sounding) opens it through File > Open's
// road. A refused body must leave song, banks and rack as they were; a
// loaded one must play, save, and open again.
//
// The studio is built once and serves every input it refuses (a refusal
// leaves it as it was, which is what is checked); only a body it loaded
// has changed it, and a new one is built for the next input.
//
// With VORNA_FUZZ_WRITE_SEEDS=DIR set, the target writes its seeds (bodies
// the studio's own save wrote) into DIR and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/files/bankfile.h"
#include "sequencer/project/projectfile.h"
#include "studio/tests/livestudio.h"

using namespace livestudio;

namespace {

const char* Extension(bool Embedded) { return Embedded ? ".cmw" : ".cmc"; }

std::string HomeFile(const std::string& Name) { return vornafuzz::HomeDir() + "/" + Name; }

// The song, banks and rack as the studio would save them (a ".cmw" carries
// the banks whole), with the clock held still.
std::vector<Byte> Fingerprint(const Studio& S) {
  const std::string Path = HomeFile("fingerprint.cmw");
  std::string Error;
  if (!S.Song().SaveToFile(Path, false, &Error)) {
    std::fprintf(stderr, "the live song could not be saved: %s\n", Error.c_str());
    std::abort();
  }
  TMemoryStream M;
  if (!M.LoadFromFile(Path)) std::abort();
  return M.Data();
}

bool WriteProject(const std::vector<Byte>& Body, const std::string& Path) {
  std::vector<Byte> Packed;
  if (!CompressBody(Body, Packed)) return false;
  TMemoryStream M;
  return StreamWriteSignature(M, kSignatureSong) && StreamWriteVersion(M) && StreamWriteByte(M, 1) &&
         StreamWriteInteger(M, Integer(Packed.size())) && StreamWriteBytes(M, Packed.data(), Packed.size()) &&
         M.SaveToFile(Path);
}

std::vector<Byte> BodyOf(const std::string& Path) {
  TMemoryStream M;
  std::vector<Byte> Body;
  if (!M.LoadFromFile(Path) || M.Data().size() < kProjectHeadSize ||
      !DecompressBody(M.Memory() + kProjectHeadSize, M.Data().size() - kProjectHeadSize, Body))
    std::abort();
  return Body;
}

void WriteSeeds(const std::string& Dir) {
  std::filesystem::create_directories(Dir);
  for (bool Embedded : {false, true}) {
    TProjectList List;
    Studio S(List);
    S.SampleFrames = 600;
    if (!S.Fill(300, 2, true)) std::abort();
    if (!Embedded) {
      // A ".cmc" refers to bank files: these lie in the home folder.
      for (Integer B : {0, 3}) {
        TMemoryStream Image;
        const std::string Path = HomeFile("bank" + std::to_string(B) + ".wbf");
        if (!WriteBank(S.Sampler(), Image, B) || !Image.SaveToFile(Path)) std::abort();
        S.Sampler().BankAt(B)->Path = Path;
      }
    }
    const std::string Path = HomeFile(std::string("seed") + Extension(Embedded));
    std::string Error;
    if (!S.Song().SaveToFile(Path, true, &Error)) std::abort();
    std::vector<Byte> Input = BodyOf(Path);
    Input.insert(Input.begin(), Byte(Embedded));
    TMemoryStream Out(std::move(Input));
    if (!Out.SaveToFile(Dir + "/seed-" + std::string(Extension(Embedded) + 1))) std::abort();
  }
}

}  // namespace

namespace {

// The live studio the inputs open into, with what it saves and what its
// synth tracks play to before any input.
struct TLive {
  TProjectList List;
  std::unique_ptr<Studio> S;
  std::vector<Byte> Before;
  TTrackCards Cards;

  void Build() {
    S.reset();
    S = std::make_unique<Studio>(List);
    S->SampleFrames = 600;
    if (!S->Fill(500, 1)) std::abort();
    S->Play(5);
    Before = Fingerprint(*S);
    Cards = S->TrackCards();
  }
};

TLive* Live = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  VornaApplicationStartup();
  RegisterSampler1Card();
  SetProjectClock([] { return 46000.5; });
  if (const char* Dir = std::getenv("VORNA_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(Dir);
    std::exit(0);
  }
  Live = new TLive;
  Live->Build();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const bool Embedded = Data[0] & 1;
  const std::string Path = HomeFile(std::string("input") + Extension(Embedded));
  if (!WriteProject(std::vector<Byte>(Data + 1, Data + Size), Path)) return 0;

  Studio& S = *Live->S;
  if (!S.Project->LoadFromFile(Path)) {
    if (Fingerprint(S) != Live->Before || S.TrackCards() != Live->Cards) {
      std::fprintf(stderr, "a refused project changed the live song\n");
      std::abort();
    }
    return 0;
  }
  if (!S.TracksFollowTheRack()) {
    std::fprintf(stderr, "a track kept a card the rack does not hold\n");
    std::abort();
  }
  S.Play(10);
  const std::string Again = HomeFile(std::string("again") + Extension(Embedded));
  std::string Error;
  if (!S.Song().SaveToFile(Again, false, &Error)) {
    std::fprintf(stderr, "a loaded project could not be saved: %s\n", Error.c_str());
    std::abort();
  }
  {
    TProjectList List2;
    Studio T(List2);
    T.SampleFrames = 600;
    if (!T.Fill(700, 2)) std::abort();
    if (!T.Project->LoadFromFile(Again)) {
      std::fprintf(stderr, "a project saved from a loaded one does not load\n");
      std::abort();
    }
    T.Play(5);
  }
  Live->Build();
  return 0;
}
