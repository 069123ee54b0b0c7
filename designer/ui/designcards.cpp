#include "designer/ui/designcards.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTimer>

#include "designer/tcdesignhost.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/panel/panelwindow.h"
#include "foundation/ui/qnforms.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqpanelmodules.h"

namespace {

QString PictureFilter() {
  QStringList Globs;
  for (const QByteArray& F : QImageReader::supportedImageFormats()) Globs << "*." + QString::fromLatin1(F);
  return QStringLiteral("Pictures (%1);;All files (*)").arg(Globs.join(' '));
}

// The picture module's dialogs: the file's bytes are kept as they are, so
// a design stores the picture in its own format.
void InstallPictureDialogs() {
  TKQPictureDialogs& D = KQPictureDialogs();
  D.Load = [](const std::string& Folder, ShortString& Name, std::vector<Byte>& Bytes) {
    const QString File = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load Picture"),
                                                      AnsiToQString(Folder), PictureFilter());
    if (File.isEmpty()) return false;
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return false;
    const QByteArray Data = F.readAll();
    if (QImage::fromData(Data).isNull()) return false;
    Bytes.assign(Data.begin(), Data.end());
    Name = QStringToAnsi(File).substr(0, 255);
    return true;
  };
  D.Save = [](const std::string& Folder, ShortString& Name, const std::vector<Byte>& Bytes) {
    const QString Start = AnsiToQString(Folder) + "/" + QFileInfo(AnsiToQString(Name)).fileName();
    const QString File = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save Picture As ..."),
                                                      Start, PictureFilter());
    if (File.isEmpty()) return false;
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly) ||
        F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size())) !=
            static_cast<qint64>(Bytes.size()))
      return false;
    Name = QStringToAnsi(File).substr(0, 255);
    return true;
  };
  D.Size = [](const std::vector<Byte>& Bytes, const ShortString&, Integer& W, Integer& H) {
    const QImage I = QImage::fromData(Bytes.data(), static_cast<int>(Bytes.size()));
    if (I.isNull()) return false;
    W = I.width();
    H = I.height();
    return true;
  };
}

// The designer's Panel buttons open the panel windows, and a panel's
// Structure button opens the structure window of its level: the designer
// window for a card's own design, the inner design's window for a custom
// processor's.
void ConnectDesignerAndPanels() {
  DesignerWindowHooks().ShowDesignPanel = [](TKQList& Design) { ShowDesignPanel(Design); };
  DesignerWindowHooks().ShowCustomProcessorPanel = [](TCustomSignalProcessor& P) { ShowCustomProcessorPanel(P); };
  TAForm_KQPanelDlg::ShowStructure = [](TKQList& Level) {
    if (Level.EnclosingProcessor) {
      if (auto* P = dynamic_cast<TCustomSignalProcessor*>(Level.EnclosingProcessor))
        P->RunCommand(kCustomCommandStructure);
      return;
    }
    if (Level.Master)
      if (auto* Card = dynamic_cast<TToneCellDesignHost*>(Level.Master->HostCard)) ShowDesignerWindow(*Card);
  };
}

}  // namespace

bool RegisterDesignCards() {
  const bool Ok = RegisterDesignCard();
  InstallPictureDialogs();
  RegisterDesignerWindows();
  InstallDesignPanelWindows();
  ConnectDesignerAndPanels();
  if (QCoreApplication* App = QCoreApplication::instance()) {
    // A switch's recompile waits at most this long; the render keeps the
    // old routing meanwhile.
    auto* T = new QTimer(App);
    T->setObjectName("tmrDesignCards");
    T->setInterval(40);
    QObject::connect(T, &QTimer::timeout, [] { ServiceDesignCards(); });
    T->start();
  }
  return Ok;
}
