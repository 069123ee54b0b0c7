// Inserts the test instrument plug-in from the rack's VST path menu, opens
// its editor by a double click on its panel as a user does, and saves a
// picture of the editor window with the plug-in's own X11 view in it:
// vsteditor_screenshot EDITOR.png. It prints what it saw of the plug-in's
// X11 child window, then deletes the card and checks that the editor went
// with it.
#include <dlfcn.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"
#include "rack/ui/vsteditor.h"
#include "rack/vst/vsthostcard.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 2) return 2;
  const fs::path Home = fs::temp_directory_path() / ("vorna-vstshot-" + std::to_string(::getpid()));
  fs::create_directories(Home);
  ::setenv("VORNA_HOME", Home.c_str(), 1);
  InitializeBaseFolders();
  VornaApplicationStartup();
  const fs::path Vst = Home / "Media" / "Synth" / "VST Instrument";
  fs::create_directories(Vst);
  const fs::path Plugin = Vst / "TestSynth.so";
  fs::copy_file(VORNA_TEST_VST_SYNTH, Plugin, fs::copy_options::overwrite_existing);
  VornaApp->Paths->AddPath(pkVSTInstr, Vst.string());
  VornaApp->Paths->SaveToConfig();
  void* Probe = dlopen(Plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto EditorWindow = Probe ? reinterpret_cast<unsigned long (*)()>(dlsym(Probe, "testvst_editor_window")) : nullptr;
  auto EditIdles = Probe ? reinterpret_cast<int (*)()>(dlsym(Probe, "testvst_edit_idles")) : nullptr;
  if (!EditorWindow || !EditIdles) return 3;
  int Code = 0;
  {
    TSynth Rack;
    Rack.Initialize();
    TVornaForm Frame;
    Frame.setCentralWidget(new QMdiArea);
    Frame.resize(700, 480);
    Frame.show();
    TAForm_Synth* W = ShowRackWindowFor(&Rack, nullptr, &Frame);
    if (!W) return 4;
    W->BuildPathMenus();
    QMenu* Menu = W->pmSynths->findChild<QMenu*>("miVSTInstr");
    QMenu* Folder = Menu && !Menu->actions().isEmpty() ? Menu->actions()[0]->menu() : nullptr;
    if (!Folder || Folder->actions().isEmpty()) return 5;
    const Integer Before = Rack.CardCount();
    W->InsertFromPath(Folder->actions()[0]);
    if (Rack.CardCount() != Before + 1) return 6;
    TToneCell* Card = Rack.CardOfSlot(Before);
    auto* Panel = static_cast<TToneCellPanel*>(Rack.SlotAt(Before)->Panel);
    if (!Panel || !QTest::qWaitForWindowExposed(&Frame)) return 7;
    QTest::mouseDClick(Panel, Qt::LeftButton, {}, QPoint(20, 4));
    auto* Host = dynamic_cast<InstrVSTMaster1::TToneCellInstrument*>(Card);
    auto* E = Host ? dynamic_cast<TAForm_VSTPlugin*>(Host->Plugin().EditorWindow()) : nullptr;
    if (!E || !QTest::qWaitForWindowExposed(E)) return 8;
    QTest::qWait(400);
    if (EditorWindow()) std::printf("editor child created: window %lu\n", EditorWindow());
    // The open view is idled by the window's timer, as X11 plug-ins need
    // to draw (the opening idles it once; the timer does the rest).
    if (QTest::qWaitFor([&] { return EditIdles() > 3; }, 10000)) std::printf("editor idled\n");
    // Other tests' windows on the same display (there is no window manager)
    // may lie over ours: the editor goes to a corner of its own, on top.
    const QRect Screen = E->screen()->geometry();
    E->move(Screen.right() - E->width() - 20, Screen.bottom() - E->height() - 20);
    E->raise();
    QTest::qWait(300);
    // The plug-in's view is a window of another client: the picture comes
    // from the display server, not from Qt's own drawing.
    const QPixmap Shot = E->screen()->grabWindow(E->winId());
    if (!Shot.save(QString::fromLocal8Bit(argv[1]))) Code = 9;
    QPointer<TAForm_VSTPlugin> Watch(E);
    Rack.DeleteCard(Card->FCardID);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
    if (Watch.isNull() && EditorWindow() == 0) std::printf("editor closed with the card\n");
    const int Idles = EditIdles();
    QTest::qWait(200);
    if (EditIdles() == Idles) std::printf("no idles after the close\n");
    RemoveRackWindows(&Rack);
  }
  std::fflush(stdout);
  dlclose(Probe);
  VornaApplicationShutdown();
  fs::remove_all(Home);
  return Code;
}
