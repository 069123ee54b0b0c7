#include "studio/projects/designproject.h"

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqdesignfile.h"
#include "modular/kqfactory.h"
#include "modular/kqmaster.h"
#include "rack/channelsums.h"
#include "studio/projects/projectlist.h"

namespace {

// Designs reach the card's ports through the channel sums, classes of the
// rack: without them no stored design could be read.
void RegisterChannelSums()
{
  static const bool Done = [] {
    RegisterModuleCreator(kTypeOutputChannelSum, [] { return static_cast<TKQBAse*>(new TOutPutChannelSum()); });
    RegisterModuleCreator(kTypeInputChannelSum, [] { return static_cast<TKQBAse*>(new TInputChannelSum()); });
    return true;
  }();
  (void)Done;
}

}  // namespace

TDesignProject::TDesignProject(TProjectList* List) : TProject(List)
{
  RegisterChannelSums();
  FMaster = std::make_unique<TKQMaster>(nullptr);
}

TDesignProject::~TDesignProject() = default;

bool TDesignProject::Load(const std::string& Path)
{
  std::string Error;
  if (!FMaster->LoadDesign(Path, &Error)) {
    ShowErrorMessage("Cannot open \"" + ExtractFileName(Path) + "\" : " + Error + " .");
    return false;
  }
  return true;
}

bool TDesignProject::OpenWithDialog() { return FMaster->OpenDesign() == 1; }

std::string TDesignProject::GetFilename() const { return FMaster->FileName; }

bool TDesignProject::CloseQuery() { return FMaster->QuerySave(); }

bool TDesignProject::Remembered(bool Saved)
{
  if (Saved && FProjects) {
    FProjects->History().AddItem(FMaster->FileName);
    FProjects->History().Changed();
  }
  return Saved;
}

bool TDesignProject::Save() { return Remembered(FMaster->SaveDesign()); }

bool TDesignProject::SaveAs() { return Remembered(FMaster->SaveDesignAs()); }
