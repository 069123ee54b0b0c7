// The base of the modules that show a control on a design's panel: faders,
// labels, pictures, switches and meters. A panel module is an ordinary
// module of the design (ports, properties, a node in the structure) that
// also carries the value protocol of an adjustable control and the look of
// its panel control, which the design file stores after its ports.
//
// The panel controls themselves live in the designer's ui; the module only
// knows them through TKQPanelControlView.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "modular/kqprocessor.h"

// System colour constants (high bit set), resolved when drawn.
constexpr Integer kclBtnShadow = static_cast<Integer>(0x80000010u);
constexpr Integer kclBtnHighlight = static_cast<Integer>(0x80000014u);

// Gradient directions of the look (TFillDirection) the modules use.
enum : Byte { kqfdRCMix = 18, kqfdLNW = 23, kqfdUpDown = 24, kqfdLeftRight = 25, kqfdNone = 26 };
// Shapes (TShapeTypeX).
enum : Byte { kqstRectangle = 0, kqstRoundRect = 2, kqstEllipse = 4 };

// A control on an open panel that shows a module.
class TKQPanelControlView {
 public:
  virtual ~TKQPanelControlView() = default;
  // The background depends on what changed: draw all again.
  virtual void Relayout() = 0;
  // The value part and the value text.
  virtual void Rebuild() = 0;
  // Size, style and position follow the module's properties.
  virtual void SyncWithModule() {}
  // The module is being freed: the control must forget it.
  virtual void ModuleDestroyed() {}
};

// The controls that show a module on the open panels (one per panel; not
// owned). When the module is freed each of them is told, so none keeps it.
class TKQPanelViewList {
 public:
  TKQPanelViewList() = default;
  TKQPanelViewList(const TKQPanelViewList&) = delete;
  TKQPanelViewList& operator=(const TKQPanelViewList&) = delete;
  virtual ~TKQPanelViewList();

  std::vector<TKQPanelControlView*> PanelControls;
  void AttachControl(TKQPanelControlView* View);
  void DetachControl(TKQPanelControlView* View);
};

bool operator==(const TQNBrush& A, const TQNBrush& B);
bool operator==(const TQNFont& A, const TQNFont& B);

// The look of a panel control, in the order of its fields.
struct TKQControlAppearance {
  Integer TopHotColor = 255;
  Integer BaseHotColor = 255;
  Byte BaseHotStyle = 0;
  Byte TopHotStyle = 0;
  SmallInt BaseEscapement = 0;
  SmallInt TopEscapement = 0;
  Byte BaseLabelStyle = 0;
  Byte TopLabelStyle = 0;
  Byte TopTextStyle = 0;
  Byte BaseTextStyle = 0;
  SmallInt TopTextShift = 1;
  SmallInt BaseTextShift = 1;
  Integer TopTextRaised = kclBtnHighlight;
  Integer BaseTextRecessed = kclBtnShadow;
  Integer TopTextRecessed = kclBtnShadow;
  Integer BaseTextRaised = kclBtnHighlight;
  ShortString WebAddress;
  TQNBrush TopBrush{0xC0C0C0, bsSolid};
  TQNBrush BaseBrush{0x808080, bsSolid};
  Integer BaseGradientColor = 0xFFFFFF;
  Byte BaseGradientStyle = kqfdLNW;
  Integer TopGradientColor = 0xFFFFFF;
  Byte TopGradientStyle = kqfdUpDown;
  Integer ShadowY = 1;
  Integer ShadowX = 1;
  Integer ShadowDepth = 50;
  Integer BaseOffset = 0;
  Integer ControlHeight = 32;
  Integer ControlWidth = 32;
  Integer TopOffset = 0;
  SmallInt ThumbScale = 15;
  Byte TopShape = kqstRectangle;
  Byte BaseShape = kqstRectangle;
  Integer PanelLeft = 0;
  Integer PanelTop = 0;
  Byte BaseParentFont = 1;
  Byte TopParentFont = 1;
  TQNFont BaseFont{"MS Sans Serif", 8, 0, 0};
  TQNFont TopFont{"MS Sans Serif", 8, 0, 0};
  Byte TopTextTransparent = 1;
  Byte BaseTextTransparent = 1;

  bool operator==(const TKQControlAppearance&) const = default;
};

// The appearance block: 39 fields, written when the file is later than
// "1.44" (always) and read from files later than "1.44".
bool WriteAppearanceBlock(TStream& S, const TKQControlAppearance& A);
bool ReadAppearanceBlock(TStream& S, TKQControlAppearance& A);

class TKQGuiControl : public TSignalProcessor, public TKQControlAppearance, public TKQPanelViewList {
 public:
  TKQGuiControl();
  ~TKQGuiControl() override;

  // Set on the render thread when a meter's level moved; the panel
  // drains it on the GUI thread and repaints.
  std::atomic<Byte> RepaintPending{0};

  // ---- Value protocol ----
  virtual void SetControlValue(Single X);
  virtual Single GetMaximum();
  virtual Single GetMinimum();
  virtual Single GetControlValue();
  virtual Single GetIncrement();
  virtual bool ShowValue();
  virtual bool ShowCaption();
  // Switches hold their position in "Switch Index" and recompile.
  virtual bool IsSwitch() const { return false; }

  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text, Integer Param,
                 Integer Index) override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  void PropertiesChanged() override;
  void AfterCreate() override;
  bool WriteExtraData(TStream& Stream) override;
  bool ReadExtraData(TStream& Stream, const std::string& Version) override;

  void RelayoutControls();
  void RebuildControls();

  // ---- Writers that refresh the controls ----
  void SetBaseGradientColor(Integer V);
  void SetShadowDepth(Integer V);
  void SetBaseOffset(Integer V);
  void SetBaseTextTransparent(Byte V);
  void SetTopGradientColor(Integer V);
  void SetTopOffset(Integer V);
  void SetThumbScale(SmallInt V);
  void SetTopTextTransparent(Byte V);
  void SetBaseGradientStyle(Byte V);
  void SetTopGradientStyle(Byte V);
  void SetShadowX(Integer V);
  void SetShadowY(Integer V);
  void SetControlHeight(Integer V);
  void SetControlWidth(Integer V);
  void SetBaseShape(Byte V);
  void SetTopShape(Byte V);
  void SetBaseParentFont(Byte V);
  void SetTopParentFont(Byte V);
  void SetPanelLeft(Integer V);
  void SetPanelTop(Integer V);
  void SetWebAddress(const ShortString& Address);

  // Every field but size, position and web address.
  void AssignAppearance(const TKQGuiControl& Source);
  void CopyAppearance();
  // False (with the message shown) when nothing was copied yet.
  bool PasteAppearance();
  void GetEffectiveWebAddress(ShortString& Address);
  // Raises position and size to multiples of Grid (1..100).
  void SnapToGrid(Integer Grid);
  bool IsInPresets();
  void MidiNumberFromControlOrder();
  void GetOwnerCaption(std::string& Text);
  // The two looks given to faders made from the catalogue.
  void ApplyFaderLook();
  void ApplyKnobLook();

 protected:
  // Files below "1.46" hold older properties instead of the block: the
  // concrete classes convert them and read nothing.
  virtual bool ConvertOldDesign() { return false; }
  // Where older designs kept the control's size (-1: nowhere).
  virtual Integer SizePropertyIndex() const { return -1; }
  // Moves the control on its panel (older designs placed it differently).
  void MoveBy(Integer DX, Integer DY);
  // A property 5 still named "Size" in a newer file becomes "In Presets".
  void RenameSizeProperty(size_t Index, const char* Hint);
  TSignalProcessorProperty* Prop(const char* Name);
  Double PropValue(const char* Name, Double Default);
  // The value text of a value-bearing control (notify 12).
  virtual bool FormatControlValue(Single X, std::string& Text) { return false; }
  // Inside the master's update: the fader and switch repairs, then the
  // design is compiled and the card told.
  void ApplyRepairs(void (TKQGuiControl::*Repair)());
};

// The name of a property 5 in older designs and the hint it takes.
constexpr const char* kInPresetsHintControl = "Specifies to create the control in presets and parameters";
constexpr const char* kInPresetsHintController = "Specifies to create the controller in the presets";

// Clears the appearance clipboard (tests, program end).
void ClearAppearanceClipboard();
