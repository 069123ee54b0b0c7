#include "effects/filterdesign/filterdesigncard.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "effects/effectcards.h"

namespace FXFilterDesign1 {

namespace {

TFilterDesignerFactory GDesignerFactory = nullptr;

constexpr Double kMostPoleRadius = 0.999;

// Appends the section of one point; false when the list is full.
bool AddSection(TPZSection* List, Integer& Count, TPZPoint P, bool Pole) {
  if (Count >= TFilterDesignSections::kMax) return false;
  Double Re = P.Re, Im = P.Im;
  const Double R = std::hypot(Re, Im);
  if (Pole && R > kMostPoleRadius) {
    Re *= kMostPoleRadius / R;
    Im *= kMostPoleRadius / R;
  }
  TPZSection& S = List[Count++];
  if (Im == 0) {
    S.C1 = -Re;  // 1 - p z^-1
    S.C2 = 0;
  } else {
    S.C1 = -2 * Re;  // (1 - p z^-1)(1 - conj(p) z^-1)
    S.C2 = Re * Re + Im * Im;
  }
  return true;
}

}  // namespace

void SetFilterDesignerFactory(TFilterDesignerFactory Factory) { GDesignerFactory = Factory; }

TFilterDesignSections DesignSections(const TFilterDesign& Design) {
  TFilterDesignSections S;
  for (const TPZPoint& Z : Design.FZeros)
    if (!AddSection(S.Zeros, S.ZeroCount, Z, false)) break;
  for (const TPZPoint& P : Design.FPoles)
    if (!AddSection(S.Poles, S.PoleCount, P, true)) break;
  return S;
}

Double DesignGain(const TFilterDesignSections& S, Double W) {
  const std::complex<Double> Z1 = std::polar(1.0, -W), Z2 = Z1 * Z1;
  std::complex<Double> H = 1;
  for (Integer i = 0; i < S.ZeroCount; ++i) H *= 1.0 + S.Zeros[i].C1 * Z1 + S.Zeros[i].C2 * Z2;
  for (Integer i = 0; i < S.PoleCount; ++i) H /= 1.0 + S.Poles[i].C1 * Z1 + S.Poles[i].C2 * Z2;
  return std::abs(H);
}

TFXFilterDesign::TFXFilterDesign() {
  ApplyEffectIdentity(*this, "NewCardForFilterDesign");
  TToneCellMenuEntry Entry;
  Entry.Caption.Assign("Open Filter Designer");
  Entry.Command = kCardMsgMenuCommand2;
  FMenuEntries.push_back(Entry);
  FMenuEntryCount = 1;
}

TFXFilterDesign::~TFXFilterDesign() {
  // The window goes before the design it draws.
  if (FDesignerOpen) {
    TFilterDesignerWindow* W = FDesignerForm;
    FDesignerOpen = false;
    FDesignerForm = nullptr;
    delete W;
  }
}

Integer TFXFilterDesign::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35), FXWetRow(27, 65)});
  return 1;
}

void TFXFilterDesign::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  if (Index == 4) FDryOut = FXValue(*this, 4) * 0.01f;
  else if (Index == 5) FWetOut = FXValue(*this, 5) * 0.01f;
}

Integer TFXFilterDesign::GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                                          TCardText& Text) {
  TTonecellFX::GetParameterText(ControllerKind, ControllerNumber, Raw, Text);
  return 0;
}

Integer TFXFilterDesign::HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
  if (Code != kCardMsgMenuCommand2) return TTonecellFX::HandleMessage(Code, P1, P2, P3, P4);
  if (FDesignerOpen) {
    FDesignerForm->ShowDesigner();
  } else if (GDesignerFactory) {
    FDesignerForm = GDesignerFactory(*this);
    FDesignerOpen = FDesignerForm != nullptr;
    if (FDesignerOpen) FDesignerForm->ShowDesigner();
  }
  return 1;
}

void TFXFilterDesign::DesignerClosed() {
  FDesignerOpen = false;
  FDesignerForm = nullptr;
}

void TFXFilterDesign::ApplyDesign() {
  const TFilterDesignSections S = DesignSections(FDesign);
  Lock();
  // A section whose coefficients change starts from silence.
  for (Integer i = 0; i < TFilterDesignSections::kMax; ++i) {
    if (i >= S.ZeroCount || i >= FSections.ZeroCount || S.Zeros[i].C1 != FSections.Zeros[i].C1 ||
        S.Zeros[i].C2 != FSections.Zeros[i].C2)
      std::fill_n(&FZeroHist[i][0][0], 4, 0.0);
    if (i >= S.PoleCount || i >= FSections.PoleCount || S.Poles[i].C1 != FSections.Poles[i].C1 ||
        S.Poles[i].C2 != FSections.Poles[i].C2)
      std::fill_n(&FPoleHist[i][0][0], 4, 0.0);
  }
  FSections = S;
  Unlock();
}

void TFXFilterDesign::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!IO.Out) return;
  FOutputPresent = 1;
  const TFilterDesignSections& S = FSections;
  for (Integer f = 0; f < IO.Frames; ++f)
    for (Integer c = 0; c < 2; ++c) {
      Double V = IO.In[2 * f + c];
      for (Integer i = 0; i < S.ZeroCount; ++i) {
        Double* X = FZeroHist[i][c];
        const Double Y = V + S.Zeros[i].C1 * X[0] + S.Zeros[i].C2 * X[1];
        X[1] = X[0];
        X[0] = V;
        V = Y;
      }
      for (Integer i = 0; i < S.PoleCount; ++i) {
        Double* Y = FPoleHist[i][c];
        Double Out = V - S.Poles[i].C1 * Y[0] - S.Poles[i].C2 * Y[1];
        if (std::fabs(Out) < 1e-30) Out = 0;  // no denormals in a dying tail
        Y[1] = Y[0];
        Y[0] = Out;
        V = Out;
      }
      IO.Out[2 * f + c] = static_cast<Single>(V);
    }
}

}  // namespace FXFilterDesign1

TToneCellHandle NewCardForFilterDesign() { return NewFXCard<FXFilterDesign1::TFXFilterDesign>(); }
