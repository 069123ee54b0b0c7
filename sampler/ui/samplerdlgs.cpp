/*
 * Builds the sampler's modal dialogs and connects them, along with Qt's file and message boxes, to
 * the callbacks through which the sampler asks the user something. InstallSamplerDialogs fills
 * those callbacks. Those with a dialog class here create it on the stack, give it its data, run it
 * and copy the chosen rows and settings out once it is accepted. Data must be set before filling:
 * FSoundFont before Setup, FSampler and FBank before FillList. Callers exchange plain strings, row
 * numbers and enum values, not widgets.
 */
#include "sampler/ui/samplerdlgs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// The parent widget owns the button, so callers do not delete it.
QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* B = new QPushButton(Caption, Parent);
  B->setObjectName(Name);
  return B;
}

// The "&Ok", "&Cancel" and "&Help" row of the list dialogs.
void AddOkCancelHelp(QDialog* D, QVBoxLayout* L, QPushButton*& Ok, QPushButton*& Cancel, QPushButton*& Help) {
  // The row has no parent until addLayout hands it to L. Only Help is connected here; each dialog
  // connects Ok and Cancel itself, because some refuse Ok while nothing is selected.
  auto* Row = new QHBoxLayout;
  Ok = Button(D, "Button1", "&Ok");
  Cancel = Button(D, "Button2", "&Cancel");
  Help = Button(D, "Button3", "&Help");
  for (QPushButton* B : {Ok, Cancel, Help}) Row->addWidget(B);
  L->addLayout(Row);
  // The lambda copies the button pointer, not the reference parameter, so it stays usable after
  // this function returns. With D as context, the connection ends when the dialog is destroyed.
  QObject::connect(Help, &QPushButton::clicked, D, [Help] { ShowHelpFor(Help); });
}

// Tool windows at the screen's centre.
void PlaceAsToolWindow(QDialog* D, int W, int H) {
  D->setWindowFlag(Qt::Tool);
  // The size has to be set before the move, since the position is worked out from the dialog's own
  // centre. At 358 by 446 on a 1920 by 1080 screen at the origin, the corner goes to (959 - 178,
  // 539 - 222) = (781, 317).
  D->resize(W, H);
  if (QScreen* S = QApplication::primaryScreen()) D->move(S->geometry().center() - D->rect().center());
}

// Walking the list from the top gives the rows in ascending order, however the user clicked them.
std::vector<int> SelectedRows(const QListWidget* L) {
  std::vector<int> Rows;
  for (int I = 0; I < L->count(); ++I)
    if (L->item(I)->isSelected()) Rows.push_back(I);
  return Rows;
}

// Every pair of the stored filter, as Qt writes it.
QString QtFilter(const std::string& Filter) { return QtFileFilter(Filter); }

QString StartPath(const TSamplerFileDialog& D) {
  QString P = AnsiToQString(D.Folder);
  // A name containing an asterisk is a pattern, not a file, so the dialog then opens on the folder
  // alone. Otherwise just the part after the last slash is joined to Folder: "old/kick.wav" with
  // Folder "/s" gives "/s/kick.wav".
  if (!D.FileName.empty() && D.FileName.find('*') == std::string::npos) {
    const std::string Name = D.FileName.substr(D.FileName.find_last_of('/') + 1);
    P += "/" + AnsiToQString(Name);
  }
  return P;
}

std::string WithExt(std::string Path, const std::string& Ext) {
  // The dot is looked for after the last slash, so a dot in a folder name does not count:
  // "/my.set/kick" with "wav" becomes "/my.set/kick.wav", while "/a/kick.v2" stays as it is. An
  // empty path, as from a cancelled dialog, stays empty.
  if (!Path.empty() && !Ext.empty() && Path.find('.', Path.find_last_of('/') + 1) == std::string::npos)
    Path += "." + Ext;
  return Path;
}

}  // namespace

TfrmBankInstruments::TfrmBankInstruments(QWidget* Parent) : QDialog(Parent) {
  setObjectName("frmBankInstruments");
  setWindowTitle("Instruments");
  PlaceAsToolWindow(this, 358, 446);
  auto* L = new QVBoxLayout(this);
  iList = new QListWidget(this);
  iList->setObjectName("iList");
  // In this mode a plain click toggles a row and leaves the others selected.
  iList->setSelectionMode(QAbstractItemView::MultiSelection);
  L->addWidget(iList);
  AddOkCancelHelp(this, L, Button1, Button2, Button3);
  connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  // AddOkCancelHelp passes this button to ShowHelpFor, so the property is set on the button rather
  // than on the dialog.
  Button3->setProperty("helpContext", 0);
}

void TfrmBankInstruments::FillList() {
  iList->setUpdatesEnabled(false);
  iList->clear();
  // Without a sampler, or when BankAt returns null, the list stays empty.
  const TSamplerBank* B = FSampler ? FSampler->BankAt(FBank) : nullptr;
  if (B)
    for (int N = 0; N < kSamplerInstrumentSlots; ++N) {
      const TSamplerInstrument& I = B->Instruments[N];
      iList->addItem(QString::number(N) + "-" + (I.Used ? AnsiToQString(I.Name.Str()) : QString("Undefined")));
    }
  iList->setUpdatesEnabled(true);
}

std::vector<int> TfrmBankInstruments::Selected() const { return SelectedRows(iList); }

TfrmImportSF2::TfrmImportSF2(QWidget* Parent) : QDialog(Parent) {
  setObjectName("frmImportSF2");
  setWindowTitle("Import SF2");
  PlaceAsToolWindow(this, 536, 440);
  setProperty("helpContext", kHelpContext);
  auto* G = new QGridLayout(this);
  Label2 = new QLabel("Available instruments", this);
  Label2->setObjectName("Label2");
  lbInstr = new QListWidget(this);
  lbInstr->setObjectName("lbInstr");
  lbInstr->setSelectionMode(QAbstractItemView::MultiSelection);
  lbInstr->setToolTip("This is a list of instruments which can be imported .");
  cbxBaseSamplesUnlooped = new QCheckBox("Base samples unlooped", this);
  cbxBaseSamplesUnlooped->setObjectName("cbxBaseSamplesUnlooped");
  cbxClearUnusedSamples = new QCheckBox("Clear Unused Samples after import", this);
  cbxClearUnusedSamples->setObjectName("cbxClearUnusedSamples");
  cbxClearUnusedSamples->setToolTip("Specifies to clear unused samples after importing instruments .");
  cbxUseDBLog = new QCheckBox("Use SF2 DB Env->Volume modifier .", this);
  cbxUseDBLog->setObjectName("cbxUseDBLog");
  cbxUseDBLog->setToolTip(
      "Soundfont instruments volume is modified using decibels , however , this is very CPU instensive . Leave "
      "this option off for a close approxiamation .");
  auto Track = [this](const char* Name) {
    auto* T = new QSlider(Qt::Horizontal, this);
    T->setObjectName(Name);
    T->setRange(50, 200);
    // The value is set before the signal is connected. UpdateAdjustLabels uses both sliders and
    // both value labels, and some of them do not exist yet while the first slider is being made.
    T->setValue(100);
    connect(T, &QSlider::valueChanged, this, [this] { UpdateAdjustLabels(); });
    return T;
  };
  auto Text = [this](const char* Name, const char* Caption) {
    auto* L = new QLabel(Caption, this);
    L->setObjectName(Name);
    return L;
  };
  Label1 = Text("Label1", "Adjust Cutoff");
  tbAdjustCutoff = Track("tbAdjustCutoff");
  lblAdjustCutoff = Text("lblAdjustCutoff", "0.00");
  Label4 = Text("Label4", "Adjust Volume");
  tbAdjustVolume = Track("tbAdjustVolume");
  lblAdjustVolume = Text("lblAdjustVolume", "0.00");
  Button1 = Button(this, "Button1", "&Import");
  Button2 = Button(this, "Button2", "&Cancel");
  Button3 = Button(this, "Button3", "&Help");
  // Help is asked for the dialog itself here, which carries the helpContext property set above.
  connect(Button3, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });
  Button4 = Button(this, "Button4", "Select All");
  G->addWidget(Label2, 0, 0);
  G->addWidget(lbInstr, 1, 0, 8, 1);
  G->addWidget(cbxBaseSamplesUnlooped, 1, 1, 1, 3);
  G->addWidget(cbxClearUnusedSamples, 2, 1, 1, 3);
  G->addWidget(cbxUseDBLog, 3, 1, 1, 3);
  G->addWidget(Label1, 4, 1);
  G->addWidget(tbAdjustCutoff, 4, 2);
  G->addWidget(lblAdjustCutoff, 4, 3);
  G->addWidget(Label4, 5, 1);
  G->addWidget(tbAdjustVolume, 5, 2);
  G->addWidget(lblAdjustVolume, 5, 3);
  G->addWidget(Button4, 6, 1);
  G->addWidget(Button1, 9, 1);
  G->addWidget(Button2, 9, 2);
  G->addWidget(Button3, 9, 3);
  // With no instrument selected, ValidateSelection reports it and the dialog stays open.
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (ValidateSelection()) done(QDialog::Accepted);
  });
  connect(Button2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(Button4, &QPushButton::clicked, this, [this] { SelectAll(); });
}

// FSoundFont must be set by now. SelectAll comes after the list is filled, so the dialog opens
// with every instrument selected.
void TfrmImportSF2::Setup() {
  FillInstrumentList();
  UpdateAdjustLabels();
  SetDefaults();
  SelectAll();
}

void TfrmImportSF2::FillInstrumentList() {
  lbInstr->clear();
  if (FSoundFont == nullptr) return;
  // The instrument table of a SoundFont ends with a terminal record that is no instrument, so the
  // last entry is left out: 5 records give 4 rows. A row number is also the index into
  // Instruments.
  for (int I = 0; I + 1 < FSoundFont->InstrumentCount(); ++I)
    lbInstr->addItem(AnsiToQString(TSoundFontFile::NameOf(FSoundFont->Instruments[size_t(I)].Name)));
}

void TfrmImportSF2::UpdateAdjustLabels() {
  // The sliders hold percentages, shown as factors: 125 reads "1.25".
  lblAdjustCutoff->setText(QString::number(tbAdjustCutoff->value() / 100.0, 'f', 2));
  lblAdjustVolume->setText(QString::number(tbAdjustVolume->value() / 100.0, 'f', 2));
}

void TfrmImportSF2::SetDefaults() {
  tbAdjustCutoff->setValue(100);
  tbAdjustVolume->setValue(100);
  cbxUseDBLog->setChecked(false);
  cbxBaseSamplesUnlooped->setChecked(true);
  cbxClearUnusedSamples->setChecked(true);
  // A slider already at 100 sends no valueChanged, so the labels are refreshed directly.
  UpdateAdjustLabels();
}

void TfrmImportSF2::SelectAll() {
  lbInstr->selectAll();
  if (lbInstr->count() > 0) lbInstr->scrollToItem(lbInstr->item(0));
}

bool TfrmImportSF2::ValidateSelection() {
  if (!lbInstr->selectedItems().isEmpty()) return true;
  ShowErrorMessage("Must select at least one instrument!");
  return false;
}

std::vector<int> TfrmImportSF2::Selected() const { return SelectedRows(lbInstr); }

TAForm_Samples::TAForm_Samples(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_Samples");
  setWindowTitle("Select Samples");
  setProperty("helpContext", 1059);
  resize(300, 400);
  auto* L = new QVBoxLayout(this);
  lbSamples = new QListWidget(this);
  lbSamples->setObjectName("lbSamples");
  // Unlike the toggling lists above, a plain click here replaces the selection; Ctrl and Shift
  // extend it.
  lbSamples->setSelectionMode(QAbstractItemView::ExtendedSelection);
  L->addWidget(lbSamples);
  AddOkCancelHelp(this, L, Button1, Button2, Button3);
  // Ok with nothing selected shows a message and keeps the dialog open, so an accepted dialog has
  // at least one row.
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (lbSamples->selectedItems().isEmpty())
      QMessageBox::information(this, windowTitle(), "Nothing selected !");
    else
      done(QDialog::Accepted);
  });
  connect(Button2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

std::vector<int> TAForm_Samples::Selected() const { return SelectedRows(lbSamples); }

// The callbacks look up the active window when they run, not at installation, so each dialog
// belongs to the window in use at that moment.
void InstallSamplerDialogs() {
  TSamplerDialogs& D = SamplerDialogs();
  D.OpenFile = [](const TSamplerFileDialog& F) {
    return QStringToAnsi(QFileDialog::getOpenFileName(QApplication::activeWindow(), AnsiToQString(F.Title),
                                                      StartPath(F), QtFilter(F.Filter)));
  };
  D.OpenFiles = [](const TSamplerFileDialog& F) {
    std::vector<std::string> Files;
    for (const QString& P : QFileDialog::getOpenFileNames(QApplication::activeWindow(), AnsiToQString(F.Title),
                                                          StartPath(F), QtFilter(F.Filter)))
      Files.push_back(QStringToAnsi(P));
    return Files;
  };
  D.SaveFile = [](const TSamplerFileDialog& F) {
    // The default extension is added after the dialog closes, and only to a name that has none.
    return WithExt(QStringToAnsi(QFileDialog::getSaveFileName(QApplication::activeWindow(), AnsiToQString(F.Title),
                                                              StartPath(F), QtFilter(F.Filter))),
                   F.DefaultExt);
  };
  D.AskYesNoCancel = [](const std::string& Text) {
    QMessageBox Box(QMessageBox::Question, "Vorna KQ", AnsiToQString(Text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
    Box.setObjectName("SamplerQuestionBox");
    switch (Box.exec()) {
      case QMessageBox::Yes:
        return TSamplerChoice::Yes;
      case QMessageBox::No:
        return TSamplerChoice::No;
      // Closing the box or pressing Escape counts as Cancel.
      default:
        return TSamplerChoice::Cancel;
    }
  };
  D.ChooseSamples = [](const std::string& Caption, const std::vector<std::string>& Names, Integer Preselect) {
    TAForm_Samples F(QApplication::activeWindow());
    if (!Caption.empty()) F.setWindowTitle(AnsiToQString(Caption));
    for (const std::string& N : Names) F.lbSamples->addItem(AnsiToQString(N));
    // A Preselect outside the list, such as -1, selects nothing.
    if (Preselect >= 0 && Preselect < F.lbSamples->count()) F.lbSamples->item(Preselect)->setSelected(true);
    std::vector<Integer> Rows;
    // Cancelling returns an empty list. Since the dialog refuses Ok without a selection, an empty
    // result means that the user cancelled.
    if (F.exec() == QDialog::Accepted)
      for (int R : F.Selected()) Rows.push_back(R);
    return Rows;
  };
  SetSoundFontImportDialog([](const TSoundFontFile& File, TSoundFontImportOptions& O) {
    TfrmImportSF2 F(QApplication::activeWindow());
    // The dialog only borrows File, which outlives it because exec returns before this callback
    // does.
    F.FSoundFont = &File;
    F.Setup();
    // On cancel the options are left untouched, as they are written only below this point.
    if (F.exec() != QDialog::Accepted) return false;
    O.Instruments.clear();
    for (int R : F.Selected()) O.Instruments.push_back(R);
    O.UseDBLog = F.cbxUseDBLog->isChecked();
    // The options receive the raw slider percentage, 50 to 200, not the factor shown beside it.
    O.AdjustCutoff = F.tbAdjustCutoff->value();
    O.AdjustVolume = F.tbAdjustVolume->value();
    O.BaseSamplesUnlooped = F.cbxBaseSamplesUnlooped->isChecked();
    O.ClearUnusedSamples = F.cbxClearUnusedSamples->isChecked();
    return true;
  });
  // The sampler's own questions: the paste question offers Ignore (mix).
  SetSamplerAskHandler([](const std::string& Text, bool WithIgnore) {
    QMessageBox::StandardButtons Buttons = QMessageBox::Yes | QMessageBox::No;
    if (WithIgnore) Buttons |= QMessageBox::Ignore;
    switch (QMessageBox::question(QApplication::activeWindow(), "Vorna KQ", AnsiToQString(Text), Buttons)) {
      case QMessageBox::Yes:
        return TSamplerAnswer::Yes;
      case QMessageBox::Ignore:
        return TSamplerAnswer::Ignore;
      // Anything other than Yes or Ignore is taken as No.
      default:
        return TSamplerAnswer::No;
    }
  });
  SetSamplerChooseInstrumentsHandler([](TSampler& Sampler, Integer Bank, std::vector<Integer>& Chosen) {
    TfrmBankInstruments F(QApplication::activeWindow());
    F.FSampler = &Sampler;
    F.FBank = Bank;
    F.FillList();
    if (F.exec() != QDialog::Accepted) return false;
    // The caller's list is replaced only after Ok, so cancelling keeps it. This dialog accepts an
    // empty selection, so true can come back with Chosen empty.
    Chosen.clear();
    for (int R : F.Selected()) Chosen.push_back(R);
    return true;
  });
}
