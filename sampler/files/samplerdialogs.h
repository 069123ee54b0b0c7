// What the sampler's file operations ask of the user: file dialogs, the
// three-way question and the "Select Samples" choice. The sampler's ui
// installs them; without a ui every dialog is cancelled and every question
// answers Cancel, so nothing is lost.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

struct TSamplerFileDialog {
  std::string Title;
  std::string Filter;      // "wbf|*.wbf"
  std::string DefaultExt;  // "wbf"
  std::string FileName;    // proposed name
  std::string SettingsKey; // the PATHS key that remembers the folder
  std::string Folder;      // the folder when nothing is remembered
};

enum class TSamplerChoice { Yes, No, Cancel };

struct TSamplerDialogs {
  std::function<std::string(const TSamplerFileDialog&)> OpenFile;
  std::function<std::vector<std::string>(const TSamplerFileDialog&)> OpenFiles;
  // Asks before overwriting.
  std::function<std::string(const TSamplerFileDialog&)> SaveFile;
  std::function<TSamplerChoice(const std::string& Text)> AskYesNoCancel;
  // The "Select Samples" dialog: Names listed, Preselect selected; the
  // chosen rows, empty when cancelled or nothing was chosen.
  std::function<std::vector<Integer>(const std::string& Caption, const std::vector<std::string>& Names,
                                     Integer Preselect)>
      ChooseSamples;
};
TSamplerDialogs& SamplerDialogs();

// The dialogs through the handlers, starting in the remembered folder
// (settings section PATHS, the dialog's key) and remembering the folder of
// the chosen file. Empty when cancelled.
std::string SamplerOpenFile(const TSamplerFileDialog& Dialog);
std::vector<std::string> SamplerOpenFiles(const TSamplerFileDialog& Dialog);
std::string SamplerSaveFile(const TSamplerFileDialog& Dialog);
TSamplerChoice SamplerAskYesNoCancel(const std::string& Text);

// The folders the dialogs start in when nothing is remembered.
std::string SamplerBanksFolder();
std::string SamplerConfigFolder();
std::string SoundFontsFolder();
std::string WaveFilesFolder();
