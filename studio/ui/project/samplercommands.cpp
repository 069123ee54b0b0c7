#include "studio/ui/project/samplercommands.h"

#include <QCursor>
#include <QInputDialog>
#include <QMenu>

#include "sampler/files/bankfiles.h"
#include "sampler/files/wavefile.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontimport.h"
#include "studio/ui/project/projectwindow.h"

namespace {

Integer FirstSlot(TSampler& S, bool Used) {
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if ((S.BankAt(I) != nullptr) == Used) return I;
  return -1;
}

// The bank slot a command works on, proposed and confirmed; -1 when
// cancelled.
Integer AskSlot(QWidget* Parent, const QString& Caption, Integer Proposed) {
  bool Ok = false;
  const int Slot = QInputDialog::getInt(Parent, Caption, "Bank slot (0 - 127)", Proposed < 0 ? 0 : Proposed, 0,
                                        kSamplerBankSlots - 1, 1, &Ok);
  return Ok ? Slot : -1;
}

}  // namespace

void FillSamplerMenu(QMenu* Menu, TSampler* Sampler, QWidget* Parent) {
  auto Add = [&](const char* Name, const char* Caption, auto Run) {
    QAction* A = Menu->addAction(Caption);
    A->setObjectName(Name);
    A->setEnabled(Sampler != nullptr);
    QObject::connect(A, &QAction::triggered, Menu, [Sampler, Parent, Run] {
      if (Sampler) Run(*Sampler, Parent);
    });
  };
  Add("miOpenBank", "Open Bank ...", [](TSampler& S, QWidget* P) {
    const Integer Slot = AskSlot(P, "Open Bank", FirstSlot(S, false));
    if (Slot >= 0) OpenBankDialog(S, Slot);
  });
  Add("miSaveBanks", "Save Banks", [](TSampler& S, QWidget*) { SaveModifiedBanks(S); });
  Add("miImportSF2", "Import SF2 ...", [](TSampler& S, QWidget* P) {
    const Integer Slot = AskSlot(P, "Import SF2", FirstSlot(S, false));
    if (Slot >= 0) ImportSoundFontDialog(S, Slot);
  });
  Add("miImportWaves", "Import Wave Files ...", [](TSampler& S, QWidget* P) {
    const Integer Slot = AskSlot(P, "Import Wave Files", FirstSlot(S, true));
    if (Slot < 0) return;
    if (S.BankAt(Slot) == nullptr && !S.NewBank(Slot)) return;
    ImportWaveFiles(S, Slot);
  });
  Add("miExportSamples", "Export Samples ...", [](TSampler& S, QWidget* P) {
    const Integer Slot = AskSlot(P, "Export Samples", FirstSlot(S, true));
    if (Slot >= 0) ExportSamples(S, Slot, 0);
  });
  Menu->addSeparator();
  Add("miOpenWaveTable", "Open WaveTable ...", [](TSampler& S, QWidget*) { OpenConfig(S); });
  Add("miSaveWaveTable", "Save WaveTable As ...", [](TSampler& S, QWidget*) { SaveConfigAs(S); });
}

void InstallSamplerCommands(TAForm_Main& Window, TSampler* Sampler) {
  if (Sampler == nullptr) return;
  TAForm_Main* W = &Window;
  Window.SetCommand("actEditSampler", [W, Sampler] {
    QMenu Menu(W);
    Menu.setObjectName("pmSampler");
    FillSamplerMenu(&Menu, Sampler, W);
    Menu.exec(QCursor::pos());
    return true;
  });
}
