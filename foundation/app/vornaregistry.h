// The program's document types on the desktop, driven by the ASSOCIATE and
// APP settings, and the install information.
#pragma once

#include <string>

class TCustomVornaApplication;

struct TVornaDocumentType {
  const char* Extension;
  const char* ProgID;
  const char* Description;
  bool PlayVerb;
};
constexpr int kVornaDocumentTypeCount = 9;
// In update order.
extern const TVornaDocumentType kVornaDocumentTypes[kVornaDocumentTypeCount];

// The running program file.
std::string ProgramFileName();

// Every type whose setting is on is registered (with the play verb where
// the type has one), every other one unregistered; with xAssociateFiles
// off every type is unregistered, so turning associations off removes the
// program from the desktop's file types.
void UpdateFileAssociations(TCustomVornaApplication& App);
bool AreFilesAssociated();
// Program file and folder, under the install key of the key store
// (SystemDir + "install.ini").
void WriteInstallInfo();

// The shell steps of the start-up: install information, then with
// xAssociateFiles on the associations are updated when they exist, or the
// user is asked first (No switches xAssociateFiles off). The context-menu
// extension has no counterpart on the desktop and is skipped.
void ShellStartupSteps(TCustomVornaApplication& App);

extern const char* const kAssociateQuestion;
