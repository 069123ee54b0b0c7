#include "sampler/files/samplerdialogs.h"

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"

namespace {

std::string Remembered(const TSamplerFileDialog& D) {
  if (!VornaApp || D.SettingsKey.empty()) return D.Folder;
  ShortString Value;
  VornaApp->ReadIniString("PATHS", D.SettingsKey, D.Folder, Value);
  return Value;
}

void Remember(const TSamplerFileDialog& D, const std::string& File) {
  if (VornaApp && !D.SettingsKey.empty() && !File.empty())
    VornaApp->WriteIniString("PATHS", D.SettingsKey, ExtractFilePath(File));
}

}  // namespace

TSamplerDialogs& SamplerDialogs() {
  static TSamplerDialogs D;
  return D;
}

namespace {

// One file dialog through its handler, in the remembered folder; the
// folder of the file chosen is remembered.
std::string RunFileDialog(const std::function<std::string(const TSamplerFileDialog&)>& Handler,
                          const TSamplerFileDialog& Dialog) {
  if (!Handler) return std::string();
  TSamplerFileDialog D = Dialog;
  D.Folder = Remembered(Dialog);
  std::string File = Handler(D);
  Remember(Dialog, File);
  return File;
}

}  // namespace

std::string SamplerOpenFile(const TSamplerFileDialog& Dialog) { return RunFileDialog(SamplerDialogs().OpenFile, Dialog); }

std::string SamplerSaveFile(const TSamplerFileDialog& Dialog) { return RunFileDialog(SamplerDialogs().SaveFile, Dialog); }

std::vector<std::string> SamplerOpenFiles(const TSamplerFileDialog& Dialog) {
  std::vector<std::string> Files;
  if (!SamplerDialogs().OpenFiles) return Files;
  // The first file stands for the folder.
  RunFileDialog(
      [&Files](const TSamplerFileDialog& D) {
        Files = SamplerDialogs().OpenFiles(D);
        return Files.empty() ? std::string() : Files.front();
      },
      Dialog);
  return Files;
}

TSamplerChoice SamplerAskYesNoCancel(const std::string& Text) {
  return SamplerDialogs().AskYesNoCancel ? SamplerDialogs().AskYesNoCancel(Text) : TSamplerChoice::Cancel;
}

// The application fills the paths at its start; before that (tools,
// tests) the folders below AppDir are meant.
std::string SamplerBanksFolder() { return SamplerBanksPath.empty() ? AppDir + "Media/SamplerBanks" : SamplerBanksPath; }
std::string SamplerConfigFolder() {
  return SamplerConfigPath.empty() ? AppDir + "Media/SamplerConfig" : SamplerConfigPath;
}
std::string SoundFontsFolder() { return AppDir + "Media/SoundFonts"; }
std::string WaveFilesFolder() { return WavesPath.empty() ? AppDir + "Media/Waves" : WavesPath; }
