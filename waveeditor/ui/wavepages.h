// The control that fills the wave editor window: a tab strip with one tab
// per open file and, below it, the page window of the selected file. It
// opens, creates, saves and closes files, answers whether the window may
// close, runs the transport on the active page, owns the one connection to
// the sound engine for all pages and drives the 100-ms status tick.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/base/qntypes.h"

class QMenu;
class QTabBar;
class QTimer;
class TWaveEditor;
class TWaveEditorWindow;
class TWaveEngineLink;
class TWaveEditorPages;
class TWaveFile;
struct TSoundEngineClient;

// The engine client the wave editor plays and records through (the
// program's own); without one the pages show and edit but stay silent.
void SetWaveEditorEngineClient(TSoundEngineClient* Client);
TSoundEngineClient* WaveEditorEngineClient();

class TWavePage {
public:
    explicit TWavePage(TWaveEditorPages* Pages);
    ~TWavePage();
    TWaveEditor* Editor;
    TWaveEditorWindow* Window;
    TWaveEditorPages* Pages;
};

class TWavePagesList {
public:
    ~TWavePagesList() { Clear(); }
    void Clear();
    Integer Count() const { return Integer(FPages.size()); }
    TWavePage* GetPage(Integer Index) const;
    void Insert(Integer Index, TWavePage* Page);
    // Takes the page out of the list; the caller frees it.
    TWavePage* Remove(Integer Index);
    bool AnyPlaying() const;
    bool AnyRecording() const;
    bool AnyModified() const;
    bool SaveAllModified();

private:
    std::vector<TWavePage*> FPages;
};

class TWaveEditorPages : public QWidget {
    Q_OBJECT
public:
    explicit TWaveEditorPages(QWidget* Parent = nullptr);
    ~TWaveEditorPages() override;

    std::function<void()> OnPageChanged;
    std::function<void(TWaveEditor*)> OnEditorStopped;
    std::function<void()> OnFileCreated;
    std::function<void()> OnFileSaved;
    std::function<void()> OnFilesOpened;
    // Receives 1567 from the editors (the window's message handler).
    std::function<void(Integer Msg)> OnNotify;
    // The open dialog's choice; the program's file dialog unless replaced.
    static std::function<QStringList(const QString& Folder)> OpenFilesDialog;

    Integer GetActiveIndex() const;
    TWavePage* ActivePage() const { return FPages.GetPage(GetActiveIndex()); }
    TWavePagesList& Pages() { return FPages; }
    bool OpenFile(const std::string& Name);
    bool NewFile();
    bool OpenFiles();
    bool SaveActive();
    bool SaveActiveAs();
    void CloseActive() { ClosePage(GetActiveIndex()); }
    void ClosePage(Integer Index);
    void SelectPage(Integer Index);
    void RebuildTabs();
    void Play();
    void Record();
    void Pause();
    void Stop();
    void UpdateEngineLinks();
    void StatusTick();
    bool CanClose();
    void ShowAbout();
    QStringList OpenedFiles;
    QTabBar* Tabs() const { return FTabs; }
    QTimer* Timer() const { return FTimer; }
    QMenu* TabMenu() const { return FTabMenu; }
    bool AnyPlayingFlag() const { return FAnyPlaying; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void TabChanged();
    void BringToFront(Integer Index);
    void EditorStopped(TWaveEditor* Editor);
    void Arrange();
    TWavePage* MakePage();
    void FreePage(TWavePage* Page);

    bool FAnyPlaying = false;
    std::unique_ptr<TWaveEngineLink> FLink;
    QTimer* FTimer;
    QTabBar* FTabs;
    QMenu* FTabMenu;
    TWavePagesList FPages;
    bool FRebuilding = false;
};
