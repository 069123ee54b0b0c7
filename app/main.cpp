// Program entry: the modules start in a fixed order (folders before any
// configuration file, the application object before the main window, the
// engine before any project), then the single-instance guard, the engine
// connection, the main window and the message loop; shutdown runs backwards.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLocale>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "app/engineconnect.h"
#include "app/mainwindow.h"
#include "app/seams.h"
#include "app/wiring.h"
#include "engine/ui/mixersdlg.h"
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
#include "waveeditor/ui/waveedmain.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// The process's own start, read from the kernel's record of it, so the
// report counts the loading of the libraries too.
std::chrono::steady_clock::time_point ProcessStartTime()
{
    static const std::chrono::steady_clock::time_point start = [] {
        const auto now = std::chrono::steady_clock::now();
        FILE* f = std::fopen("/proc/self/stat", "r");
        if (!f) return now;
        char buf[1024] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // Field 22 (start time in clock ticks since boot) follows the
        // command name, which is in parentheses and may hold spaces.
        const char* p = std::strrchr(buf, ')');
        unsigned long long ticks = 0;
        for (int field = 2; p && *p && field < 22; ++p)
            if (*p == ' ') ++field;
        if (!p || std::sscanf(p, "%llu", &ticks) != 1) return now;
        timespec up{};
        clock_gettime(CLOCK_BOOTTIME, &up);
        const double sinceBoot = double(up.tv_sec) + double(up.tv_nsec) * 1e-9;
        const double age = sinceBoot - double(ticks) / double(sysconf(_SC_CLK_TCK));
        return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(age > 0 ? age : 0));
    }();
    return start;
}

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

// With VORNA_TEST_ACCEPT_DIALOGS=1 a dialog is accepted instead (a first
// start's device setup keeps its preselection); each box dismissed is
// counted for the start-up report.
int gDismissedBoxes = 0;

void ArmModalBoxCloser()
{
    const char* a = std::getenv("VORNA_TEST_ACCEPT_DIALOGS");
    const bool accept = a && std::string(a) == "1";
    auto* t = new QTimer(qApp);
    QObject::connect(t, &QTimer::timeout, [accept] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        ++gDismissedBoxes;
        std::fprintf(stderr, "vornakq: dismissed \"%s\"\n", w->windowTitle().toLocal8Bit().constData());
        if (auto* d = qobject_cast<QDialog*>(w); d && accept)
            d->accept();
        else
            w->close();
    });
    t->start(50);
}

// Test and benchmark hook: VORNA_STARTUP_REPORT=1 writes one line to stderr
// once the main window is up and the message loop has run: the time since
// the process started and the boxes dismissed on the way.
void ReportStartup(QWidget* mainWindow)
{
    const char* v = std::getenv("VORNA_STARTUP_REPORT");
    if (!v || std::string(v) != "1") return;
    QTimer::singleShot(0, mainWindow, [] {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                    ProcessStartTime())
                              .count();
        std::fprintf(stderr, "vornakq: main window up after %.1f ms, %d dialogs\n", ms, gDismissedBoxes);
        std::fflush(stderr);
    });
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
    // MIDI files too: they import into a new song; sample banks and designs
    // open in a new song as well.
    std::string ext = LowerCase(ExtractFileExt(Path));
    return ext == ".cmc" || ext == ".cmw" || ext == ".mid" || ext == ".midi" || ext == ".rmi" || ext == ".riff" ||
           ext == ".wav" || ext == ".wbf" || ext == ".tcd";
}

void ShowStartError(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    ShowErrorMessage(text);
}

// SIGTERM (the desktop's logout, a plain kill) and SIGINT (Ctrl+C in a
// terminal) end the studio as File > Exit does: the signal only writes a
// byte, and the message loop ends the session, so the settings and the
// session mark are written and no work is lost unasked.
int gEndSignalPipe[2] = {-1, -1};
QPointer<TAForm_VozivArudide> gStudioWindow;
bool gEndRequested = false;

void OnEndSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    if (gEndSignalPipe[1] >= 0) (void)!::write(gEndSignalPipe[1], &byte, 1);
    errno = saved;
}

// Questions need a display to be asked on; without one (a headless run)
// changed songs are kept in their autosaves instead.
bool CanAskTheUser()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void EndSessionNow()
{
    if (gStudioWindow)
        gStudioWindow->EndSession(CanAskTheUser());
    else
        gEndRequested = true;  // still starting: ends once the window is up
}

void InstallEndSignals(QApplication& App)
{
    if (::pipe2(gEndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gEndSignalPipe[0], QSocketNotifier::Read, &App);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(gEndSignalPipe[0], buf, sizeof buf) > 0) {
        }
        EndSessionNow();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    // The GUI application object comes first: every window and message box,
    // the single-instance message among them, needs it.
    QApplication qapp(argc, argv);
    FixNumberFormat();  // after QApplication, which takes the user's locale
    InstallEndSignals(qapp);
    // Every hook the lower layers offer the windows and the platform.
    InstallProgramWiring();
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
    WaveEditorModuleStartup();
    VornaApplicationStartup();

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
        InstallHelpKey();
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
            ReportStartup(mainWindow);
            gStudioWindow = qobject_cast<TAForm_VozivArudide*>(mainWindow);
            if (gEndRequested) QTimer::singleShot(0, mainWindow, [] { EndSessionNow(); });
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
            gStudioWindow = nullptr;
            delete mainWindow;
            FreeMixersWindow();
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
