/*
 * Registers the program's document types with the desktop and records where the program is
 * installed. ShellStartupSteps writes the install keys first and then, if associations are wanted,
 * hands over to UpdateFileAssociations, which walks the type table and pairs each row with its
 * setting through TypeSetting. ProgramFileName supplies the path that goes into both the install
 * keys and the registrations.
 */
#include "foundation/app/vornaregistry.h"

#include <climits>
#include <unistd.h>

#include "foundation/app/ddeserver.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "platform/shell/shellassoc.h"

const char* const kAssociateQuestion = "Associate files with application so that you can open them from Explorer ?";
constexpr Integer kAssociateHelpContext = 1280;

// TypeSetting picks its setting by row number, so row 6 (".mid") is governed by xATMID. A row that
// is moved or inserted needs the same change in that switch.
const TVornaDocumentType kVornaDocumentTypes[kVornaDocumentTypeCount] = {
    {".cmc", "vornacmcdoc", "Vorna KQ Project - External Samples", true},
    {".cmw", "vornacmwdoc", "Vorna KQ Project - Internal Samples", true},
    {".wbf", "vornawbfdoc", "Vorna KQ Sampler Bank", false},
    {".tcd", "vornatcddoc", "Tonecell Design Module", false},
    {".wav", "vornawavdoc", "Windows Wave File", false},
    {".aiff", "vornaaifdoc", "AIFF Audio File", false},
    {".mid", "vornamiddoc", "Midi File", true},
    {".wmf", "vornawmfdoc", "WMF Audio File", false},
    {".mp3", "vornamp3doc", "MP3 Audio File", false},
};

namespace {

bool TypeSetting(const TCustomVornaApplication& App, int Index)
{
  switch (Index) {
    case 0: return App.xATCMC;
    case 1: return App.xATCMW;
    case 2: return App.xATWBF;
    case 3: return App.xATTCD;
    case 4: return App.xATWAV;
    case 5: return App.xATAIF;
    case 6: return App.xATMID;
    case 7: return App.xATWMF;
    case 8: return App.xATMP3;
  }
  return false;
}

}  // namespace

std::string ProgramFileName()
{
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator, so its return value is the only length there is. A failure yields
  // an empty string, which the callers test for.
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

void UpdateFileAssociations(TCustomVornaApplication& App)
{
  std::string program = ProgramFileName();
  for (int i = 0; i < kVornaDocumentTypeCount; ++i) {
    const TVornaDocumentType& t = kVornaDocumentTypes[i];
    // Without a program path there is nothing to register, so the type takes the same branch as
    // one that is switched off.
    if (App.xAssociateFiles && TypeSetting(App, i) && !program.empty()) {
      RegisterFileType(t.Extension, t.ProgID, t.Description, kDDEServiceName, program, program);
      if (t.PlayVerb) RegisterFileVerb(t.ProgID, program, kDDEServiceName, "play");
    } else {
      UnregisterFileType(t.Extension, t.ProgID);
    }
  }
}

// The first row stands for the whole table here.
bool AreFilesAssociated() { return IsFileTypeRegistered(".cmc", "vornacmcdoc"); }

void WriteInstallInfo()
{
  std::string program = ProgramFileName();
  if (program.empty() || SystemDir.empty()) return;
  WriteShellKeyValues(SystemDir + "install.ini", "SOFTWARE\\Quennard\\Vorna KQ\\1.0",
                      {{"@", program}, {"RootDir", ExtractFilePath(program)}});
}

void ShellStartupSteps(TCustomVornaApplication& App)
{
  WriteInstallInfo();
  if (App.xAssociateFiles) {
    // The question appears only when the lookup finds nothing.
    if (AreFilesAssociated() || ShowConfirmation(kAssociateQuestion, kAssociateHelpContext))
      UpdateFileAssociations(App);
    else
      App.xAssociateFiles = false;
  }
}
