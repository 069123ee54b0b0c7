/*
 * Carries the project list's open, save and close requests to an editor window built by an
 * installed factory, and enters the files concerned in the list's history. Without a window,
 * opening and saving fail while closing is allowed.
 */
#include "studio/projects/waveproject.h"

#include "studio/projects/projectlist.h"

namespace {
TWaveEditorHostFactory& HostFactory()
{
    // Built on first call, so a factory can be set even during static initialisation.
    static TWaveEditorHostFactory f;
    return f;
}
}  // namespace

void SetWaveEditorHostFactory(TWaveEditorHostFactory Factory) { HostFactory() = std::move(Factory); }
bool HaveWaveEditorHost() { return bool(HostFactory()); }

TWaveProject::TWaveProject(TProjectList* List) : TProject(List)
{
    // Asked once, here: a factory installed later gives this project no window.
    if (HostFactory()) FHost = HostFactory()(*this);
}

TWaveProject::~TWaveProject() = default;

bool TWaveProject::GetPlaying() const { return false; }

std::string TWaveProject::GetFilename() const { return FHost ? FHost->Caption() : std::string(); }

void TWaveProject::BringToFront()
{
    if (FHost) {
        FHost->SetProjectHandle(ProjectHandle());
        FHost->BringToFront();
    }
}

bool TWaveProject::CloseQuery() { return !FHost || FHost->CloseQuery(); }

void TWaveProject::Remember(const std::string& Path)
{
    // An untitled page has an empty name and stays out of the history.
    if (Path.empty() || !FProjects) return;
    FProjects->History().AddItem(Path);
    FProjects->History().Changed();
}

bool TWaveProject::Save()
{
    if (!FHost || !FHost->SaveActive()) return false;
    Remember(FHost->ActiveFileName());
    FHost->Refresh();
    return true;
}

bool TWaveProject::SaveAs()
{
    if (!FHost || !FHost->SaveActiveAs()) return false;
    // Read after the save, which may have given the page a new name.
    Remember(FHost->ActiveFileName());
    FHost->Refresh();
    return true;
}

bool TWaveProject::NewDocument() { return FHost && FHost->NewDocument(); }

bool TWaveProject::OpenFile(const std::string& Path)
{
    if (!FHost || !FHost->OpenFile(Path)) return false;
    Remember(Path);
    return true;
}

bool TWaveProject::OpenDialog()
{
    if (!FHost) return false;
    const std::vector<std::string> opened = FHost->OpenDialog();
    for (const std::string& p : opened) Remember(p);
    // An empty list counts as failure; two opened files are both remembered and give true.
    return !opened.empty();
}
