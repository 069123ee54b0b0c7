// The memory a MIDI file import takes: a format-1 file of N events (half
// note-ons, half note-offs, running status, spread over tracks of at most
// 100,000 events) is imported into a song in a child process, which reports
// its resident memory before the import, at the import's peak and after it
// (what the song then holds). Run it by hand:
//
//   vorna_midimemory [events, default 10000000]
//
// It prints the file's size and, per event, the peak beyond the file and
// what the song keeps.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sequencer/song/sequencer.h"

namespace {

void Put32(std::vector<Byte>& B, Cardinal V) {
  for (int S = 24; S >= 0; S -= 8) B.push_back(Byte(V >> S));
}

std::vector<Byte> SongFile(long Events) {
  constexpr long kPerTrack = 99000;
  const long Tracks = (Events + kPerTrack - 1) / kPerTrack;
  std::vector<Byte> File{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, Byte((Tracks + 1) >> 8), Byte(Tracks + 1), 0, 96};
  const Byte Conductor[] = {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  File.insert(File.end(), std::begin(Conductor), std::end(Conductor));
  for (long T = 0; T < Tracks; ++T) {
    const long N = std::min(kPerTrack, Events - T * kPerTrack) / 2 * 2;
    std::vector<Byte> Body{0, Byte(0x90 | (T % 16)), 60, 100};
    for (long i = 1; i < N; ++i) {
      Body.push_back(i % 2 ? 12 : 0);  // delta
      Body.push_back(Byte(48 + (i / 2) % 24));
      Body.push_back(i % 2 ? 0 : 100);  // velocity 0 ends the note
    }
    Body.insert(Body.end(), {0, 0xFF, 0x2F, 0});
    File.insert(File.end(), {'M', 'T', 'r', 'k'});
    Put32(File, Cardinal(Body.size()));
    File.insert(File.end(), Body.begin(), Body.end());
  }
  return File;
}

long ResidentKb() {
  std::ifstream F("/proc/self/statm");
  long Size = 0, Resident = 0;
  F >> Size >> Resident;
  return Resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int Argc, char** Argv) {
  const long Events = Argc > 1 ? std::atol(Argv[1]) : 10000000;
  int Pipe[2];
  if (::pipe(Pipe) != 0) return 2;
  const pid_t Child = ::fork();
  if (Child == 0) {
    std::vector<Byte> File = SongFile(Events);
    TSequencer Song;
    Song.NewSong();
    const long Before = ResidentKb();
    std::string Error;
    const bool Ok = Song.ImportMidiFromMemory(File, "memory.mid", &Error);
    const long After = ResidentKb();
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    long Held = 0;
    for (Integer i = 0; i < Song.Tracks()->Count(); ++i) Held += Song.Tracks()->GetTrack(i)->Events()->Count();
    long Out[6] = {Ok ? 1 : 0, long(File.size()), Before, U.ru_maxrss, After, Held};
    if (::write(Pipe[1], Out, sizeof Out) != sizeof Out) ::_exit(3);
    if (!Ok) std::fprintf(stderr, "%s\n", Error.c_str());
    ::_exit(0);
  }
  long In[6] = {};
  const bool Got = ::read(Pipe[0], In, sizeof In) == sizeof In;
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  if (!Got || !In[0]) return 1;
  const double N = double(Events);
  std::printf("events %ld (song holds %ld), file %.1f MB\n", Events, In[5], double(In[1]) / 1048576.0);
  std::printf("peak beyond the file and the empty song: %.1f MB, %.1f bytes an event\n",
              double(In[3] - In[2]) / 1024.0, double(In[3] - In[2]) * 1024.0 / N);
  std::printf("held by the song after the import:       %.1f MB, %.1f bytes an event\n",
              double(In[4] - In[2]) / 1024.0, double(In[4] - In[2]) * 1024.0 / N);
  return 0;
}
