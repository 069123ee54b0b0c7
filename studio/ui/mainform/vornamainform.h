// The studio's main window: the list of open projects, the status panel
// and the main menu from which projects are made, opened, saved, exported
// and closed. It owns the project list for the whole run, is the one sink
// of the engine's notifications (forwarding each to every project), takes
// the open commands of the file server and writes the session marker.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTimer;
class QToolBar;
class TDDEFileServer;
class TProjectList;
struct TSoundEngineClient;

// What the main menu opens of other areas; an action whose hook is unset
// is disabled.
struct TMainFormHooks {
  std::function<void()> ShowEngineSetup;           // engine request 1537
  std::function<bool()> ShowApplicationOptions;    // true on OK
  std::function<bool()> ShowInstrumentDefinitions; // true on OK
  std::function<bool()> CustomizeTools;            // true on OK
  // The user's tools (name, command line), read anew each time.
  std::function<std::vector<std::pair<std::string, std::string>>()> LoadTools;
  std::function<void(bool Active)> SetMixersWindow;
};
TMainFormHooks& MainFormHooks();

extern const char* const kContactEmail;
extern const char* const kWebAddress;
extern const char* const kNoProjectsRow;
extern const char* const kBadEmailText;
extern const char* const kBadWebsiteText;

class TAForm_VozivArudide : public TVornaForm {
  Q_OBJECT
 public:
  // Runs the application's start-up steps, makes the project list and
  // writes "SESSION0".
  explicit TAForm_VozivArudide(TSoundEngineClient* EngineClient = nullptr, QWidget* Parent = nullptr);
  ~TAForm_VozivArudide() override;

  TProjectList* Projects() const { return FProjects; }

  // Refreshes on 1557 (engine set-up changed) and 1560 (options), then
  // hands the record to every project.
  void DispatchNotification(const TQNMessage& Message);
  void RefreshMainWindow();
  // An open command of the file server ([open("...")], [play("...")]).
  void HandleDDECommand(TDDEFileServer* Sender, const std::string& Command);
  // The colours changed: every project window repaints (as 1560).
  void ColorsChanged();
  void FillProjectsMenu(QMenu* Menu);
  void BuildToolsMenu();
  // The session ends from outside (the desktop's logout, a signal). With
  // Ask the window closes as at File > Exit, asking about changed
  // projects; without a display to ask on, every changed song is autosaved
  // and the window closes without a question. Settings and the session
  // mark are written either way.
  void EndSession(bool Ask);
  std::string HelpFile() const { return FHelpFile; }

  // The menu handlers, for the menu and for tests.
  void miVornaProject1Click();
  void WaveProject2Click();
  void VornaProject1Click();
  void WaveProject1Click();
  void MidiFile1Click();
  // A design (".tcd") opens as a project of its own.
  void TonecellDesign1Click();
  void ReopenItemClick(int Index);
  void Save1Click();
  void SaveAs1Click();
  void SaveAll1Click();
  void miExportAudio1Click();
  void Close1Click();
  void CloseAll1Click();
  void SoundEngine1Click();
  void Application1Click();
  void MidiInstruments1Click();
  void CustomizeTools1Click();
  void ToolItemClick(int Index);
  void QuickSelect1Click();
  void miMixers1Click();
  void Contents1Click();
  void Email1Click();
  void VornaWebsite1Click();
  void About1Click();
  void ProjectListBoxDblClick();

  // A plain mail address opens as mailto, a web address as an http or
  // https page; anything else shows why and opens nothing.
  static bool OpenMailTo(const std::string& Address);
  static bool OpenWebAddress(const std::string& Address);
  // Opens a checked address (the desktop's handler; tests replace it).
  static std::function<bool(const std::string& Url)> UrlOpener;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void FormCreate();
  bool FormCloseQuery();
  void FormClose();
  void FormTimer1Timer();
  void BuildMenus();
  QAction* AddAction(QMenu* Menu, const char* Name, const QString& Caption, void (TAForm_VozivArudide::*Handler)());
  QString ClockCaption() const;

  TProjectList* FProjects = nullptr;
  TSoundEngineClient* FEngineClient;
  std::vector<std::pair<std::string, std::string>> FTools;
  std::string FHelpFile;
  SmallInt FLayoutValue = 250;
  bool FClosed = false;

  QListWidget* lbProjects = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QTimer* FormTimer1 = nullptr;
  QMenu* File1 = nullptr;
  QMenu* Reopen1 = nullptr;
  QMenu* Export1 = nullptr;
  QMenu* Tools1 = nullptr;
  QMenu* Projects1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* SaveAll1 = nullptr;
  QAction* Close1 = nullptr;
  QAction* CloseAll1 = nullptr;
  QAction* miExportAudio1 = nullptr;
  QAction* QuickSelect1 = nullptr;
  QAction* miMixers1 = nullptr;
};

// A mail address with one "@", no blanks and none of the characters that
// would add headers or change the address's meaning.
bool MailAddressIsPlain(const std::string& Address);
// The http or https address of a web address ("http://" put before one
// without a scheme); empty for any other scheme or a malformed address.
std::string WebAddressUrl(const std::string& Address);

// The one main window (nullptr before it is made and after it goes).
extern QPointer<TAForm_VozivArudide> VozivArudide;

// The engine's notification sink: hands the record to the main window,
// at once on the GUI thread, queued from any other thread.
void EngineNotifyToMainWindow(const TQNMessage& Message);

// Writes the session marker (8 ASCII bytes) into SystemDir + "session.prev".
bool WriteSessionMarker(const char* Marker);
