/*
 * Passes stereo audio through unchanged and manages at most one designer window for the card. The
 * menu command makes the window through the installed factory on first use and raises the same one
 * afterwards. The open flag and the window pointer change together, and either side may end the
 * link: the card's destructor deletes the window, while DesignerClosed only forgets it.
 */
#include "effects/filterdesign/filterdesigncard.h"

#include <algorithm>

#include "effects/effectcards.h"

namespace FXFilterDesign1 {

namespace {

TFilterDesignerFactory GDesignerFactory = nullptr;

}  // namespace

void SetFilterDesignerFactory(TFilterDesignerFactory Factory) { GDesignerFactory = Factory; }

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
    // Both fields are cleared before the delete, so anything the window's destructor runs already
    // sees a card without a window.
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
    // A factory may answer nullptr; the flag then stays false and the next menu command tries
    // again.
    FDesignerOpen = FDesignerForm != nullptr;
    if (FDesignerOpen) FDesignerForm->ShowDesigner();
  }
  return 1;
}

void TFXFilterDesign::DesignerClosed() {
  FDesignerOpen = false;
  FDesignerForm = nullptr;
}

void TFXFilterDesign::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!IO.Out) return;
  FOutputPresent = 1;
  // Samples are interleaved, so a block holds two per frame; when rendering in place there is
  // nothing to copy.
  if (IO.Out != IO.In) std::copy_n(IO.In, 2 * IO.Frames, IO.Out);
}

}  // namespace FXFilterDesign1

TToneCellHandle NewCardForFilterDesign() { return NewFXCard<FXFilterDesign1::TFXFilterDesign>(); }
