/*
 * Holds a panel module's look and value and keeps the controls that show it in step. A change
 * comes in through a setter, SetControlValue or a notification, is stored in an appearance field
 * or in a property found by name, and then goes out to the attached views as Relayout or Rebuild.
 * The look also travels as a whole, through a clipboard and as a block in the design file whose
 * writer and reader must agree field by field. Panel position is held twice, in PanelLeft/PanelTop
 * and PanelX/PanelY, and the methods that move the module write both.
 */
#include "modular/panel/kqguicontrol.h"

#include <algorithm>
#include <memory>

#include "foundation/base/qnmessages.h"
#include "modular/kqcontrols.h"
#include "modular/kqhost.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

// The defaulted operator== of TKQControlAppearance needs this and the font version for its brush
// and font members.
bool operator==(const TQNBrush& A, const TQNBrush& B) {
  return A.Color == B.Color && A.Style == B.Style;
}

bool operator==(const TQNFont& A, const TQNFont& B) {
  return A.Name == B.Name && A.Size == B.Size && A.Color == B.Color && A.Style == B.Style;
}

namespace {

// Byte and 32-bit fields stored in two bytes: a byte keeps the low byte, a
// 32-bit field is sign-extended.
bool WriteByteAsWord(TStream& S, Byte V) { return StreamWriteWord(S, V); }
// Only -32768..32767 survives the two bytes: -3 comes back as -3, but 40000 would come back as
// -25536.
bool WriteIntAsWord(TStream& S, Integer V) {
  return StreamWriteSmallInt(S, static_cast<SmallInt>(V));
}
// A failed read leaves V as it was. The high byte is dropped, so a stored 0x0102 gives 2.
bool ReadByteFromWord(TStream& S, Byte& V) {
  Word W = 0;
  if (!StreamReadWord(S, W)) return false;
  V = static_cast<Byte>(W & 0xFF);
  return true;
}
bool ReadIntFromWord(TStream& S, Integer& V) {
  SmallInt W = 0;
  if (!StreamReadSmallInt(S, W)) return false;
  V = W;
  return true;
}

// The appearance clipboard shared by every design of the run.
struct TAppearanceClipboard {
  // Holds the appearance part alone, so a copy outlives the module it was taken from.
  TKQControlAppearance Look;
  bool Copied = false;
};
// The static is built on the first call, so it does not depend on the order in which other globals
// are set up.
TAppearanceClipboard& Clipboard() {
  static TAppearanceClipboard C;
  return C;
}

}  // namespace

void ClearAppearanceClipboard() { Clipboard() = TAppearanceClipboard{}; }

// The order and width of each field are the file format: a change here must be made in
// ReadAppearanceBlock too, or every later field is read from the wrong bytes. The chain stops at
// the first failed write, which leaves the fields before it in the stream. PanelLeft and PanelTop
// are not part of the block.
bool WriteAppearanceBlock(TStream& S, const TKQControlAppearance& A) {
  return StreamWriteInteger(S, A.ControlHeight) && StreamWriteInteger(S, A.ControlWidth) &&
         StreamWriteBrush(S, A.BaseBrush) && StreamWriteBrush(S, A.TopBrush) &&
         WriteByteAsWord(S, A.BaseGradientStyle) && StreamWriteInteger(S, A.BaseGradientColor) &&
         WriteByteAsWord(S, A.TopGradientStyle) && StreamWriteInteger(S, A.TopGradientColor) &&
         WriteIntAsWord(S, A.ShadowX) && WriteIntAsWord(S, A.ShadowY) &&
         WriteIntAsWord(S, A.ShadowDepth) && WriteIntAsWord(S, A.BaseOffset) &&
         WriteIntAsWord(S, A.TopOffset) && StreamWriteSmallInt(S, A.ThumbScale) &&
         WriteByteAsWord(S, A.BaseShape) && WriteByteAsWord(S, A.TopShape) &&
         StreamWriteFont(S, A.BaseFont) && StreamWriteFont(S, A.TopFont) &&
         StreamWriteByte(S, A.BaseParentFont) && StreamWriteByte(S, A.TopParentFont) &&
         StreamWriteByte(S, A.BaseTextTransparent) && StreamWriteByte(S, A.TopTextTransparent) &&
         StreamWriteInteger(S, A.BaseHotColor) && WriteByteAsWord(S, A.BaseHotStyle) &&
         StreamWriteInteger(S, A.TopHotColor) && WriteByteAsWord(S, A.TopHotStyle) &&
         StreamWriteSmallInt(S, A.BaseEscapement) && StreamWriteSmallInt(S, A.TopEscapement) &&
         StreamWriteByte(S, A.BaseLabelStyle) && StreamWriteByte(S, A.TopLabelStyle) &&
         StreamWriteByte(S, A.TopTextStyle) && StreamWriteByte(S, A.BaseTextStyle) &&
         StreamWriteSmallInt(S, A.BaseTextShift) && StreamWriteSmallInt(S, A.TopTextShift) &&
         StreamWriteInteger(S, A.BaseTextRaised) && StreamWriteInteger(S, A.BaseTextRecessed) &&
         StreamWriteInteger(S, A.TopTextRaised) && StreamWriteInteger(S, A.TopTextRecessed) &&
         StreamWriteShortString(S, A.WebAddress);
}

bool ReadAppearanceBlock(TStream& S, TKQControlAppearance& Out) {
  // Read into a copy: a damaged block changes nothing.
  TKQControlAppearance A = Out;
  // The && chain reads strictly from left to right and stops at the first failure, so the fields
  // have to stand in the order WriteAppearanceBlock uses.
  const bool Ok =
      StreamReadInteger(S, A.ControlHeight) && StreamReadInteger(S, A.ControlWidth) &&
      StreamReadBrush(S, A.BaseBrush) && StreamReadBrush(S, A.TopBrush) &&
      ReadByteFromWord(S, A.BaseGradientStyle) && StreamReadInteger(S, A.BaseGradientColor) &&
      ReadByteFromWord(S, A.TopGradientStyle) && StreamReadInteger(S, A.TopGradientColor) &&
      ReadIntFromWord(S, A.ShadowX) && ReadIntFromWord(S, A.ShadowY) &&
      ReadIntFromWord(S, A.ShadowDepth) && ReadIntFromWord(S, A.BaseOffset) &&
      ReadIntFromWord(S, A.TopOffset) && StreamReadSmallInt(S, A.ThumbScale) &&
      ReadByteFromWord(S, A.BaseShape) && ReadByteFromWord(S, A.TopShape) &&
      StreamReadFont(S, A.BaseFont) && StreamReadFont(S, A.TopFont) &&
      StreamReadByte(S, A.BaseParentFont) && StreamReadByte(S, A.TopParentFont) &&
      StreamReadByte(S, A.BaseTextTransparent) && StreamReadByte(S, A.TopTextTransparent) &&
      StreamReadInteger(S, A.BaseHotColor) && ReadByteFromWord(S, A.BaseHotStyle) &&
      StreamReadInteger(S, A.TopHotColor) && ReadByteFromWord(S, A.TopHotStyle) &&
      StreamReadSmallInt(S, A.BaseEscapement) && StreamReadSmallInt(S, A.TopEscapement) &&
      StreamReadByte(S, A.BaseLabelStyle) && StreamReadByte(S, A.TopLabelStyle) &&
      StreamReadByte(S, A.TopTextStyle) && StreamReadByte(S, A.BaseTextStyle) &&
      StreamReadSmallInt(S, A.BaseTextShift) && StreamReadSmallInt(S, A.TopTextShift) &&
      StreamReadInteger(S, A.BaseTextRaised) && StreamReadInteger(S, A.BaseTextRecessed) &&
      StreamReadInteger(S, A.TopTextRaised) && StreamReadInteger(S, A.TopTextRecessed) &&
      StreamReadShortString(S, A.WebAddress);
  // Out is still untouched here, but the stream stays wherever the failed read left it.
  if (!Ok) return false;
  // Sizes and offsets drive the drawing: a stored value the writers would
  // never keep is brought back into their range.
  A.ShadowDepth = std::clamp<Integer>(A.ShadowDepth, 1, 100);
  A.ThumbScale = std::max<SmallInt>(A.ThumbScale, 1);
  // A stored height of -5 becomes 0 and one of 40000 becomes 32767.
  A.ControlHeight = std::clamp<Integer>(A.ControlHeight, 0, 32767);
  A.ControlWidth = std::clamp<Integer>(A.ControlWidth, 0, 32767);
  // Position and the panel's own idea of it are kept by the header record.
  A.PanelLeft = Out.PanelLeft;
  A.PanelTop = Out.PanelTop;
  Out = A;
  return true;
}

// ---- The module -------------------------------------------------------------------

TKQGuiControl::TKQGuiControl() {
  // With no kernels, GetOutputAddress hands out OutputBuffer0 instead of asking the base class for
  // a voice's output.
  UsesKernels = 0;
  HasPanelControl = 1;
}

// The list is moved to a local first, so a view that calls DetachControl from ModuleDestroyed
// cannot disturb the loop. For a TKQGuiControl this runs after its own destructor body, when its
// overrides are no longer in force, so a view should only drop its pointer here.
TKQPanelViewList::~TKQPanelViewList() {
  // The controls that still show the module go with it.
  const std::vector<TKQPanelControlView*> Views = std::move(PanelControls);
  PanelControls.clear();
  for (TKQPanelControlView* V : Views) V->ModuleDestroyed();
}

// Null and views already listed are ignored, so one DetachControl is enough to remove a view and
// each is refreshed once per change.
void TKQPanelViewList::AttachControl(TKQPanelControlView* View) {
  if (View && std::find(PanelControls.begin(), PanelControls.end(), View) == PanelControls.end())
    PanelControls.push_back(View);
}

void TKQPanelViewList::DetachControl(TKQPanelControlView* View) { std::erase(PanelControls, View); }

TKQGuiControl::~TKQGuiControl() = default;

TSignalProcessorProperty* TKQGuiControl::Prop(const char* Name) { return FindProperty(*this, Name); }

// Default is used only when the property is missing. Every kind other than float and boolean is
// read from IntValue.
Double TKQGuiControl::PropValue(const char* Name, Double Default) {
  const TSignalProcessorProperty* P = Prop(Name);
  if (!P) return Default;
  switch (P->Kind) {
    case kPropertyFloat:
      return P->FloatValue;
    case kPropertyBoolean:
      return P->BoolValue;
    default:
      return P->IntValue;
  }
}

// Without these properties the range is 0..1 and both value and increment are 0.
Single TKQGuiControl::GetMaximum() { return static_cast<Single>(PropValue("Max", 1)); }
Single TKQGuiControl::GetMinimum() { return static_cast<Single>(PropValue("Min", 0)); }
Single TKQGuiControl::GetControlValue() { return static_cast<Single>(PropValue("Value", 0)); }
Single TKQGuiControl::GetIncrement() { return static_cast<Single>(PropValue("Increment", 0)); }

// A missing property counts as shown, the opposite of IsInPresets, where missing means no.
bool TKQGuiControl::ShowValue() {
  const TSignalProcessorProperty* P = Prop("Show Value");
  return !P || P->BoolValue;
}

bool TKQGuiControl::ShowCaption() {
  const TSignalProcessorProperty* P = Prop("Show Caption");
  return !P || P->BoolValue;
}

// X is limited to Min..Max, so with the default range 1.5 is stored as 1. The value is stored
// before EvaluateStatic, the host card and the views run, because each of them may read it back.
void TKQGuiControl::SetControlValue(Single X) {
  if (X == GetControlValue()) return;
  const Single Lo = GetMinimum(), Hi = GetMaximum();
  const Single V = X < Lo ? Lo : (X > Hi ? Hi : X);
  // A switch keeps a whole position in "Switch Index" and leaves "Value" alone. GetControlValue
  // here reads "Value", so a class that returns true from IsSwitch has to override it for the
  // comparison at the top to see the current position.
  if (IsSwitch()) {
    if (TSignalProcessorProperty* P = Prop("Switch Index")) P->IntValue = DSPRoundEven(V);
    Notify(this, kqnSwitchChanged, 0, nullptr, 0, 0);
  } else if (TSignalProcessorProperty* P = Prop("Value")) {
    P->FloatValue = V;
  }
  EvaluateStatic();
  if (HostCard) HostCard->PanelControlMoved(this);
  RebuildControls();
}

// Returns 1 for what is handled here and passes the rest to the base class. A format request is
// also passed on when Text is null or FormatControlValue declines, and Text is written only on
// success.
Integer TKQGuiControl::Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                              Integer Param, Integer Index) {
  switch (Code) {
    case kqnControlChanged:
      RebuildControls();
      EvaluateStatic();
      return 1;
    case kqnFormatValue:
      if (Text) {
        std::string T;
        if (FormatControlValue(Value, T)) {
          *Text = T;
          return 1;
        }
      }
      return TSignalProcessor::Notify(Sender, Code, Value, Text, Param, Index);
    default:
      return TSignalProcessor::Notify(Sender, Code, Value, Text, Param, Index);
  }
}

// Without kernels every voice and output index gets the same buffer, and the result is false while
// there is none.
bool TKQGuiControl::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) {
  if (UsesKernels) return TSignalProcessor::GetOutputAddress(Address, OutputIndex, Voice);
  Address = OutputBuffer0;
  return Address != nullptr;
}

void TKQGuiControl::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  RelayoutControls();
  RebuildControls();
}

void TKQGuiControl::AfterCreate() {
  TSignalProcessor::AfterCreate();
  // The list placed the module on its panel.
  PanelLeft = PanelX;
  PanelTop = PanelY;
}

bool TKQGuiControl::WriteExtraData(TStream& S) { return WriteAppearanceBlock(S, *this); }

// The version decides what follows the header. Below "1.46" a class may convert its old
// properties, and then nothing is read; up to "1.44" there is no block; otherwise the block is
// read. So a "1.45" file whose class does not convert still reads the block. The position is
// copied first because a conversion may call MoveBy, which starts from PanelLeft and PanelTop.
bool TKQGuiControl::ReadExtraData(TStream& S, const std::string& Version) {
  // The header record placed the module.
  PanelLeft = PanelX;
  PanelTop = PanelY;
  if (CompareVersions(Version, "1.46") < 0 && ConvertOldDesign()) return true;
  if (CompareVersions(Version, "1.44") <= 0) return true;
  if (SizePropertyIndex() >= 0)
    RenameSizeProperty(static_cast<size_t>(SizePropertyIndex()), kInPresetsHintControl);
  return ReadAppearanceBlock(S, *this);
}

// Starts from PanelLeft and PanelTop and overwrites both pairs. It does not refresh the views.
void TKQGuiControl::MoveBy(Integer DX, Integer DY) {
  PanelX = PanelLeft = PanelLeft + DX;
  PanelY = PanelTop = PanelTop + DY;
}

// Does nothing when the index is out of range or the name is no longer "Size", so a second call is
// harmless. The property changes kind as well as name, and its value starts as true whatever size
// it held.
void TKQGuiControl::RenameSizeProperty(size_t Index, const char* Hint) {
  if (Index >= Properties.size() || !Properties[Index].Name.Equals("Size")) return;
  TSignalProcessorProperty& P = Properties[Index];
  P.Name.Assign("In Presets");
  P.Hint.Assign(Hint);
  P.Kind = kPropertyBoolean;
  P.BoolValue = 1;
}

// The repair runs between BeginUpdate and EndUpdate, and the views are synced after it so that
// they pick up the repaired fields. Without a master it ends there. The design is marked changed
// only when it is not being loaded, so repairs made while opening a file do not count as an edit.
void TKQGuiControl::ApplyRepairs(void (TKQGuiControl::*Repair)()) {
  if (Master) Master->BeginUpdate();
  (this->*Repair)();
  if (Master) Master->EndUpdate();
  for (TKQPanelControlView* V : PanelControls) V->SyncWithModule();
  if (!Master) return;
  Master->Recompile();
  Master->NotifyControlsChanged();
  Master->NotifyDesignChanged();
  if (!Master->IsLoading()) Master->Changed = 1;
}

void TKQGuiControl::RelayoutControls() {
  for (TKQPanelControlView* V : PanelControls) V->Relayout();
}

// Relayout follows Rebuild only when BaseHotStyle is set; otherwise a moving value leaves the
// background alone.
void TKQGuiControl::RebuildControls() {
  for (TKQPanelControlView* V : PanelControls) {
    V->Rebuild();
    // A hot style colours the background by the value.
    if (BaseHotStyle != 0) V->Relayout();
  }
}


// ---- Writers ------------------------------------------------------------------------

namespace {

// Bit flags: kBoth is kBase | kTop, so the macro below can test each part on its own.
enum TRefresh { kBase = 1, kTop = 2, kBoth = 3 };

// Returns whether the field really changed, which lets the setters skip a redraw for an equal
// value.
template <class T>
bool Store(T& Field, T Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

}  // namespace

// Each setter stores V and refreshes only what its field affects: SetTopOffset calls
// RebuildControls alone, while SetShadowX calls RelayoutControls and then RebuildControls. The
// values are stored without a range check; fields that need one have setters written out below.
#define KQ_WRITER(Setter, Field, Type, Refresh)         \
  void TKQGuiControl::Setter(Type V) {                  \
    if (!Store(Field, V)) return;                       \
    if ((Refresh) & kBase) RelayoutControls();          \
    if ((Refresh) & kTop) RebuildControls();            \
  }

KQ_WRITER(SetBaseGradientColor, BaseGradientColor, Integer, kBase)
KQ_WRITER(SetBaseOffset, BaseOffset, Integer, kBase)
KQ_WRITER(SetBaseTextTransparent, BaseTextTransparent, Byte, kBase)
KQ_WRITER(SetTopGradientColor, TopGradientColor, Integer, kTop)
KQ_WRITER(SetTopOffset, TopOffset, Integer, kTop)
KQ_WRITER(SetTopTextTransparent, TopTextTransparent, Byte, kTop)
KQ_WRITER(SetBaseGradientStyle, BaseGradientStyle, Byte, kBoth)
KQ_WRITER(SetTopGradientStyle, TopGradientStyle, Byte, kBoth)
KQ_WRITER(SetShadowX, ShadowX, Integer, kBoth)
KQ_WRITER(SetShadowY, ShadowY, Integer, kBoth)
KQ_WRITER(SetControlHeight, ControlHeight, Integer, kBoth)
KQ_WRITER(SetControlWidth, ControlWidth, Integer, kBoth)
KQ_WRITER(SetBaseShape, BaseShape, Byte, kBoth)
KQ_WRITER(SetTopShape, TopShape, Byte, kBoth)
KQ_WRITER(SetBaseParentFont, BaseParentFont, Byte, kBoth)
KQ_WRITER(SetTopParentFont, TopParentFont, Byte, kBoth)

#undef KQ_WRITER

void TKQGuiControl::SetShadowDepth(Integer V) {
  // Limited before the comparison, so 0 is stored as 1 and 250 as 100, and a second 250 causes no
  // redraw.
  V = V <= 0 ? 1 : std::min<Integer>(V, 100);
  if (!Store(ShadowDepth, V)) return;
  RelayoutControls();
}

void TKQGuiControl::SetThumbScale(SmallInt V) {
  if (V <= 0) V = 1;
  if (!Store(ThumbScale, V)) return;
  RebuildControls();
}

// PanelX must follow, because AfterCreate and ReadExtraData copy it back into PanelLeft.
void TKQGuiControl::SetPanelLeft(Integer V) {
  if (!Store(PanelLeft, V)) return;
  PanelX = V;
  RelayoutControls();
  RebuildControls();
}

void TKQGuiControl::SetPanelTop(Integer V) {
  if (!Store(PanelTop, V)) return;
  PanelY = V;
  RelayoutControls();
  RebuildControls();
}

// Keeps at most 255 characters. Unlike the other setters it refreshes the views even when the
// address is the same.
void TKQGuiControl::SetWebAddress(const ShortString& Address) {
  WebAddress = Address.substr(0, 255);
  RelayoutControls();
  RebuildControls();
}

// ---- Appearance ------------------------------------------------------------------

void TKQGuiControl::AssignAppearance(const TKQGuiControl& Source) {
  // The whole appearance part is assigned and the excepted fields are put back, so a field added
  // to TKQControlAppearance is copied unless it is also saved here and in PasteAppearance. The
  // views are not refreshed; the caller has to do it.
  const Integer H = ControlHeight, W = ControlWidth, L = PanelLeft, T = PanelTop;
  const ShortString Web = WebAddress;
  static_cast<TKQControlAppearance&>(*this) = static_cast<const TKQControlAppearance&>(Source);
  ControlHeight = H;
  ControlWidth = W;
  PanelLeft = L;
  PanelTop = T;
  WebAddress = Web;
}

// Size, position and web address are copied too, but PasteAppearance keeps the target's own.
void TKQGuiControl::CopyAppearance() {
  Clipboard().Look = *this;
  Clipboard().Copied = true;
}

bool TKQGuiControl::PasteAppearance() {
  if (!Clipboard().Copied) {
    ShowErrorMessage("No appearance data copied yet . You must copy the data first .");
    return false;
  }
  const Integer H = ControlHeight, W = ControlWidth, L = PanelLeft, T = PanelTop;
  const ShortString Web = WebAddress;
  static_cast<TKQControlAppearance&>(*this) = Clipboard().Look;
  ControlHeight = H;
  ControlWidth = W;
  PanelLeft = L;
  PanelTop = T;
  WebAddress = Web;
  RelayoutControls();
  RebuildControls();
  return true;
}

// The module's own address wins; otherwise the list's is used, or an empty one when the module is
// in no list.
void TKQGuiControl::GetEffectiveWebAddress(ShortString& Address) {
  if (!WebAddress.empty())
    Address = WebAddress;
  else
    Address = List ? List->GetEffectiveWebAddress() : ShortString();
}

// Limiting Grid to at least 1 also keeps the division below from dividing by zero.
void TKQGuiControl::SnapToGrid(Integer Grid) {
  const Integer G = std::clamp<Integer>(Grid, 1, 100);
  // Integer division cuts toward zero, so only positive values need the extra step. With G = 8, 13
  // gives (1 + 1) * 8 = 16, and -13 gives -1 * 8 = -8, which is already the next multiple up.
  auto Up = [G](Integer V) { return V % G == 0 ? V : (V / G + (V > 0 ? 1 : 0)) * G; };
  SetPanelLeft(Up(PanelLeft));
  SetPanelTop(Up(PanelTop));
  SetControlHeight(Up(ControlHeight));
  SetControlWidth(Up(ControlWidth));
}

bool TKQGuiControl::IsInPresets() {
  const TSignalProcessorProperty* P = Prop("In Presets");
  return P && P->BoolValue;
}

// Copies the number only when both properties exist, and notifies nobody.
void TKQGuiControl::MidiNumberFromControlOrder() {
  TSignalProcessorProperty* Order = Prop("Control Order");
  TSignalProcessorProperty* Number = Prop("Midi Number");
  if (Order && Number) Number->IntValue = Order->IntValue;
}

// The text is empty for a module in the root list, in no list, or in a list without an enclosing
// processor.
void TKQGuiControl::GetOwnerCaption(std::string& Text) {
  Text.clear();
  if (List && !List->IsRoot && List->EnclosingProcessor) Text = List->EnclosingProcessor->Caption;
}

// Writes the fields directly, past the setters, so no view is refreshed. Fields it does not name,
// such as ThumbScale and TopOffset, keep their values.
void TKQGuiControl::ApplyFaderLook() {
  BaseGradientStyle = kqfdUpDown;
  TopGradientStyle = kqfdRCMix;
  TopShape = BaseShape = kqstRectangle;
  if (TSignalProcessorProperty* P = Prop("Control Type")) P->IntValue = 2;
  ControlHeight = 120;
  ControlWidth = 28;
  BaseOffset = 6;
}

// Like ApplyFaderLook it refreshes nothing and sets only part of the look: BaseOffset stays at 6
// if the fader look was applied before.
void TKQGuiControl::ApplyKnobLook() {
  if (TSignalProcessorProperty* P = Prop("Control Type")) P->IntValue = 3;
  BaseGradientStyle = kqfdLNW;
  TopGradientStyle = kqfdNone;
  TopGradientColor = 0;
  BaseShape = TopShape = kqstEllipse;
  ControlHeight = 32;
  ControlWidth = 32;
  ThumbScale = 34;
  TopOffset = 2;
}
