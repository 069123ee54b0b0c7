#include "studio/projects/designproject.h"

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqdesignfile.h"
#include "modular/kqfactory.h"
#include "modular/kqmaster.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/synth.h"
#include "studio/projects/project.h"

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

// Where a design opened from the program sits in its new rack.
constexpr Integer kDesignCardTop = 20, kDesignCardLeft = 20;

}  // namespace

bool OpenDesignInProject(TVornaProject& Project, const std::string& Path)
{
  TSynth* Rack = Project.Rack();
  if (!Rack) return false;
  // The card shows no reason when its design does not read: ask first.
  RegisterChannelSums();
  {
    TKQMaster Check(nullptr);
    std::string Error;
    if (!Check.LoadDesign(Path, &Error)) {
      ShowErrorMessage("Cannot open \"" + ExtractFileName(Path) + "\" : " + Error + " .");
      return false;
    }
  }
  const Integer ID = Rack->NextCardID();
  bool Added = false;
  Rack->EnterLock();
  try {
    Added = Rack->AddCard(Path, kDesignCardTop, kDesignCardLeft, ID, true);
  } catch (...) {
    Rack->LeaveLock();
    throw;
  }
  Rack->LeaveLock();
  TToneCellSlot* Slot = Added ? Rack->FindSlotByID(ID) : nullptr;
  TToneCell* Card = Slot ? CardOf(Slot->Card) : nullptr;
  if (!Card) return false;
  Card->HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0);
  return true;
}

std::string AskDesignFileName()
{
  TKQDesignDialogs& D = KQDesignDialogs();
  if (!D.AskOpenFileName) return std::string();
  const std::string Name = D.AskOpenFileName(kDesignFile, DesignDialogFolder(kDesignFile));
  if (!Name.empty()) RememberDesignDialogFolder(kDesignFile, Name);
  return Name;
}
