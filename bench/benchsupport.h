// What the benchmarks beside another program share: the rounds asked for,
// a child process run quietly with its own CPU time and peak memory, and
// the road a user takes from a MIDI file to a WAV file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/song/sequencer.h"

extern char** environ;

namespace benchsupport {

// The mma example songs the whole-song benchmarks play, under their folder.
inline constexpr const char* kRealSongs[] = {
    "tutorial/fella1.mid",    "simple/marine-hymn.mid", "harmony/smile.mid",          "volume/volumes.mid",
    "aria/girl.mid",          "aria/bossa.mid",         "simple/bill-bailey.mid",     "tutorial/deep-river.mid",
    "aria/when-or-where.mid", "midi-inc/mid2seq/countme.mid",
};

// VORNA_BENCH_SF2, else the General MIDI font setup installs.
inline std::string BenchFont() {
  const char* V = std::getenv("VORNA_BENCH_SF2");
  return V != nullptr && *V != 0 ? V : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

// VORNA_BENCH_ROUNDS, else Default.
inline Integer Rounds(Integer Default = 3) {
  const char* V = std::getenv("VORNA_BENCH_ROUNDS");
  return V != nullptr && *V != 0 ? std::max(1, std::atoi(V)) : Default;
}

inline double TimevalSeconds(const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) * 1e-6; }

// A finished child's own figures: user and system time, peak resident set.
struct TChildFigures {
  double Cpu = 0, PeakMb = 0;
};

// Waits for the child; false unless it exited with 0.
inline bool Reap(pid_t Pid, TChildFigures& Out) {
  int Status = 0;
  rusage Usage{};
  if (wait4(Pid, &Status, 0, &Usage) != Pid) return false;
  Out.Cpu = TimevalSeconds(Usage.ru_utime) + TimevalSeconds(Usage.ru_stime);
  Out.PeakMb = double(Usage.ru_maxrss) / 1024.0;
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Runs the program (looked up on the path, no shell between) with its
// output to /dev/null.
inline bool RunQuiet(std::vector<std::string> Args, TChildFigures& Out) {
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  const int Started = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  return Started == 0 && Reap(Pid, Out);
}

// File > Import > Midi File and Convert Midi File with the font as both
// banks, onto Rack and Sampler. False with Error on a failure.
inline bool ImportAndConvert(TSequencer& Song, TSynth& Rack, TSampler& Sampler, const std::string& Mid,
                             const std::string& Sf2, std::string& Error) {
  Rack.Initialize();
  Song.SetSynthMaster(&Rack);
  Song.SetSampler(&Sampler);
  if (!Song.ImportMidiFile(Mid, &Error)) return false;
  TMidiConvertOptions O;
  O.InstrBank = O.DrumBank = Sf2;
  return ConvertMidiSongToSamplers(Song, Rack, Sampler, O, &Error);
}

// The tick at which the song's last note ends.
inline Integer LastNoteTick(TSequencer& Song) {
  Integer Last = 0;
  TSequencerTracks* Tracks = Song.Tracks();
  for (Integer I = 0; I < Tracks->Count(); ++I)
    for (Integer J = 0; J < Tracks->GetTrack(I)->Events()->Count(); ++J) {
      const TEventRecord* E = Tracks->GetTrack(I)->Events()->Event(J);
      Last = std::max(Last, E->Time + (E->Kind == ekNoteOn ? E->Duration : 0));
    }
  return Last;
}

// File > Import > Midi File, Convert Midi File with the font as both
// banks, and the export to 16-bit stereo WAV at Rate up to LastTick (below
// 0: to the end of the song's last note). False with Error on a failure.
inline bool ImportConvertExport(const std::string& Mid, const std::string& Sf2, const std::string& Wav, Cardinal Rate,
                                Integer LastTick, std::string& Error) {
  TSampler Sampler;
  TSequencer Song;
  TSynth Rack(nullptr, &Song, &Sampler);
  if (!ImportAndConvert(Song, Rack, Sampler, Mid, Sf2, Error)) return false;
  TExportRequest R;
  R.FileName = Wav;
  R.Format = MakePCMExportFormat(2, Rate, 16);
  R.LastTick = LastTick < 0 ? LastNoteTick(Song) : LastTick;
  const bool Ok = Song.ExportToAudio(R, nullptr, &Error);
  Rack.RemoveAllCards();
  return Ok;
}

}  // namespace benchsupport
