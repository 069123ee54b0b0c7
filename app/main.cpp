// Program entry: the modules start in a fixed order (folders before any
// configuration file, the application object before the main window, the
// engine before any project), then the single-instance guard, the engine
// connection, the main window and the message loop; shutdown runs backwards.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include "app/engineconnect.h"
#include "app/mainwindow.h"
#include "app/seams.h"
#include "foundation/app/vornaapp.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "platform/instance/instancemutex.h"
#include "platform/ipc/opencommand.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/wavedialogs.h"

namespace {

const char* const kAlreadyRunning = "Vorna KQ . Already running or badly terminated .";

// Every number written to or read from text uses "." for the whole run,
// whatever the user's locale says.
void FixNumberFormat()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// Test hook: VORNA_TEST_CLOSE_AFTER_MS closes the main window that long after
// it is shown, and any modal box is dismissed as soon as it is up, so a test
// sees a clean exit.
int TestCloseDelayMs()
{
    const char* v = std::getenv("VORNA_TEST_CLOSE_AFTER_MS");
    return v && *v ? std::atoi(v) : -1;
}

void ArmModalBoxCloser()
{
    auto* t = new QTimer(qApp);
    QObject::connect(t, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    t->start(50);
}

// The command line: every parameter joined into one file name; "--play"
// (the desktop's play action) asks for the play verb.
struct TCommandLine {
    std::string FileName;
    bool Play = false;
};

TCommandLine ParseCommandLine(int argc, char** argv)
{
    TCommandLine c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--play" && c.FileName.empty()) {
            c.Play = true;
            continue;
        }
        if (!c.FileName.empty()) c.FileName += ' ';
        c.FileName += a;
    }
    if (!c.FileName.empty()) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(c.FileName, ec);
        if (!ec) c.FileName = p.lexically_normal().string();
    }
    return c;
}

bool IsProjectFile(const std::string& Path)
{
    // MIDI files too: they import into a new song.
    std::string ext = LowerCase(ExtractFileExt(Path));
    return ext == ".cmc" || ext == ".cmw" || ext == ".mid" || ext == ".midi" || ext == ".rmi";
}

void ShowStartError(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    ShowErrorMessage(text);
}

}  // namespace

int main(int argc, char** argv)
{
    // The GUI application object comes first: every window and message box,
    // the single-instance message among them, needs it.
    QApplication qapp(argc, argv);
    FixNumberFormat();  // after QApplication, which takes the user's locale
    InstallQtMessageHandlers();
    InstallApplicationUiHandlers();
    InstallSongExport();  // the export dialog and the encoders' writers
    InstallWaveEditorDialogs();  // progress boxes and questions of the wave editor
    const int closeDelay = TestCloseDelayMs();
    if (closeDelay >= 0) ArmModalBoxCloser();
    const TCommandLine commandLine = ParseCommandLine(argc, argv);

    // ---- Module start-up ---------------------------------------------------
    CreateFileServer();
    InitializeBaseFolders();
    BuildPositionGainTable();
    ShowSplash();
    InitWaveWorkPaths(AppDir);
    VWaveOptionsModuleStartup();
    VornaApplicationStartup();
    InstallShellStartup();

    // ---- Program entry -------------------------------------------------------
    int exitCode = 0;
    if (InstanceMutexExists()) {
        // A launch with a file hands it to the running studio and ends; one
        // that cannot reach it (or has nothing to hand over) says so.
        std::string err;
        if (commandLine.FileName.empty() ||
            !SendOpenCommand(MakeOpenCommand(commandLine.Play ? "play" : "open", commandLine.FileName), &err)) {
            if (!err.empty()) std::fprintf(stderr, "vornakq: %s\n", err.c_str());
            ShowStartError(kAlreadyRunning);
        }
    } else {
        // Without a usable runtime folder the guard cannot be kept; the
        // program still runs, as a lone instance normally does.
        if (!CreateInstanceMutex())
            std::fprintf(stderr, "vornakq: no single-instance guard (runtime folder not usable)\n");
        QApplication::setApplicationName("Vorna KQ");
        QApplication::setApplicationDisplayName("Vorna KQ");
        QApplication::setApplicationVersion(QString::fromStdString(VornaApp->Version));
        qapp.setProperty("HelpFile", "VornaKQ.hlp");  // read by the help layer
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (ConnectEngine() != 0) {
            // The engine reported its own failure; no window, no message loop.
            QApplication::restoreOverrideCursor();
            FreeSplash();
            exitCode = 1;
        } else {
            VWaveOptions->Startup();
            RegisterBuiltinCards();
            QMainWindow* mainWindow = CreateStudioMainWindow();
            FreeSplash();
            QApplication::restoreOverrideCursor();
            mainWindow->show();
            // The project of the command line opens once, when the loop runs.
            if (IsProjectFile(commandLine.FileName) && FileExists(commandLine.FileName)) {
                const std::string verb = commandLine.Play ? "play" : "open";
                const std::string command = MakeOpenCommand(verb, commandLine.FileName);
                QTimer::singleShot(0, mainWindow, [command] {
                    if (VozivArudide) VozivArudide->HandleDDECommand(nullptr, command);
                });
            }
            if (closeDelay >= 0) QTimer::singleShot(closeDelay, mainWindow, &QWidget::close);
            exitCode = qapp.exec();
            delete mainWindow;
            DisconnectEngine();
            VWaveOptions->Shutdown();
        }
    }
    CloseInstanceMutex();

    // ---- Module shutdown, in reverse -------------------------------------------
    VornaApplicationShutdown();
    VWaveOptionsModuleShutdown();
    FreeSplash();
    FreeFileServer();
    RemoveQtMessageHandlers();
    return exitCode;
}
