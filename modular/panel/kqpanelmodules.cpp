/*
 * Gives the fader, label, picture, outline, shape and meter their identity, ports and properties,
 * and the behaviour behind them. Some code reaches properties by position, so the order in which
 * the constructors add them is a contract. A fader pushes its value straight to the inputs it
 * feeds and adds no run step. A meter keeps the address of the block that feeds it, set by
 * BindSource and read by UpdateLevel. Property edits arrive at PropertiesChanged, which repairs
 * dependent values or resyncs the panel views, while ConvertOldDesign turns old size and style
 * choices into pixel sizes and looks.
 */
#include "modular/panel/kqpanelmodules.h"

#include <algorithm>
#include <cmath>

#include "dsp/base/constblocks.h"
#include "dsp/cardparams/paramtext.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "modular/kqcontrols.h"
#include "modular/kqcritical.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"
#include "modular/panel/kqpanelhelp.h"

// ---- Fader ----------------------------------------------------------------------------

TKQFader::TKQFader() {
  PanelIdentity(*this, "Fader Control", "Fader", 1165,
                "Fader object - Use to modify values in panels and to automate controllers "
                "through the sequencer");
  SetPortCounts(0, 1);
  Outputs[0]->Description = "Controller out";
  AddFloatProperty(*this, "Value", 0, "Current value of controller");
  AddFloatProperty(*this, "Min", 0, "Minimum value allowed for the controller");
  AddFloatProperty(*this, "Max", 1, "Maximum value allowed for the controller");
  AddFloatProperty(*this, "Increment", 0.001, "Resolution of parameters fader control");
  AddChoiceProperty(*this, "Control Type", kChoiceControlStyle, 3, "Type of control to create in panels");
  // ConvertOldDesign reaches this property as Properties[5], so inserting another one above it
  // would make the conversion overwrite the wrong entry.
  AddBoolProperty(*this, "In Presets", true, kInPresetsHintController);
  AddChoiceProperty(*this, "Type", kChoiceDisplayType, 8,
                    "Determines how the value of the controller is displayed");
  AddIntProperty(*this, "Midi Number", 0, "Midi controller number");
  AddChoiceProperty(*this, "Midi Type", kChoiceMidiType, 20, "Midi controller type");
  AddIntProperty(*this, "Control Order", 0, "Index of controller in parameter dialogs");
  AddBoolProperty(*this, "Show Caption", true, "Turns caption display on/off");
  AddBoolProperty(*this, "Show Value", true, "Turns value display on/off");
}

// Works without a compile: the value goes into the port, then into each sample of the output block
// if there is one, and last to the linked inputs of all voices. Request is a member that is
// reused, so its Value is set right before the call that sends it.
void TKQFader::EvaluateStatic() {
  const Single V = GetControlValue();
  Outputs[0]->Value = V;
  if (OutputBuffer0)
    for (Integer i = 0; i < FBlockSize; ++i) OutputBuffer0[i] = V;
  Request.Value = V;
  PropagateValueAllVoices(Request, 0);
}

// A fader is a value: what it feeds reads its block, nothing computes it.
bool TKQFader::CollectRunSteps(TKQBAse*, Integer, Integer&, TRTProcsList&, Integer) { return false; }

// With no inputs a fader cannot close a feedback loop, so the answer is a constant false. The
// call's one effect is to derive Enabled from Muted.
bool TKQFader::FindFeedbackConnections(Integer) {
  Enabled = !Muted;
  return false;
}

// Type 26 is shown times 100, so 0.25 goes to the text conversion as 25. X is a copy, so the
// stored value is not scaled.
bool TKQFader::FormatControlValue(Single X, std::string& Text) {
  const SmallInt Kind = static_cast<SmallInt>(PropValue("Type", 8));
  if (Kind == 26) X *= 100;
  ParameterValueToText(Kind, Text, X, GetMinimum(), GetMaximum());
  return true;
}

void TKQFader::PropertiesChanged() {
  TKQGuiControl::PropertiesChanged();
  // The cast to a base member pointer holds only because the call is made on this object, which is
  // a TKQFader.
  ApplyRepairs(static_cast<void (TKQGuiControl::*)()>(&TKQFader::RepairByType));
}

// Makes range, value and increment agree with the "Type" choice. All four properties must exist,
// otherwise nothing is changed, and types without a case keep what the user entered.
void TKQFader::RepairByType() {
  TSignalProcessorProperty *Value = Prop("Value"), *Min = Prop("Min"), *Max = Prop("Max"),
                           *Inc = Prop("Increment");
  if (!Value || !Min || !Max || !Inc) return;
  switch (static_cast<Integer>(PropValue("Type", 8))) {
    // Only a step of zero or less is replaced here; minimum, maximum and value stay as they are.
    case 8:
      if (Inc->FloatValue <= 0) Inc->FloatValue = 0.01;
      break;
    // A two-state type: the range is forced to 0 to 1 and a value in between snaps to one end. The
    // comparison is strict, so 0.7 becomes 1 and 0.5 becomes 0.
    case 11:
      if (Min->FloatValue != 0 || Max->FloatValue != 1) {
        Min->FloatValue = 0;
        Max->FloatValue = 1;
      }
      if (Value->FloatValue != 0 && Value->FloatValue != 1)
        Value->FloatValue = Value->FloatValue > 0.5 ? 1 : 0;
      Inc->FloatValue = 1;
      break;
    // Both types count in steps of 1 from 0 and differ only in the top. A value of 64 stays under
    // type 12 but is clamped to 50 under type 39. A fraction inside the range is kept, so 63.4 is
    // not rounded.
    case 12:
    case 39: {
      const Double Top = static_cast<Integer>(PropValue("Type", 8)) == 12 ? 127 : 50;
      Min->FloatValue = 0;
      Max->FloatValue = Top;
      Value->FloatValue = std::clamp(Value->FloatValue, 0.0, Top);
      Inc->FloatValue = 1;
      break;
    }
    default:
      break;
  }
}

// Folds the old styles into three: 1 and 3 become 1, 2 and 4 become 2, and 9 to 12 become 3. Other
// numbers pass through and keep their size and look. The mapping must run once per design, since a
// second run would take a 10 that had become 3 on to 1.
bool TKQFader::ConvertOldDesign() {
  TSignalProcessorProperty* Type = Prop("Control Type");
  Integer T = Type ? Type->IntValue : 3;
  if (T == 1 || T == 3)
    T = 1;
  else if (T == 2 || T == 4)
    T = 2;
  else if (T >= 9 && T <= 12)
    T = 3;
  if (Type) Type->IntValue = T;
  // In an old design this slot holds the size choice. It has to be read before the end of the
  // method turns the same slot into a boolean. Values outside 0 to 2 are clamped, and a missing
  // slot counts as the middle size.
  const Integer Size = Properties.size() > 5 ? std::clamp<Integer>(Properties[5].IntValue, 0, 2) : 1;
  switch (T) {
    case 1:
    case 2: {
      BaseBrush = {0x808080, bsSolid};
      TopBrush = {0xFF0000, bsSolid};
      BaseShape = TopShape = kqstRectangle;
      TopGradientStyle = kqfdRCMix;
      // Widths and heights are indexed by the size choice: size 1 gives 108 by 46 for style 1 and
      // 43 by 120 for style 2.
      static constexpr Integer W1[3] = {60, 108, 144}, H1[3] = {39, 46, 52};
      static constexpr Integer W2[3] = {35, 43, 52}, H2[3] = {96, 120, 144};
      if (T == 1) {
        BaseOffset = 4;
        BaseGradientStyle = kqfdLeftRight;
        ControlWidth = W1[Size];
        ControlHeight = H1[Size];
      } else {
        BaseOffset = 8;
        ThumbScale = 9;
        BaseGradientStyle = kqfdUpDown;
        ControlWidth = W2[Size];
        ControlHeight = H2[Size];
      }
      break;
    }
    case 3: {
      static constexpr Integer W[3] = {18, 26, 46};
      // Width and height share one table so that the ellipse stays a circle; size 2 gives 46 by
      // 46.
      ControlWidth = ControlHeight = W[Size];
      BaseBrush = {0x808080, bsSolid};
      TopBrush = {0xC0C0C0, bsSolid};
      BaseShape = kqstEllipse;
      ThumbScale = 34;
      TopGradientColor = 0;
      TopOffset = 2;
      break;
    }
    default:
      break;
  }
  // The slot is rewritten in place rather than removed, so the properties behind it keep their
  // index. The flag is set outright because the old integer was a size and says nothing about
  // presets.
  if (Properties.size() > 5) {
    TSignalProcessorProperty& P = Properties[5];
    P.Name.Assign("In Presets");
    P.Hint.Assign(kInPresetsHintController);
    P.Kind = kPropertyBoolean;
    P.BoolValue = 1;
  }
  MoveBy(2, ShowValue() ? 12 : 0);
  return true;
}

// ---- Label ----------------------------------------------------------------------------

TKQLabel::TKQLabel() {
  PanelIdentity(*this, "Label", "Label", 1163, "Label object - use it to put labels in panels");
  SetPortCounts(0, 0);
}

// ---- Picture --------------------------------------------------------------------------

TKQPictureDialogs& KQPictureDialogs() {
  // One table serves all pictures and is built on the first call. Its functions start empty, and
  // calling an empty std::function throws, so callers test each one first.
  static TKQPictureDialogs D;
  return D;
}

// The picture dialogs start where the last picture came from.
std::string PictureFolder() {
  // ImagesPath steps in when there is no application object to ask, and again when the stored
  // entry comes back empty.
  if (!VornaApp) return ImagesPath;
  ShortString Folder;
  VornaApp->ReadIniString("PATHS", "PICTUREFILES", ImagesPath, Folder);
  return Folder.empty() ? ImagesPath : Folder;
}

// An empty name is ignored, so it cannot wipe the remembered folder. Only the path part of the
// name is stored.
void RememberPictureFolder(const std::string& FileName) {
  if (VornaApp && !FileName.empty())
    VornaApp->WriteIniString("PATHS", "PICTUREFILES", ExtractFilePath(FileName));
}

TKQPicture::TKQPicture() {
  PanelIdentity(*this, "Picture", "Picture", 1206,
                "Piture object - use to put pictures in panels , like studio logo's or custom synth "
                "graphics .");
  SetPortCounts(0, 0);
  AddChoiceProperty(*this, "Draw Style", kChoicePictureMode, 0, "How the image is rendered");
  AddBoolProperty(*this, "Transparent", false, "Draws the picture transparently");
  AddIntProperty(*this, "Height", 100,
                 "Height of the picture control . Not applicable when drawstyle is normal");
  AddIntProperty(*this, "Width", 100,
                 "Width of the picture control . Not applicable when drawstyle is normal");
  ControlHeight = 128;
  ControlWidth = 128;
  TopOffset = 10;
  BaseShape = kqstRoundRect;
}

// The menu command arrives in Index, and other codes and commands go on to the base class. Load,
// save and clear return 1 even when the dialog was cancelled; Done alone decides whether the
// controls are rebuilt.
Integer TKQPicture::Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                           Integer Param, Integer Index) {
  if (Code != kqnCommand) return TKQGuiControl::Notify(Sender, Code, Value, Text, Param, Index);
  TKQPictureDialogs& D = KQPictureDialogs();
  const std::string Folder = PictureFolder();
  bool Done = false;
  switch (Index) {
    case kPictureLoad: {
      ShortString Name;
      std::vector<Byte> Bytes;
      // The dialog fills local variables, so a cancelled load leaves the current picture and its
      // name as they were.
      if (D.Load && D.Load(Folder, Name, Bytes)) {
        PictureFileName = Name.substr(0, 255);
        Picture = std::move(Bytes);
        RememberPictureFolder(PictureFileName);
        Done = true;
      }
      break;
    }
    case kPictureSave:
      // Nothing to save until a picture was loaded from a file.
      if (!PictureFileName.empty() && D.Save) {
        // Saving works on a copy of the name. Choosing another file moves the remembered folder
        // but does not rename the loaded picture.
        ShortString Name = PictureFileName;
        Done = D.Save(Folder, Name, Picture);
        if (Done) RememberPictureFolder(Name);
      }
      break;
    case kPictureClear:
      Picture.clear();
      PictureFileName.clear();
      Done = true;
      break;
    default:
      return TKQGuiControl::Notify(Sender, Code, Value, Text, Param, Index);
  }
  if (Done) {
    RelayoutControls();
    RebuildControls();
  }
  return 1;
}

void TKQPicture::PropertiesChanged() {
  TKQGuiControl::PropertiesChanged();
  for (TKQPanelControlView* V : PanelControls) V->SyncWithModule();
}

// The control takes the Width and Height properties unless draw style 0 can use the picture's own
// size. That needs picture bytes and a Size function that succeeds; PW and PH are copied only
// then, so a failure leaves the property values standing.
bool TKQPicture::ConvertOldDesign() {
  TopOffset = 0;
  TopShape = BaseShape = kqstRectangle;
  Integer W = static_cast<Integer>(PropValue("Width", 100)),
          H = static_cast<Integer>(PropValue("Height", 100));
  Integer PW = 0, PH = 0;
  const TKQPictureDialogs& D = KQPictureDialogs();
  if (PropValue("Draw Style", 0) == 0 && !Picture.empty() && D.Size &&
      D.Size(Picture, PictureFileName, PW, PH)) {
    W = PW;
    H = PH;
  }
  ControlWidth = W;
  ControlHeight = H;
  return true;
}

// ---- Decorations ----------------------------------------------------------------------

TKQOutline::TKQOutline() {
  // Set by hand instead of through PanelIdentity, so the help id, node style and voice LED keep
  // the values the base class gave them.
  Name = "Outline Control";
  Caption = "Outline";
  Description = "Outline object - Outline sections in panels";
  HasPanelControl = 1;
  SetPortCounts(0, 0);
}

TKQShape::TKQShape() {
  Name = "Shape Control";
  Caption = "Shape";
  Description = "Shape object - Decorate panels";
  HasPanelControl = 1;
  SetPortCounts(0, 0);
}

// ---- VU meter -------------------------------------------------------------------------

TKQVUMeter::TKQVUMeter() : MeterSource(ZeroBlock) {
  PanelIdentity(*this, "VUMeter", "VU", 1, "VU Meter : can be a meter or a LED type of indicator .");
  SetPortCounts(1, 0);
  Inputs[0]->Description = "VU Input";
  Inputs[0]->Active = 1;
  AddChoiceProperty(*this, "Orientation", kChoiceOrientation, 1, "Orientation , only applies to meters .");
  // Keeps index 1 occupied, which leaves "Show Caption" at index 3, where ShowCaption looks for
  // it.
  AddIntProperty(*this, "Reserved1", 0, "Reserved , do not use.");
  AddChoiceProperty(*this, "VU Type", kChoiceVUType, 0, "Type of meter , can be a meter or a LED");
  AddBoolProperty(*this, "Show Caption", true, "Turns caption display on/off");
  AddChoiceProperty(*this, "Color", kChoiceLedColor, 0,
                    "The color selected will be faded by the signal . Only applies to LED type .");
  AddChoiceProperty(*this, "Method", kChoiceVUMethod, 0,
                    "Determines how the level of the signal is measured . Either an average of all "
                    "the samples , or one sample per buffer .");
  AddFloatProperty(*this, "VU max", 1.0, "What the VU meter will consider as being loud .");
  ControlHeight = 120;
  ControlWidth = 24;
  BaseOffset = 4;
  TopOffset = 6;
  BaseBrush.Color = 0;
  BaseGradientStyle = kqfdNone;
  TopBrush.Color = 0x00FF00;
  TopGradientStyle = kqfdLNW;
}

// Clears the old binding first, so a failure at any later step leaves the meter on ZeroBlock and
// not on an address from an earlier compile.
bool TKQVUMeter::BindSource() {
  Bound = false;
  MeterSource = ZeroBlock;
  MeterSourceOutput = 0;
  TKQBAse* Source = nullptr;
  Integer Out = 0;
  if (!ResolveFirstInputSource(*this, Source, Out)) return false;
  Single* Address = nullptr;
  // Voice 0 is asked for, so the meter follows that voice alone. Without an address the input must
  // not go on counting as resolved.
  if (!Source->GetOutputAddress(Address, Out, 0) || !Address) {
    Inputs[0]->SourceResolved = 0;
    return false;
  }
  MeterSource = Address;
  MeterSourceOutput = static_cast<SmallInt>(Out);
  Bound = true;
  return true;
}

// Runs in three stages: measure a level, hold its peak with a decay, then scale the held value by
// "VU max" into 0 to 1. MeterSource must point at FBlockSize readable samples.
void TKQVUMeter::UpdateLevel() {
  const Single Max = static_cast<Single>(PropValue("VU max", 1));
  if (IsAverage()) {
    // Each new mean is averaged with the previous level to smooth the movement: from 0, a steady
    // mean of 0.8 gives 0.4, then 0.6, then 0.7. An empty block counts as 0 instead of dividing by
    // zero.
    Single Sum = 0;
    for (Integer i = 0; i < FBlockSize; ++i) Sum += std::fabs(MeterSource[i]);
    MeterLevel = 0.5f * (MeterLevel + (FBlockSize > 0 ? Sum / FBlockSize : 0.0f));
  } else {
    MeterLevel = std::fabs(MeterSource[0]);
  }
  MeterPeak = std::fabs(MeterLevel);
  // A louder peak is taken over at once, while a quieter one lets the held value fall by
  // MeterDecay per call: 1.0, 0.9, 0.81. Below 0.000001 it is set to 0, so the decay ends instead
  // of creeping through ever smaller numbers.
  if (MeterPeak >= MeterHeld) {
    MeterHeld = MeterPeak;
  } else if (MeterHeld > 0) {
    MeterHeld *= MeterDecay;
    if (MeterHeld < 0.000001f) MeterHeld = 0;
  }
  // A "VU max" at or below 0 would divide by it: such a meter shows full
  // for any signal and empty for silence.
  if (Max <= 0)
    MeterShown = MeterHeld > 0 ? 1.0f : 0.0f;
  else
    MeterShown = std::clamp(MeterHeld, 0.0f, Max) / Max;
  // Only raises a flag, so the render thread does no drawing itself.
  RepaintPending.store(1, std::memory_order_relaxed);
}

// Read by index and not by name; with fewer than four properties the caption stays off.
bool TKQVUMeter::ShowCaption() { return Properties.size() > 3 && Properties[3].BoolValue; }

void TKQVUMeter::PropertiesChanged() {
  TKQGuiControl::PropertiesChanged();
  // Restarts the averaging, so a level measured under the old settings does not blend into the new
  // one. The held peak is kept and decays as usual.
  MeterLevel = 0;
  for (TKQPanelControlView* V : PanelControls) V->SyncWithModule();
}

// The 0 applies only when the property is missing; a new meter starts with 1. ConvertOldDesign
// lays the meter flat for 0 and stands it upright for other values.
Integer TKQVUMeter::Orientation() { return static_cast<Integer>(PropValue("Orientation", 0)); }
bool TKQVUMeter::IsLed() { return PropValue("VU Type", 0) == 1; }
bool TKQVUMeter::IsAverage() { return PropValue("Method", 0) == 1; }

bool TKQVUMeter::ConvertOldDesign() {
  // Index 1 holds the size choice in an old design. With size 1 the meter becomes 110 by 22 when
  // flat and 22 by 110 when upright.
  const Integer Size = Properties.size() > 1 ? std::clamp<Integer>(Properties[1].IntValue, 0, 2) : 1;
  static constexpr Integer Long[3] = {80, 110, 136}, Short[3] = {14, 22, 30};
  if (Orientation() == 0) {
    ControlWidth = Long[Size];
    ControlHeight = Short[Size];
  } else {
    ControlWidth = Short[Size];
    ControlHeight = Long[Size];
  }
  // The size has been used by now, so its slot becomes the reserved property. Replacing it instead
  // of erasing it keeps the later indexes valid.
  if (Properties.size() > 1)
    Properties[1] = MakeIntegerProperty("Reserved1", 0, "Reserved , do not use.");
  BaseOffset = 4;
  TopOffset = 5;
  BaseBrush.Color = 0;
  BaseGradientStyle = kqfdNone;
  TopBrush.Color = 0x00FF00;
  TopGradientStyle = kqfdLNW;
  MoveBy(0, 8);
  return true;
}
