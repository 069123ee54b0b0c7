// "FilterDesign": a card that carries a pole/zero design and opens the
// designer window on it (card menu "Open Filter Designer", message 8014).
// The design is a drawing only: the card passes its input to its output
// unchanged whatever the design and its levels hold. The design lives as
// long as the card and is not stored with presets or projects.
#pragma once

#include "dsp/eq/filterdesign.h"
#include "effects/common/fxcommon.h"

namespace FXFilterDesign1 {

class TFXFilterDesign;

// The designer window as the card sees it; made by the ui layer.
class TFilterDesignerWindow {
 public:
  virtual ~TFilterDesignerWindow() = default;
  // Brings the window up (it is shown and raised).
  virtual void ShowDesigner() = 0;
};
using TFilterDesignerFactory = TFilterDesignerWindow* (*)(TFXFilterDesign& Card);
// The program installs the window's maker at start; without one (no GUI)
// the card's menu command does nothing.
void SetFilterDesignerFactory(TFilterDesignerFactory Factory);

class TFXFilterDesign : public TTonecellFX {
 public:
  TFXFilterDesign();
  ~TFXFilterDesign() override;

  TFilterDesign FDesign;
  TFilterDesignerWindow* FDesignerForm = nullptr;  // valid while FDesignerOpen
  bool FDesignerOpen = false;
  // Dry Out and Wet Out x 0.01; nothing mixes by them.
  Single FDryOut = 0.35f, FWetOut = 0.65f;

  void RenderBlock() override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw, TCardText& Text) override;
  Integer Reset() override { return 0; }
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;

  // The window closed and frees itself.
  void DesignerClosed();
};

}  // namespace FXFilterDesign1

TToneCellHandle NewCardForFilterDesign();
