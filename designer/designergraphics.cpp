/*
 * Maps a module to the name of its picture and to its extra menu commands. The picture goes by
 * TypeId, with several ids sharing one name; the commands go by TypeId for a custom processor and
 * by class for a picture module. Neither function changes the module.
 */
#include "designer/designergraphics.h"

#include "modular/custom/kqcustom.h"
#include "modular/kqbase.h"
#include "modular/panel/kqpanelmodules.h"

// OwnPicture is cleared first, so a caller can reuse one flag from module to module. An empty name
// with the flag set is thus distinct from "DEFAULT", which an id outside the table gets.
std::string ProcessorBitmapName(const TKQBAse& M, bool& OwnPicture) {
  OwnPicture = false;
  switch (M.TypeId) {
    case 5:
    case 30: return "KQ_ADD";
    case 12: return "KQ_SCHROEDERREVERB";
    case 13: return "KQ_MULTIFILTER";
    case kTypeCustomProcessor:
      // Set to use a picture of its own (a file name): that one, even when
      // it holds none.
      if (const auto* C = dynamic_cast<const TCustomSignalProcessor*>(&M); C && C->HasCustomPicture()) {
        OwnPicture = true;
        return "";
      }
      return "KQ_CUSTOM";
    case 27: return "KQ_MULTIPLY";
    case kTypeSwitch:
    case kTypeMultiSwitch: return "KQ_SWITCH";
    case 31: return "KQ_DIVIDE";
    case 32: return "KQ_SUBTRACT";
    case 53: return "SAWTOOTH1";
    case 61: return "KQ_VOICECOMBINER";
    case 65: return "KQ_ADSR";
    case 82: return "KQ_QUANTIZE";
    case 84: return "KQ_RELAY1";
    case 85: return "KQ_RELAY2";
    case 87: return "KQ_DIATONICTUNE1";
    case 92:
    case 125: return "KQ_SINE";
    case 95:
    case 96:
    case 171:
    case 172: return "KQ_DELAY";
    default: return "DEFAULT";
  }
}

const std::vector<TKQModuleCommand>& ModuleCommands(const TKQBAse& M) {
  static const std::vector<TKQModuleCommand> None;
  static const std::vector<TKQModuleCommand> Picture = {
      {kPictureLoad, "Load Picture", "Load a picture"},
      {kPictureSave, "Save Picture", "Save the picture to a file"},
      {kPictureClear, "Clear Picture", "Clear the loaded picture"},
  };
  if (M.TypeId == kTypeCustomProcessor) return TCustomSignalProcessor::Commands();
  if (dynamic_cast<const TKQPicture*>(&M)) return Picture;
  return None;
}
