// The project window's command table: every action of the window, where it
// sits in the menus, its caption, hint, shortcut and handler, in one list
// from which the window builds its actions and menus.
#pragma once

#include <span>

class TAForm_Main;
class TSampler;
class TVornaProject;

// What a row of the table makes.
enum class TCommandRowKind {
  Action,     // an action of the window (and its item in the row's menu)
  Place,      // the action of an earlier row, placed again in the row's menu
  Menu,       // a menu: a top menu of the menu bar, a submenu, or a context menu
  Separator,  // a separator in the row's menu
  List,       // items the window fills in when the row's menu is about to show
  Mirror,     // a submenu holding the items of another menu
  Command,    // a command bound by name that has no action of its own
};

// How an action behaves besides running its handler.
enum TCommandFlag : unsigned {
  cfBound = 1,            // enabled only while a command is bound under its name
  cfCheckable = 2,        // shows a check mark that the window's state sets
  cfShowsTransport = 4,   // after it runs, the transport buttons show the song's state
  cfShowsInputState = 8,  // after it runs, the transport's input state is shown again
  cfGlyph = 16,           // has the transport picture of its name
  cfHidden = 32,          // present but never shown
  cfDisabled = 64,        // stays disabled whatever is bound
  cfDeep = 128,           // a mirror that copies the submenus as well
};

using TCommandHandler = void (*)(TAForm_Main& Window);

// What a bound command works on: its window (with the window's song), and
// the project and sampler of the set-up that bound it (null where that set-up
// has none).
struct TCommandContext {
  TAForm_Main* Window;
  TVornaProject* Project;
  TSampler* Sampler;
};
// A bound command; true when it did something (the action's handler may
// follow it up).
using TCommandFunction = bool (*)(const TCommandContext& Context);

// Which step of the set-up binds a row's command.
enum class TCommandBinder {
  None,
  Window,       // the window itself, when the project settings dialog is installed
  View,         // the window once it has its song (viewcommands.cpp)
  Edit,         // InstallEditCommands (editcommands.cpp)
  SongWindows,  // BindSongWindows (songwindows.cpp)
  SongFiles,    // BindSongWindows with the project (songwindows.cpp)
  SongDialogs,  // BindSongDialogs (songdialogbindings.cpp)
  Sampler,      // InstallSamplerCommands (samplercommands.cpp)
  Host,         // the project's window (projectwindowhost.cpp)
  Studio,       // the studio's dialogs (BindStudioDialogs), outside this table
};

struct TProjectCommandRow {
  TCommandRowKind Kind;
  // The object name of the action or menu; for a mirror, the path of the
  // menu it copies.
  const char* Id;
  // The menu the row sits in: the titles from the top menu down, joined by
  // '/'; a context menu is named by its object name. Empty: in no menu.
  const char* Menu;
  const char* Category;
  // The action's caption or the menu's title.
  const char* Caption;
  const char* Hint;
  // The key (as QKeySequence takes it); 0 for none.
  int Shortcut;
  // What the action does; for a bound action without one, the bound command
  // runs. A list's handler fills it in.
  TCommandHandler Run;
  unsigned Flags;
  // Who binds the command the action runs, and what it is.
  TCommandBinder Binder = TCommandBinder::None;
  TCommandFunction Command = nullptr;
  // Why the action stays disabled until a command is bound.
  const char* DisabledReason = nullptr;
};

// The rows in menu order.
std::span<const TProjectCommandRow> ProjectCommandTable();
// Binds the commands of the rows that Binder binds.
void BindProjectCommands(TAForm_Main& Window, TCommandBinder Binder, TVornaProject* Project = nullptr,
                         TSampler* Sampler = nullptr);
// The project's own commands (projectwindowhost.cpp).
namespace ProjectHostCommands {
bool ExportToAudio(const TCommandContext& C);
}  // namespace ProjectHostCommands

// The row of an action or command by its name, nullptr when there is none.
const TProjectCommandRow* FindProjectCommand(const char* Id);
