#include "studio/ui/projectdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/ui/qnforms.h"
#include "studio/projects/projecthooks.h"

namespace {

std::string ProjectsFolder()
{
  ShortString dir = ProjectsPath;
  if (VornaApp) VornaApp->ReadIniString("PATHS", "PROJECTS", ProjectsPath, dir);
  return dir;
}

}  // namespace

void InstallProjectDialogs()
{
  TProjectDialogs& d = ProjectDialogs();
  d.AskSaveChanges = [](const std::string& Text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), AnsiToQString(Text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
    box.setObjectName("SaveChangesBox");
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
    if (path.isEmpty()) return std::string();
    std::string p = QStringToAnsi(path);
    if (ExtractFileExt(p).empty()) p += ".cmc";
    if (VornaApp) VornaApp->WriteIniString("PATHS", "PROJECTS", ExtractFilePath(p));
    return p;
  };
  d.AskOpenProjectFile = [] {
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open Project ..."),
                                                AnsiToQString(ProjectsFolder()),
                                                QStringLiteral("All Vorna KQ Files (*.cmc *.cmw);;Projects with Waves (*.cmw)"));
    return QStringToAnsi(path);
  };
  d.AskMidiFile = [] {
    ShortString dir = MidiPath;
    if (VornaApp) VornaApp->ReadIniString("PATHS", "MIDI", MidiPath, dir);
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Import Midi File"),
                                                AnsiToQString(dir), QStringLiteral("Midi Files (*.mid *.midi);;RMI files (*.rmi *.RMI);;Riff Files (*.riff *.RIFF)"));
    return QStringToAnsi(path);
  };
  d.ShowInfo = [](const std::string& Text) {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Information"), AnsiToQString(Text));
  };
}
