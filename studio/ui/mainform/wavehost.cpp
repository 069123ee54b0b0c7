/*
 * Gives each wave project its own wave editor window and ties that window back to the studio. The
 * adapter class turns the host calls of a project into calls on one TAForm_WaveEditor and its
 * pages. InstallWaveEditorHost registers the factory that makes such adapters, then fills the
 * hooks through which the editor's menus reach the main window and the project list.
 */
#include "studio/ui/mainform/wavehost.h"

#include <QMenu>

#include "foundation/base/qnfileutils.h"
#include "studio/projects/projectlist.h"
#include "studio/projects/waveproject.h"
#include "studio/ui/mainform/vornamainform.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"

namespace {

class TWaveEditorFormHost : public TWaveEditorHost {
public:
    TWaveEditorFormHost()
    {
        // The host owns this window and deletes it in its destructor. StandAlone is cleared before
        // InitializeForm, so the set-up already sees the final value.
        FForm = new TAForm_WaveEditor();
        FForm->StandAlone = false;
        FForm->InitializeForm();
    }
    ~TWaveEditorFormHost() override { delete FForm; }

    TAForm_WaveEditor* Form() const { return FForm; }

    void BringToFront() override
    {
        FForm->show();
        FForm->raise();
        FForm->activateWindow();
    }
    std::string Caption() const override { return FForm->windowTitle().toStdString(); }
    bool CloseQuery() override { return WaveEditorCloseQuery(FForm); }
    bool NewDocument() override
    {
        // The menus are updated whether or not the call succeeded, and the result is passed on
        // afterwards.
        const bool ok = FForm->Pages->NewFile();
        FForm->UpdateMenus();
        return ok;
    }
    bool OpenFile(const std::string& Path) override
    {
        const bool ok = FForm->Pages->OpenFile(Path);
        FForm->UpdateMenus();
        return ok;
    }
    std::vector<std::string> OpenDialog() override
    {
        // Stays empty when OpenFiles reports false.
        std::vector<std::string> names;
        if (FForm->Pages->OpenFiles())
            for (const QString& n : FForm->Pages->OpenedFiles) names.push_back(n.toStdString());
        FForm->UpdateMenus();
        return names;
    }
    bool SaveActive() override { return FForm->Pages->SaveActive(); }
    bool SaveActiveAs() override { return FForm->Pages->SaveActiveAs(); }
    std::string ActiveFileName() const override
    {
        TWavePage* p = FForm->Pages->ActivePage();
        // No active page and a page still marked as a new file both give an empty name.
        if (!p || p->Editor->WaveFile().IsNewFile()) return std::string();
        return p->Editor->WaveFile().Filename();
    }
    bool Playing() const override { return FForm->Pages->Pages().AnyPlaying(); }
    void SetProjectHandle(Integer Handle) override { FForm->SetProjectIndex(Handle); }
    void Refresh() override { FForm->UpdateMenus(); }

private:
    TAForm_WaveEditor* FForm;
};

}  // namespace

void InstallWaveEditorHost()
{
    // The project argument is not used: each call makes a new host with a window of its own.
    SetWaveEditorHostFactory([](TWaveProject&) { return std::make_unique<TWaveEditorFormHost>(); });
    TWaveEditorWindowHooks& h = WaveEditorWindowHooks();
    h.ShowMainWindow = [] {
        // VozivArudide is a QPointer that is null before the main window is made and after it
        // goes, so it is tested at each call rather than captured once.
        if (VozivArudide) {
            VozivArudide->show();
            VozivArudide->raise();
        }
    };
    h.FillProjectsMenu = [](QMenu* Menu) {
        if (VozivArudide) VozivArudide->FillProjectsMenu(Menu);
    };
    h.SetActiveProject = [](Integer Index) {
        if (ProjectList) ProjectList->SetActiveProject(Index);
    };
}
