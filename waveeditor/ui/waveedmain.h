// The wave editor's top-level window: menus, a dockable transport tool
// bar, a status line and the pages. As a project window it belongs to the
// studio's wave project; as a stand-alone window the launchers run it
// modally on a list of audio files (the audio repository, the sampler) or
// on one new file, and report what the user saved.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "foundation/app/fileshistory.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/ui/qnforms.h"

class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TWaveEditorPages;
class TWaveEditor;

// What the window asks of the studio around it; the program installs it.
struct TWaveEditorWindowHooks {
    std::function<void()> ShowMainWindow;
    std::function<void(QMenu* Menu)> FillProjectsMenu;
    std::function<void(Integer ProjectIndex)> SetActiveProject;
    std::function<void()> ShowEngineSetup;
    // The program's help window unless replaced.
    std::function<void(Integer HelpContext)> ShowHelp;
};
TWaveEditorWindowHooks& WaveEditorWindowHooks();

// The result of EditAudioFile.
struct TWaveEditResult {
    ShortString Name;
    bool Saved = false;
};

class TAForm_WaveEditor : public TVornaForm {
    Q_OBJECT
public:
    explicit TAForm_WaveEditor(QWidget* Owner = nullptr);
    ~TAForm_WaveEditor() override;

    static constexpr Integer kHelpContext = 1284;

    bool StandAlone = false;
    bool ItemsMode = false;
    bool NewFileMode = false;
    TQNAudioFileItems* Items = nullptr;
    TWaveEditResult* ResultRecord = nullptr;
    TAudioFilesHistory History;
    TWaveEditorPages* Pages;

    void InitializeForm() override;
    void OpenItems();
    void UpdateMenus();
    void UpdateCaption();
    void UpdateTransport();
    void FreeContents();

    // Menu and button handlers.
    void New1Click();
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Close1Click();
    void Edit1Click();
    void miVWave1Click();
    void btnLoopModeClick();
    void ReopenClick(Integer Index);

    QLabel* pnlStatus;
    QToolBar* pnlToolBar;
    QToolButton* btnRecord;
    QToolButton* btnPlay;
    QToolButton* btnRewind;
    QToolButton* btnFF;
    QToolButton* btnStop;
    QToolButton* btnPause;
    QToolButton* btnLoopMode;
    QMenu* File1;
    QMenu* Edit1;
    QMenu* View1;
    QMenu* Options1;
    QMenu* Help1;
    QMenu* Reopen1;
    QMenu* Projects1;
    QMenu* miVWave1;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void FileSaved(TWaveEditor* Editor);
    void BindPage(Integer PageIndex, Integer ItemIndex);
    void LoadBounds();
    void SaveBounds();
    void BuildReopenMenu();
    bool FFreed = false;
};

// The window's close question: no recording, no playback, unsaved files
// answered.
bool WaveEditorCloseQuery(TAForm_WaveEditor* Form);
// The editor run modally on the files of Items; the items whose files were
// saved are marked Changed and take the name saved under.
bool EditAudioFileItems(TQNAudioFileItems& Items);
// The editor run modally on one new untitled file.
bool EditAudioFile(TWaveEditResult& Result);
// The history file of the stand-alone window.
std::string WaveHistoryFileName();
// The checks of the wave editor's start: the free space of the work drive.
void WaveEditorModuleStartup();
