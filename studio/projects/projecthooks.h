// What the projects ask of the user and of the song files. The ui installs
// the dialogs; the song-file operations are those of the sequencer's
// project file. Tests replace either.
#pragma once

#include <functional>
#include <string>

class TVornaProject;

enum class TSaveAnswer { Yes, No, Cancel };

struct TProjectDialogs {
  // Yes/No/Cancel question; without a ui: Cancel (nothing is lost).
  std::function<TSaveAnswer(const std::string& Text)> AskSaveChanges;
  // A save dialog proposing Proposed; the chosen path, empty when cancelled.
  std::function<std::string(const std::string& Proposed)> AskSaveFileName;
  // The "Open Project ..." dialog; empty when cancelled.
  std::function<std::string()> AskOpenProjectFile;
  // The MIDI file import dialog's file choice; empty when cancelled.
  std::function<std::string()> AskMidiFile;
  // An information box.
  std::function<void(const std::string& Text)> ShowInfo;
};
TProjectDialogs& ProjectDialogs();

struct TSongFileOps {
  // Reads a ".cmc" or ".cmw" into the project's song, rack and sampler;
  // shows its own message and leaves the song as it was on failure.
  std::function<bool(TVornaProject& Project, const std::string& Path)> Load;
  // Writes the project's song to Path (".cmw" with the sampler's waves),
  // never destroying an old file before the new one is complete.
  std::function<bool(TVornaProject& Project, const std::string& Path)> Save;
  std::function<bool(TVornaProject& Project, const std::string& Path)> ImportMidi;
  // A new empty song; with AskTemplate the user may pick a template
  // (false when cancelled).
  std::function<bool(TVornaProject& Project, bool AskTemplate)> NewSong;
  // Loads a sample bank into the sampler and shows it.
  std::function<bool(TVornaProject& Project, const std::string& Path)> LoadSampleBank;
  std::function<void(TVornaProject& Project)> ExportAudio;
};
TSongFileOps& SongFileOps();
// Puts the built-in operations back.
void ResetSongFileOps();
