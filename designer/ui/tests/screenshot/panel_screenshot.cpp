// Opens the panel window of a design card on a real display, with one
// control of every style, and saves the window and then each control as
// pictures (the arguments: the window first, then the eight styles in
// style order). Prints each control's size.
#include <QApplication>
#include <QTest>

#include <cstdio>
#include <memory>

#include "designer/tcdesignhost.h"
#include "designer/ui/designcards.h"
#include "designer/ui/panel/panelcontrol.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/tests/panellook.h"
#include "modular/kqcontrols.h"
#include "modular/kqlist.h"
#include "modular/panel/kqpanelmodules.h"

// Builds a design in memory, has the card open its panel through a menu command, then matches each
// control widget to the module it shows and grabs it. The Modules array links the two halves: its
// index picks the row of Places and the output path alike. Each step that can fail returns its own
// exit code, from 2 for too few arguments to 6 for a control not found or not saved.
int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 10) return 2;
  RegisterDesignCards();
  // Declared after App, so on every return the card is destroyed first, while the application
  // object still exists.
  std::unique_ptr<TToneCellDesignHost> Card(
      static_cast<TToneCellDesignHost*>(CardOf(NewCardForDesignHost())));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  TKQList& L = *Card->Master().Design;
  GreyRaisedPanel(L);
  L.PanelWidth = 520;
  L.PanelHeight = 260;
  struct TPlace {
    Integer Type;
    const char* Catalogue;
    SmallInt Style;
    Integer X, Y;
  };
  const TPlace Places[8] = {
      {kTypeFader, "Knob", kcsHorizontalFader, 60, 30},  {kTypeFader, "Fader", kcsVerticalFader, 240, 40},
      {kTypeFader, "Knob", kcsKnobPoint, 310, 40},       {kTypeSwitch, "", kcsSwitch, 380, 40},
      {kTypeVUMeter, "", kcsMeter, 60, 120},             {50, "", kcsLabel, 300, 190},
      {141, "", kcsPicture, 420, 150},                   {kTypeFader, "Knob", kcsKnobLine, 310, 110},
  };
  TKQBAse* Modules[8] = {};
  for (int i = 0; i < 8; ++i) {
    auto* G = dynamic_cast<TKQGuiControl*>(L.AddProcessor(Places[i].Type, 10, 10, Places[i].Catalogue));
    if (!G) return 3;
    Modules[i] = G;
    G->Caption = "Style " + std::to_string(Places[i].Style);
    // A module without this property is left as AddProcessor made it.
    if (TSignalProcessorProperty* P = FindProperty(*G, "Control Type")) P->IntValue = Places[i].Style;
    if (Places[i].Style == kcsHorizontalFader) {
      G->SetControlWidth(120);
      G->SetControlHeight(28);
    }
    G->BaseBrush.Color = 0x3060A0;
    G->TopBrush.Color = 0x20C0F0;
    G->ShadowX = G->ShadowY = 3;
    G->SetPanelLeft(Places[i].X);
    G->SetPanelTop(Places[i].Y);
    if (auto* F = dynamic_cast<TKQFader*>(G)) FindProperty(*F, "Value")->FloatValue = 0.3;
    if (auto* M = dynamic_cast<TKQVUMeter*>(G)) {
      M->SetControlWidth(120);
      M->SetControlHeight(16);
      M->MeterShown = 0.6f;
    }
  }
  Card->HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0);
  auto* W = static_cast<TAForm_KQPanelDlg*>(Card->Panel);
  if (!W || !QTest::qWaitForWindowExposed(W)) return 4;
  W->resize(560, 330);
  // Runs the event loop so that the resize and pending repaints are handled before the grab.
  QTest::qWait(300);
  if (!W->grab().save(argv[1])) return 5;
  for (int i = 0; i < 8; ++i) {
    TKQPanelControl* C = nullptr;
    // Matched by module pointer, so the order of the child widgets does not matter.
    for (TKQPanelControl* P : W->findChildren<TKQPanelControl*>())
      if (P->ShownModule == Modules[i]) C = P;
    // Index 0 writes argv[2] and index 7 writes argv[9], hence the minimum argc of 10.
    if (!C || !C->grab().save(argv[2 + i])) return 6;
    std::printf("%d %d\n", C->width(), C->height());
  }
  std::fflush(stdout);
  return 0;
}
