// The panel modules that feed or decorate a design: the fader (also the
// knob), the label, the picture, the outline and the shape, and the VU
// meter that shows the level of a signal. Switches are in kqswitches.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modular/kqdesignfile.h"
#include "modular/panel/kqguicontrol.h"

// The fader's value is its "Value" property; a static evaluation puts it in
// the output block and hands it to the inputs it feeds, so a move needs no
// recompile.
class TKQFader : public TKQGuiControl {
 public:
  TKQFader();

  void EvaluateStatic() override;
  bool CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order, TRTProcsList& Steps,
                       Integer Voice) override;
  bool FindFeedbackConnections(Integer Voice) override;
  void PropertiesChanged() override;

 protected:
  bool ConvertOldDesign() override;
  Integer SizePropertyIndex() const override { return 5; }
  bool FormatControlValue(Single X, std::string& Text) override;

 private:
  void RepairByType();
};

class TKQLabel : public TKQGuiControl {
 public:
  TKQLabel();
};

// Commands of the picture's node menu.
constexpr Integer kPictureLoad = 3003;
constexpr Integer kPictureSave = 3004;
constexpr Integer kPictureClear = 3005;

// What the picture needs of the ui: the open and save dialogs (in the
// folder given; false when cancelled) and the size of a picture's bytes.
struct TKQPictureDialogs {
  std::function<bool(const std::string& Folder, ShortString& FileName, std::vector<Byte>& Bytes)>
      Load;
  std::function<bool(const std::string& Folder, ShortString& FileName,
                     const std::vector<Byte>& Bytes)>
      Save;
  std::function<bool(const std::vector<Byte>& Bytes, const ShortString& FileName, Integer& Width,
                     Integer& Height)>
      Size;
};
TKQPictureDialogs& KQPictureDialogs();
// The folder the picture dialogs start in ([PATHS] "PICTUREFILES"), and
// the folder of a picture just loaded or saved, remembered there.
std::string PictureFolder();
void RememberPictureFolder(const std::string& FileName);

class TKQPicture : public TKQGuiControl, public TKQPictureHolder {
 public:
  TKQPicture();

  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text, Integer Param,
                 Integer Index) override;
  void PropertiesChanged() override;

 protected:
  bool ConvertOldDesign() override;
};

// Decorations: no ports, no properties, no appearance block.
class TKQOutline : public TSignalProcessor, public TKQPanelViewList {
 public:
  TKQOutline();
};

class TKQShape : public TSignalProcessor, public TKQPanelViewList {
 public:
  TKQShape();
};

// The meter computes nothing in the audio path: the master binds it after
// each compile and every 76th block lets it read the block of the module
// that feeds it.
class TKQVUMeter : public TKQGuiControl {
 public:
  TKQVUMeter();

  const Single* MeterSource;
  SmallInt MeterSourceOutput = 0;
  Single MeterLevel = 0;
  Single MeterPeak = 0;
  Single MeterHeld = 0;
  Single MeterShown = 0;
  Single MeterDecay = 0.9f;

  bool BindSource();
  bool IsBound() const { return Bound; }
  // One measurement; render thread, no allocation.
  void UpdateLevel();

  bool ShowCaption() override;
  void PropertiesChanged() override;
  Integer Orientation();
  bool IsLed();
  bool IsAverage();

 protected:
  bool ConvertOldDesign() override;

 private:
  bool Bound = false;
};
