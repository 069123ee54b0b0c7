/*
 * Fills the dialog hooks of the project and design code with Qt dialogs, so that code can ask for
 * files and answers without knowing the widgets. InstallProjectDialogs sets both groups, and the
 * design group passes its save question on to the project group. File questions answer with a
 * path, or with an empty string when the user cancels. The project folder is read from the
 * application's settings and stored again after a save name is chosen.
 */
#include "studio/ui/projectdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"
#include "studio/projects/projecthooks.h"

namespace {

std::string ProjectsFolder()
{
  // The built-in path stands when there is no application object to read the settings from.
  ShortString dir = ProjectsPath;
  if (VornaApp) VornaApp->ReadIniString("PATHS", "PROJECTS", ProjectsPath, dir);
  return dir;
}

// The design dialogs: Kind chooses designs (".tcd") or design modules
// (".tci").
std::string AskDesignFile(Integer Kind, bool Save, bool SaveAs, const std::string& Folder,
                          const std::string& Proposed)
{
  // Any Kind other than kDesignFile is treated as a design module.
  const bool Design = Kind == kDesignFile;
  const QString Ext = Design ? QStringLiteral("tcd") : QStringLiteral("tci");
  QString Title;
  if (Save)
    Title = Design ? QStringLiteral("Save Tonecell Design") : QStringLiteral("Save Tonecell Design Module");
  else
    Title = Design ? QStringLiteral("Open Tonecell Design") : QStringLiteral("Open Tonecell Design Module");
  if (Save && SaveAs) Title += QStringLiteral(" As");
  QFileDialog dialog(QApplication::activeWindow(), Title, AnsiToQString(Folder));
  dialog.setObjectName(Save ? "SaveDesignDialog" : "OpenDesignDialog");
  dialog.setNameFilter(Save ? QStringLiteral("Synth Designs(*.%1)").arg(Ext)
                            : QStringLiteral("Tonecell designs(*.%1)").arg(Ext));
  // Qt adds this to a name typed without an extension, so "lead" becomes "lead.tcd" for a design.
  dialog.setDefaultSuffix(Ext);
  if (Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile allows a name that does not exist yet, which saving needs; opening below insists on
    // an existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Only the name part is proposed; the folder comes from the Folder argument.
    if (!Proposed.empty()) dialog.selectFile(AnsiToQString(ExtractFileName(Proposed)));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return QStringToAnsi(dialog.selectedFiles().first());
}

}  // namespace

void InstallDesignDialogs()
{
  TKQDesignDialogs& d = KQDesignDialogs();
  d.AskSaveChanges = [](const std::string& Text) {
    // The project hook is looked up when the question is asked, not when this one is installed, so
    // InstallProjectDialogs may set it afterwards.
    switch (ProjectDialogs().AskSaveChanges(Text)) {
      case TSaveAnswer::Yes: return TKQSaveAnswer::Yes;
      case TSaveAnswer::No: return TKQSaveAnswer::No;
      case TSaveAnswer::Cancel: break;
    }
    // Cancel and any unlisted answer end here, so an unknown answer never counts as Yes or No.
    return TKQSaveAnswer::Cancel;
  };
  d.AskOpenFileName = [](Integer Kind, const std::string& Folder) {
    return AskDesignFile(Kind, false, false, Folder, std::string());
  };
  d.AskSaveFileName = [](Integer Kind, bool SaveAs, const std::string& Folder, const std::string& Proposed) {
    return AskDesignFile(Kind, true, SaveAs, Folder, Proposed);
  };
  d.ShowError = [](const std::string& Text) { ShowErrorMessage(Text); };
}

void InstallProjectDialogs()
{
  InstallDesignDialogs();
  TProjectDialogs& d = ProjectDialogs();
  d.AskSaveChanges = [](const std::string& Text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), AnsiToQString(Text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
    box.setObjectName("SaveChangesBox");
    // Escape, or closing the box, counts as Cancel and not as No, which would drop the changes.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
      case QMessageBox::Yes: return TSaveAnswer::Yes;
      case QMessageBox::No: return TSaveAnswer::No;
      default: return TSaveAnswer::Cancel;
    }
  };
  d.AskSaveFileName = [](const std::string& Proposed) {
    std::string start = ProjectsFolder();
    std::string name = ExtractFileName(Proposed);
    QString path = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QStringLiteral("Save As ..."),
        AnsiToQString(IncludeTrailingPathDelimiter(start) + name),
        QStringLiteral("Computerised Musical Composition(*.cmc);;cmc file with wavetable(*.cmw)"));
    // Tested before the extension is added, or a cancel would come back as the file name ".cmc".
    if (path.isEmpty()) return std::string();
    std::string p = QStringToAnsi(path);
    // "song" becomes "song.cmc", while "song.cmw" keeps its extension.
    if (ExtractFileExt(p).empty()) p += ".cmc";
    // Remembers the chosen folder, so the next open or save dialog starts there.
    if (VornaApp) VornaApp->WriteIniString("PATHS", "PROJECTS", ExtractFilePath(p));
    return p;
  };
  // Starts in the same folder as saving but does not store the folder chosen here.
  d.AskOpenProjectFile = [] {
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open Project ..."),
                                                AnsiToQString(ProjectsFolder()),
                                                QStringLiteral("All Vorna KQ Files (*.cmc *.cmw);;Projects with Waves (*.cmw)"));
    return QStringToAnsi(path);
  };
  d.AskMidiFile = [] {
    ShortString dir = MidiPath;
    // MIDI files have a settings key of their own, so importing does not depend on the projects
    // folder.
    if (VornaApp) VornaApp->ReadIniString("PATHS", "MIDI", MidiPath, dir);
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Import Midi File"),
                                                AnsiToQString(dir), QStringLiteral("Midi Files (*.mid *.midi);;RMI files (*.rmi *.RMI);;Riff Files (*.riff *.RIFF)"));
    return QStringToAnsi(path);
  };
  d.ShowInfo = [](const std::string& Text) {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Information"), AnsiToQString(Text));
  };
}
