// Panels of a design level: which levels show controls, the appearance an
// inner level takes from its parent, and the building of the panel tree.
#include <algorithm>

#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqpanels.h"

namespace {

// Compares the type id first, so the dynamic cast runs only for custom processors. M must not be
// null.
TCustomSignalProcessor* AsCustom(TKQBAse* M) {
  return M->TypeId == kTypeCustomProcessor ? dynamic_cast<TCustomSignalProcessor*>(M) : nullptr;
}

// Rounds V up to a multiple of Grid.
Integer CeilToGrid(Integer V, Integer Grid) {
  // A grid of 0 or 1 changes nothing, which also keeps the modulo from dividing by zero. The
  // second modulo makes the remainder positive for negative V: with a grid of 8, 13 gives 16 and
  // -3 gives 0.
  if (Grid <= 1) return V;
  const Integer R = ((V % Grid) + Grid) % Grid;
  return R == 0 ? V : V + (Grid - R);
}

}  // namespace

// A level counts as showing controls when a module has one itself or when a custom processor in it
// answers yes for its own inside.
bool TKQList::HasPanelControls() {
  return std::any_of(Modules.begin(), Modules.end(), [](TKQBAse* M) {
    return M->HasPanelControl || (AsCustom(M) && M->HasPanelControls());
  });
}

// Copies from the direct parent only, overwriting this level's own values, so the parent must have
// been resolved first. BuildPanel and RefreshPanels ensure this by calling it before they descend.
// A root has nothing to inherit, so its parent flags are cleared.
void TKQList::InheritAppearance() {
  TKQPanelAppearance& A = Header.Appearance;
  if (!Parent) {
    A.Transparent = 0;
    A.ParentBorder = A.ParentBevel = A.ParentText = A.ParentSurface = 0;
    return;
  }
  const TKQPanelAppearance& P = Parent->Header.Appearance;
  if (A.ParentText) {
    A.Font = P.Font;
    A.TextAlign = P.TextAlign;
    A.LabelStyle = P.LabelStyle;
    A.TextStyle = P.TextStyle;
    A.Escapement = P.Escapement;
    A.TextShift = P.TextShift;
    A.TextColorRaised = P.TextColorRaised;
    A.TextColorRecessed = P.TextColorRecessed;
  }
  if (A.ParentSurface) {
    A.SurfaceColor = P.SurfaceColor;
    A.GradientColor = P.GradientColor;
    A.GradientStyle = P.GradientStyle;
    A.PictureTransparent = P.PictureTransparent;
    A.SurfaceShape = P.SurfaceShape;
    A.BrushStyle = P.BrushStyle;
    A.PictureStyle = P.PictureStyle;
  }
  if (A.ParentBorder) {
    A.BorderStyle = P.BorderStyle;
    A.BorderWidth = P.BorderWidth;
  }
  if (A.ParentBevel) {
    A.BevelWidth = P.BevelWidth;
    A.BevelOuter = P.BevelOuter;
    A.BevelInner = P.BevelInner;
  }
}

// Climbs while levels take their surface from the parent and stops at the first that does not, or
// at the root.
const TKQPanelAppearance& TKQList::GetEffectivePicture() {
  if (Parent && Header.Appearance.ParentSurface) return Parent->GetEffectivePicture();
  return Header.Appearance;
}

// The nearest non-empty address on the way up wins; the result is empty when no level up to the
// root has one.
std::string TKQList::GetEffectiveWebAddress() {
  if (!Header.Appearance.WebAddress.empty() || !Parent) return Header.Appearance.WebAddress;
  return Parent->GetEffectiveWebAddress();
}

void TKQList::ApplyOldPanelDefaults() {
  if (!Parent) PanelLeft = PanelTop = 0;
  TQNFont& F = Header.Appearance.Font;
  F.Name = "Small Fonts";
  F.Size = 7;
  F.Color = 0;
  F.Style = 0;
}

// Position and size are both rounded up, so a panel never shrinks: 100 by 50 on a grid of 8
// becomes 104 by 56.
void TKQList::SnapPanelToGrid(Integer Grid) {
  PanelLeft = CeilToGrid(PanelLeft, Grid);
  PanelTop = CeilToGrid(PanelTop, Grid);
  PanelHeight = CeilToGrid(PanelHeight, Grid);
  PanelWidth = CeilToGrid(PanelWidth, Grid);
}

void TKQList::ClearDescriptions() {
  for (TKQBAse* M : Modules) {
    const bool Keep = M->HasPanelControl || M->TypeId == kTypeCustomInput ||
                      M->TypeId == kTypeCustomOutput;
    // Panel controls and the custom inputs and outputs keep their text, yet they are notified like
    // the rest.
    if (!Keep) M->Description.clear();
    M->Notify(nullptr, kqnRefreshNode, 0, nullptr, 0, 0);
  }
  for (TKQList* C : Children) C->ClearDescriptions();
}

void TKQList::BuildPanel(TKQPanelSink& Panel, bool IsRootPanel) {
  TKQPanelSink* Target = &Panel;
  InheritAppearance();
  if (IsRootPanel) {
    Panel.SetPanelSize(PanelWidth, PanelHeight);
  } else {
    // An inner level without controls gets no child panel and is not registered in Panels.
    if (!HasPanelControls()) return;
    Target = Panel.AddChildPanel(*this);
    if (!Target) return;
  }
  // Panels holds plain pointers that RefreshPanels calls later, so RemovePanel has to run before a
  // sink is destroyed. One level can be registered with several panels at once.
  Panels.push_back(Target);
  for (TKQBAse* M : Modules) {
    if (M->HasPanelControl) Target->AddPanelControl(*M);
    // An inner design shows on its parent's panel only when asked to; its
    // own panel window shows it either way.
    if (TCustomSignalProcessor* C = AsCustom(M); C && C->PanelInParent())
      C->InnerList->BuildPanel(*Target, false);
  }
}

void TKQList::RefreshPanels() {
  InheritAppearance();
  for (TKQPanelSink* P : Panels) P->Refresh();
  for (TKQList* C : Children) C->RefreshPanels();
}

// Searches this level and those below for exactly this pointer; other sinks registered there stay.
void TKQList::RemovePanel(TKQPanelSink* Panel) {
  std::erase(Panels, Panel);
  for (TKQList* C : Children) C->RemovePanel(Panel);
}
