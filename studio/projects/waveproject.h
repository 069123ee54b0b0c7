// The wave project: the stand-alone wave editor's window held in the
// studio's project list, so that WAV files open, save and close like the
// other projects. At most one exists; every WAV file opened from the studio
// becomes a page of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "studio/projects/project.h"

class TWaveProject;

// What the wave project needs of the wave editor's window; the ui makes it.
class TWaveEditorHost {
public:
    virtual ~TWaveEditorHost() = default;
    virtual void BringToFront() = 0;
    virtual std::string Caption() const = 0;
    // The editor's close question (recording, playing, unsaved pages).
    virtual bool CloseQuery() = 0;
    virtual bool NewDocument() = 0;
    virtual bool OpenFile(const std::string& Path) = 0;
    // The open dialog; the names it opened.
    virtual std::vector<std::string> OpenDialog() = 0;
    virtual bool SaveActive() = 0;
    virtual bool SaveActiveAs() = 0;
    // The active page's file ("" without one or while it is untitled).
    virtual std::string ActiveFileName() const = 0;
    virtual bool Playing() const = 0;
    virtual void SetProjectHandle(Integer Handle) = 0;
    virtual void Refresh() = 0;
};

using TWaveEditorHostFactory = std::function<std::unique_ptr<TWaveEditorHost>(TWaveProject& Project)>;
void SetWaveEditorHostFactory(TWaveEditorHostFactory Factory);
bool HaveWaveEditorHost();

class TWaveProject : public TProject {
public:
    explicit TWaveProject(TProjectList* List);
    ~TWaveProject() override;

    TWaveEditorHost* Host() const { return FHost.get(); }

    bool IsWaveProject() const override { return true; }
    bool GetPlaying() const override;
    std::string GetFilename() const override;
    void BringToFront() override;
    bool CloseQuery() override;
    bool Save() override;
    bool SaveAs() override;

    bool NewDocument();
    bool OpenFile(const std::string& Path);
    bool OpenDialog();

private:
    void Remember(const std::string& Path);
    std::unique_ptr<TWaveEditorHost> FHost;
};
