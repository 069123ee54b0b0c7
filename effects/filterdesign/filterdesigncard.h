// "FilterDesign": a card that carries a pole/zero design and opens the
// designer window on it (card menu "Open Filter Designer", message 8014).
// The card runs the filter the design gives,
//   H(z) = prod (1 - zero z^-1) / prod (1 - pole z^-1),
// in which every point placed off the real axis stands with its mirror
// image, so the filter is real; an empty design passes the input through.
// The design lives as long as the card and is not stored with presets or
// projects.
#pragma once

#include "dsp/eq/filterdesign.h"
#include "effects/common/fxcommon.h"

namespace FXFilterDesign1 {

class TFXFilterDesign;

// One section 1 + C1 z^-1 + C2 z^-2 (C2 0 for a point on the real axis).
struct TPZSection {
  Double C1 = 0, C2 = 0;
};

// What the render runs of a design: the numerator and denominator
// sections, fixed in number so that taking a new design never allocates.
struct TFilterDesignSections {
  static constexpr Integer kMax = 64;  // points of each kind that sound
  Integer ZeroCount = 0, PoleCount = 0;
  TPZSection Zeros[kMax], Poles[kMax];
};

// The sections of a design. A pole on or outside the unit circle would
// make the filter blow up; it is drawn in to radius 0.999.
TFilterDesignSections DesignSections(const TFilterDesign& Design);
// The filter's gain at a normalised angular frequency (radians per sample).
Double DesignGain(const TFilterDesignSections& S, Double W);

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
  // Dry Out and Wet Out x 0.01; the filter's output is not mixed.
  Single FDryOut = 0.35f, FWetOut = 0.65f;

  TFilterDesignSections FSections;
  Double FZeroHist[TFilterDesignSections::kMax][2][2] = {};  // [section][channel][delay]
  Double FPoleHist[TFilterDesignSections::kMax][2][2] = {};

  void RenderBlock() override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw, TCardText& Text) override;
  Integer Reset() override { return 0; }
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;

  // After an edit of the design, on the GUI thread: the new sections are
  // made outside the lock and taken over under it.
  void ApplyDesign();
  // The window closed and frees itself.
  void DesignerClosed();
};

}  // namespace FXFilterDesign1

TToneCellHandle NewCardForFilterDesign();
