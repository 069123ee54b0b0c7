// Start-up to a usable main window: the program itself, started as a user
// starts it, under an X display (Xvfb) with a JACK dummy server, timed from
// the spawn to the moment its main window is up and its message loop runs
// (the program's VORNA_STARTUP_REPORT line). The first start of a fresh data
// folder runs untimed (its device setup is accepted); the timed starts find
// the devices as they were and must show no dialog.
//   build/bench/vorna_bench --benchmark_filter=Startup
// Uses $VORNA_XVFB_DISPLAY / $VORNA_JACK_SERVER when the test script set
// them, else starts an Xvfb and a jackd of its own and stops them by id.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env, int OutFd) {
  std::vector<char*> argv, envp;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : Env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (OutFd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, OutFd, 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

void SetVar(std::vector<std::string>& Env, const std::string& Name, const std::string& Value) {
  for (std::string& e : Env)
    if (e.rfind(Name + "=", 0) == 0) {
      e = Name + "=" + Value;
      return;
    }
  Env.push_back(Name + "=" + Value);
}

std::string Getenv(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

// The X display and the JACK server the starts run against.
class TServers {
 public:
  TServers() {
    fDir = fs::temp_directory_path() / ("vorna-startup-" + std::to_string(getpid()));
    fs::create_directories(fDir);
    fDisplay = Getenv("VORNA_XVFB_DISPLAY");
    if (fDisplay.empty()) StartXvfb();
    fJack = Getenv("VORNA_JACK_SERVER");
    if (fJack.empty()) StartJack();
  }
  ~TServers() {
    for (pid_t p : {fJackPid, fXvfbPid})
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    std::error_code ec;
    fs::remove_all(fDir, ec);
  }
  const std::string& Display() const { return fDisplay; }
  const std::string& Jack() const { return fJack; }
  const fs::path& Dir() const { return fDir; }

 private:
  void StartXvfb() {
    const fs::path file = fDir / "display";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    // Xvfb writes the display it picked to the descriptor it is given.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 9);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "9", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&fXvfbPid, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) fXvfbPid = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(fd);
    for (int i = 0; i < 100 && fXvfbPid > 0; ++i) {
      std::ifstream in(file);
      std::string n;
      if (in >> n && !n.empty()) {
        fDisplay = ":" + n;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  void StartJack() {
    const std::string name = "vornastartup-" + std::to_string(getpid());
    std::vector<std::string> env = BaseEnvironment();
    SetVar(env, "JACK_NO_AUDIO_RESERVATION", "1");
    fJackPid = Spawn({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256"}, env, -1);
    if (fJackPid <= 0) return;
    pid_t w = Spawn({"jack_wait", "-s", name, "-w", "-t", "10"}, env, -1);
    int status = 0;
    if (w > 0 && waitpid(w, &status, 0) == w && WIFEXITED(status) && WEXITSTATUS(status) == 0) fJack = name;
  }

  fs::path fDir;
  std::string fDisplay, fJack;
  pid_t fXvfbPid = 0, fJackPid = 0;
};

struct TStart {
  bool Up = false;
  double WallMs = 0;      // spawn to the report line
  double ReportedMs = 0;  // the program's own count from its process start
  int Dialogs = 0;
};

TStart StartOnce(const TServers& S, const fs::path& Home, bool AcceptDialogs) {
  TStart r;
  std::vector<std::string> env = BaseEnvironment();
  SetVar(env, "DISPLAY", S.Display());
  SetVar(env, "QT_QPA_PLATFORM", "xcb");
  SetVar(env, "VORNA_HOME", Home.string());
  SetVar(env, "VORNA_RUNTIME", (S.Dir() / "runtime").string());
  SetVar(env, "VORNA_STARTUP_REPORT", "1");
  // Closed as soon as the loop runs: what is timed is the way up.
  SetVar(env, "VORNA_TEST_CLOSE_AFTER_MS", "0");
  if (AcceptDialogs) SetVar(env, "VORNA_TEST_ACCEPT_DIALOGS", "1");
  if (!S.Jack().empty()) {
    SetVar(env, "JACK_DEFAULT_SERVER", S.Jack());
    SetVar(env, "JACK_NO_START_SERVER", "1");
  }
  fs::create_directories(S.Dir() / "runtime");
  int fds[2];
  if (pipe(fds) != 0) return r;
  const Clock::time_point t0 = Clock::now();
  pid_t pid = Spawn({VORNA_PROGRAM_PATH}, env, fds[1]);
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
    const size_t at = text.find("vornakq: main window up after ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      r.WallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      r.Up = std::sscanf(text.c_str() + at, "vornakq: main window up after %lf ms, %d dialogs", &r.ReportedMs,
                         &r.Dialogs) == 2;
      break;
    }
  }
  // The rest of its output until it has closed.
  while (read(fds[0], buf, sizeof buf) > 0) {
  }
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return r;
}

void BM_StartupToMainWindow(benchmark::State& state) {
  if (access(VORNA_PROGRAM_PATH, X_OK) != 0) {
    state.SkipWithError("the program is not built");
    return;
  }
  TServers servers;
  if (servers.Display().empty()) {
    state.SkipWithError("no X display (Xvfb)");
    return;
  }
  const fs::path home = servers.Dir() / "home";
  // A first start: folders, settings and the device choice are made.
  if (!StartOnce(servers, home, true).Up) {
    state.SkipWithError("the first start did not bring the main window up");
    return;
  }
  double reported = 0, worst = 0;
  int dialogs = 0, runs = 0;
  for (auto _ : state) {
    const TStart s = StartOnce(servers, home, false);
    if (!s.Up) {
      state.SkipWithError("the main window did not come up");
      return;
    }
    state.SetIterationTime(s.WallMs / 1000.0);
    reported += s.ReportedMs;
    worst = std::max(worst, s.WallMs);
    dialogs += s.Dialogs;
    ++runs;
  }
  if (runs > 0) {
    state.counters["reported_ms"] = reported / runs;
    state.counters["worst_ms"] = worst;
    state.counters["dialogs"] = dialogs;
    state.counters["jack"] = servers.Jack().empty() ? 0 : 1;
  }
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
