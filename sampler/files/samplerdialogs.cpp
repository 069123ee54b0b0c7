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

std::string SamplerOpenFile(const TSamplerFileDialog& Dialog) {
  if (!SamplerDialogs().OpenFile) return std::string();
  TSamplerFileDialog D = Dialog;
  D.Folder = Remembered(Dialog);
  std::string File = SamplerDialogs().OpenFile(D);
  Remember(Dialog, File);
  return File;
}

std::vector<std::string> SamplerOpenFiles(const TSamplerFileDialog& Dialog) {
  if (!SamplerDialogs().OpenFiles) return {};
  TSamplerFileDialog D = Dialog;
  D.Folder = Remembered(Dialog);
  std::vector<std::string> Files = SamplerDialogs().OpenFiles(D);
  if (!Files.empty()) Remember(Dialog, Files.front());
  return Files;
}

std::string SamplerSaveFile(const TSamplerFileDialog& Dialog) {
  if (!SamplerDialogs().SaveFile) return std::string();
  TSamplerFileDialog D = Dialog;
  D.Folder = Remembered(Dialog);
  std::string File = SamplerDialogs().SaveFile(D);
  Remember(Dialog, File);
  return File;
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
