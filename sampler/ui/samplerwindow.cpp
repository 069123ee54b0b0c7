/*
 * Builds the sampler editor in code and keeps it in step with the TSampler model: banks, their
 * samples and instruments, and the zones inside an instrument. The combo boxes and lists hold the
 * selection; their index is the model's slot number, and commands look the object up through it. A
 * command usually changes the model with the engine client paused, then calls RefreshFromSampler,
 * which rewrites the controls while FUpdating is above zero. FReloadSamples must be set before a
 * refresh when the sample list itself has changed. Preview sound goes as events to the rack's
 * hidden card, which has to be told about a new selection.
 */
#include "sampler/ui/samplerwindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackdialogs.h"
#include "sampler/files/bankfiles.h"
#include "sampler/files/wavefile.h"
#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/ui/samplerdlgs.h"
#include "sampler/ui/samplerquestions.h"
#include "sequencer/song/sequencer.h"

namespace {

// Events of the hidden Sampler1 card.
constexpr Integer kEventVoiceKind = 110;  // number: 1 samples, 2 instruments
constexpr Integer kEventSelect = 192;     // number: bank, value: index
// 144 and 128 are the MIDI status values 0x90 and 0x80.
constexpr Integer kEventNoteOn = 144;
constexpr Integer kEventNoteOff = 128;

// Parent owns the button, so nothing here deletes it. The object name lets code and tests find the
// widget by name.
QToolButton* Button(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setText(Caption);
  B->setToolTip(Hint);
  return B;
}

// Kind and limits are set before Loaded() runs. Passing 0 for both limits leaves the range open
// for later, as with the loop points, whose upper limit ShowSample takes from the sample's Count.
TAudioEdit* Edit(QWidget* Parent, const char* Name, Double Min, Double Max, TAudioEditKind Kind, const QString& Hint) {
  auto* E = new TAudioEdit(Parent);
  E->setObjectName(Name);
  E->SetAudioEditKind(Kind);
  E->SetMinValue(Min);
  E->SetMaxValue(Max);
  E->setToolTip(Hint);
  E->setMinimumWidth(70);
  E->Loaded();
  return E;
}

// A bank in slot 3 whose path names a file Piano gives "3-Piano"; a free slot, or no sampler at
// all, gives "3-Empty".
QString BankEntry(TSampler* S, Integer N) {
  const TSamplerBank* B = S ? S->BankAt(N) : nullptr;
  if (B == nullptr) return QString::number(N) + "-Empty";
  std::string Name;
  ExtractNameNoExt(B->Path, Name);
  return QString::number(N) + "-" + AnsiToQString(Name);
}

}  // namespace

// ---- Scroll box and paint box ------------------------------------------------

TSamplerScrollBox::TSamplerScrollBox(QWidget* Parent) : QWidget(Parent), FBar(new QScrollBar(Qt::Horizontal, this)) {
  FBar->setObjectName("HorzScrollBar");
  // With tracking on, the bar reports values during a drag and not just on release, so the wave
  // view can follow the thumb.
  FBar->setTracking(true);
  connect(FBar, &QScrollBar::valueChanged, this, [this] { emit OnScrollH(); });
}

// The area above the scroll bar: a box of 400 by 160 with a bar 16 high leaves 400 by 144.
QRect TSamplerScrollBox::ClientRect() const { return QRect(0, 0, width(), height() - FBar->sizeHint().height()); }

// Keeps the bar on the bottom edge and stretches the paint box over the rest. OnResize comes last,
// so its listener finds the children at their new size.
void TSamplerScrollBox::resizeEvent(QResizeEvent*) {
  const int H = FBar->sizeHint().height();
  FBar->setGeometry(0, height() - H, width(), H);
  for (QObject* C : children())
    if (auto* W = qobject_cast<TSamplerPaintBox*>(C)) W->setGeometry(ClientRect());
  if (OnResize) OnResize();
}

void TSamplerPaintBox::paintEvent(QPaintEvent*) {
  // Counts repaints, including those made while no OnPaint handler is set.
  ++Paints;
  QPainter P(this);
  if (OnPaint) OnPaint(P);
}

// ---- Pause -------------------------------------------------------------------

TAForm_Sampler::TPause::TPause(TAForm_Sampler& W) : FW(W) {
  // Held on the stack around model changes, so the engine client resumes on every way out of the
  // block, early returns included. Pauses can nest: SelectBank holds one while cbInstrChange takes
  // another, so each pause needs its own resume.
  if (FW.Synth()) FW.Synth()->PauseEngineClient();
}

TAForm_Sampler::TPause::~TPause() {
  // Synth() is asked for again here, so the window has to keep the same synth for the life of the
  // pause.
  if (FW.Synth()) FW.Synth()->ResumeEngineClient();
}

// ---- The window ----------------------------------------------------------------

TAForm_Sampler::TAForm_Sampler(TVornaForm* Owner) : TSequencerMDIForm(Owner) {
  setObjectName("AForm_Sampler");
  setWindowTitle("Sampler");
  setProperty("HelpContext", kHelpContext);
  // A top-level window when the sampler is not to be a child window.
  if (VornaApp && !VornaApp->MDISampler) MakeTopLevel();
  // ConnectCommands uses the widgets that BuildFrame creates, so this order is fixed. The controls
  // stay without model data until SetSequencer is called.
  BuildFrame();
  ConnectCommands();
  resize(900, 640);
}

TAForm_Sampler::~TAForm_Sampler() {
  // Read before Unbind(), so the pointer does not depend on the binding that is being dropped.
  TSampler* S = Sampler();
  Unbind();
  // Only the window the sampler still names in FWindow reports its closing; one that has been
  // detached stays silent.
  if (S && S->FWindow == this) S->EditorClosed();
}

void TAForm_Sampler::closeEvent(QCloseEvent* Event) {
  // Done first, while the window is still bound, because StopPreview reaches the hidden card
  // through Synth().
  StopPreview();
  Event->accept();
  // The window frees itself when it closes.
  deleteLater();
}

// Puts a toolbar row above three tabs. The pages are added to the tab widget empty and filled
// afterwards by the three page builders, which need the page pointers to be set.
void TAForm_Sampler::BuildFrame() {
  auto* Central = new QWidget(this);
  Central->setObjectName("Central");
  setCentralWidget(Central);
  auto* Root = new QVBoxLayout(Central);
  Root->setContentsMargins(2, 2, 2, 2);
  Panel8 = new QWidget(Central);
  Panel8->setObjectName("Panel8");
  auto* Top = new QHBoxLayout(Panel8);
  Top->setContentsMargins(0, 0, 0, 0);
  Panel13 = new QWidget(Panel8);
  Panel13->setObjectName("Panel13");
  auto* Tools = new QHBoxLayout(Panel13);
  Tools->setContentsMargins(0, 0, 0, 0);
  btnOpenWaveTable = Button(Panel13, "btnOpenWaveTable", "Open WT",
                            "Open a wavetable configuration file , ( This will replace everything in the wavetable with a "
                            "predefined configuration ) .");
  btnSaveWaveTable = Button(Panel13, "btnSaveWaveTable", "Save WT",
                            "Save the current wavetable configuration to a wavetable configuration file .");
  btnNewBank = Button(Panel13, "btnNewBank", "New", "Create a new bank");
  btnOpenBank = Button(Panel13, "btnOpenBank", "Open", "Open a bank");
  btnSaveBank = Button(Panel13, "btnSaveBank", "Save", "Save the bank");
  btnSaveBankAs = Button(Panel13, "btnSaveBankAs", "Save As", "Save the bank under a different name");
  btnDeleteBank = Button(Panel13, "btnDeleteBank", "Delete", "Delete the selected bank from the current configuration");
  for (QToolButton* B : {btnOpenWaveTable, btnSaveWaveTable, btnNewBank, btnOpenBank, btnSaveBank, btnSaveBankAs,
                         btnDeleteBank})
    Tools->addWidget(B);
  Top->addWidget(Panel13);
  Top->addWidget(new QLabel("Bank", Panel8));
  cbBanks = new QComboBox(Panel8);
  cbBanks->setObjectName("cbBanks");
  cbBanks->setMinimumWidth(220);
  Top->addWidget(cbBanks);
  SpeedButton1 = Button(Panel8, "SpeedButton1", "Import SF2", "Import a SoundFont 2 bank");
  Top->addWidget(SpeedButton1);
  Top->addStretch();
  Root->addWidget(Panel8);

  PC_Banks = new QTabWidget(Central);
  PC_Banks->setObjectName("PC_Banks");
  // The pages have no parent until addTab hands them to the tab widget, which then owns them.
  PG_BankInfo = new QWidget;
  PG_BankInfo->setObjectName("PG_BankInfo");
  PG_Samples = new QWidget;
  PG_Samples->setObjectName("PG_Samples");
  PG_Instruments = new QWidget;
  PG_Instruments->setObjectName("PG_Instruments");
  PC_Banks->addTab(PG_BankInfo, "Bank");
  PC_Banks->addTab(PG_Samples, "Samples");
  PC_Banks->addTab(PG_Instruments, "Instruments");
  Root->addWidget(PC_Banks, 1);
  BuildBankPage();
  BuildSamplesPage();
  BuildInstrumentsPage();
}

void TAForm_Sampler::BuildBankPage() {
  auto* L = new QFormLayout(PG_BankInfo);
  lblBankFile = new QLabel("File Details :", PG_BankInfo);
  lblBankFile->setObjectName("lblBankFile");
  lblBankVersion = new QLabel("Version :", PG_BankInfo);
  lblBankVersion->setObjectName("lblBankVersion");
  lblBankVersion->setToolTip("Version Number of the bank");
  edtBankDescription = new QLineEdit(PG_BankInfo);
  edtBankDescription->setObjectName("edtBankDescription");
  edtBankDescription->setToolTip("Short description of the bank");
  // BankTextChange cuts the stored text to the same 64; keep the two limits equal.
  edtBankDescription->setMaxLength(64);
  edtBankAuthor = new QLineEdit(PG_BankInfo);
  edtBankAuthor->setObjectName("edtBankAuthor");
  edtBankAuthor->setToolTip("Author of the bank");
  edtBankAuthor->setMaxLength(64);
  L->addRow(lblBankFile);
  L->addRow(lblBankVersion);
  L->addRow("Description", edtBankDescription);
  L->addRow("Author", edtBankAuthor);
}

void TAForm_Sampler::BuildSamplesPage() {
  auto* Page = new QHBoxLayout(PG_Samples);
  lbSamples = new QListWidget(PG_Samples);
  lbSamples->setObjectName("lbSamples");
  lbSamples->setToolTip("List of the samples contained in the selected bank");
  lbSamples->setMaximumWidth(260);
  // Makes Qt emit customContextMenuRequested instead of handling the menu itself; ConnectCommands
  // opens pmSamples on that signal.
  lbSamples->setContextMenuPolicy(Qt::CustomContextMenu);
  Page->addWidget(lbSamples);
  auto* Right = new QVBoxLayout;
  Page->addLayout(Right, 1);

  auto* Panel21 = new QWidget(PG_Samples);
  Panel21->setObjectName("Panel21");
  auto* Buttons = new QHBoxLayout(Panel21);
  Buttons->setContentsMargins(0, 0, 0, 0);
  btnOpenSample = Button(Panel21, "btnOpenSample", "Import", "Import a wave file");
  btnExportSample = Button(Panel21, "btnExportSample", "Export", "Save the sample as a wave file ...");
  btnDeleteSample = Button(Panel21, "btnDeleteSample", "Delete",
                           "Delete the selected waveform from the list of samples . References to this sample by "
                           "instruments that use it will be removed .");
  btnPurgeSamples = Button(Panel21, "btnPurgeSamples", "Clear Unused", "Clear samples that are not being used by instruments .");
  btnEditSample = Button(Panel21, "btnEditSample", "Edit", "Edit samples using VWAVE");
  btnNewSample = Button(Panel21, "btnNewSample", "New", "Create a new sample using VWAVE");
  for (QToolButton* B : {btnOpenSample, btnExportSample, btnDeleteSample, btnPurgeSamples, btnEditSample, btnNewSample})
    Buttons->addWidget(B);
  Buttons->addStretch();
  Right->addWidget(Panel21);

  auto* Groups = new QHBoxLayout;
  auto* Loop = new QGroupBox("Loop", PG_Samples);
  auto* LoopL = new QFormLayout(Loop);
  cbxLoopType = new QComboBox(Loop);
  cbxLoopType->setObjectName("cbxLoopType");
  // The order of the entries is the LoopMode value, since ShowSample uses LoopMode as the index: 0
  // is None and 3 is Ping-Pong. Reordering them would mislabel existing samples.
  cbxLoopType->addItems({"None", "Forward", "Backward", "Ping-Pong"});
  cbxLoopType->setToolTip("Type of loop if any");
  aeLoopStart = Edit(Loop, "aeLoopStart", 0, 0, aekInteger, "Loop start point for the selected sample");
  aeLoopEnd = Edit(Loop, "aeLoopEnd", 0, 0, aekInteger, "Loop end point for the selected sample");
  LoopL->addRow("Type", cbxLoopType);
  LoopL->addRow("Start", aeLoopStart);
  LoopL->addRow("End", aeLoopEnd);
  Groups->addWidget(Loop);
  auto* SampleG = new QGroupBox("Sample", PG_Samples);
  auto* SL = new QFormLayout(SampleG);
  edtSampleName = new QLineEdit(SampleG);
  edtSampleName->setObjectName("edtSampleName");
  edtSampleName->setToolTip("Name of the sample");
  edtSampleName->setMaxLength(48);
  aeRootKey = Edit(SampleG, "aeRootKey", -24, 127, aekNote, "Base pitch at which the sample will be played");
  SL->addRow("Name", edtSampleName);
  SL->addRow("Root Key", aeRootKey);
  // Makes a display-only field, stores it in the member passed by reference and adds its row to
  // the form. A null Hint leaves the tooltip unset.
  auto ReadOnly = [&](QLineEdit*& E, const char* Name, const char* Caption, const char* Hint) {
    E = new QLineEdit(SampleG);
    E->setObjectName(Name);
    E->setReadOnly(true);
    if (Hint) E->setToolTip(Hint);
    SL->addRow(Caption, E);
  };
  ReadOnly(edtSampleRate, "edtSampleRate", "Rate", "Samplerate ( Khz )");
  ReadOnly(edtBitSize, "edtBitSize", "Bits", nullptr);
  ReadOnly(edtChannels, "edtChannels", "Channels", nullptr);
  ReadOnly(edtAlign, "edtAlign", "Align", nullptr);
  ReadOnly(edtSize, "edtSize", "Size", nullptr);
  Groups->addWidget(SampleG);
  auto* ScaleBox = new QVBoxLayout;
  lblSampleScale = new QLabel("Scale - 1.00", PG_Samples);
  lblSampleScale->setObjectName("lblSampleScale");
  tbsSampleScale = new QSlider(Qt::Vertical, PG_Samples);
  tbsSampleScale->setObjectName("tbsSampleScale");
  // The slider holds the reciprocal of the sample's Scale, so the label falls as the position
  // rises: 32768 reads 1.00 and 1000 reads 32.77.
  tbsSampleScale->setRange(1000, 32768);
  ScaleBox->addWidget(lblSampleScale);
  ScaleBox->addWidget(tbsSampleScale, 1);
  Groups->addLayout(ScaleBox);
  Right->addLayout(Groups);

  auto* Play = new QHBoxLayout;
  btnPlaySample = Button(PG_Samples, "btnPlaySample", "Play", "Play the selected sample");
  btnStopSample = Button(PG_Samples, "btnStopSample", "Stop", "Stop playing the selected sample");
  btnWaveXZoomIn = Button(PG_Samples, "btnWaveXZoomIn", "Zoom In", "Horizontal Zoom In");
  btnWaveXZoomOut = Button(PG_Samples, "btnWaveXZoomOut", "Zoom Out", "Horizontal Zoom Out");
  aeWavePitch = Edit(PG_Samples, "aeWavePitch", -24, 127, aekNote, "Pitch the sample is played at");
  for (QWidget* W : std::initializer_list<QWidget*>{btnPlaySample, btnStopSample, btnWaveXZoomIn, btnWaveXZoomOut})
    Play->addWidget(W);
  Play->addWidget(new QLabel("Pitch", PG_Samples));
  Play->addWidget(aeWavePitch);
  Play->addStretch();
  Right->addLayout(Play);
  // Left stopped here; pressing Zoom In starts it and releasing the button stops it.
  ZoomTimer = new QTimer(this);
  ZoomTimer->setObjectName("ZoomTimer");
  ZoomTimer->setInterval(1);

  sbwave1 = new TSamplerScrollBox(PG_Samples);
  sbwave1->setObjectName("sbwave1");
  sbwave1->setMinimumHeight(160);
  sbwave1->setAutoFillBackground(true);
  pbwave1 = new TSamplerPaintBox(sbwave1);
  pbwave1->setObjectName("pbwave1");
  pbwave1->OnPaint = [this](QPainter& P) { pbwave1Paint(P); };
  // Called after the scroll box has laid out pbwave1, so the scroll range is worked out with the
  // new width in place.
  sbwave1->OnResize = [this] { UpdateWaveScrollRange(); };
  Right->addWidget(sbwave1, 1);
}

void TAForm_Sampler::BuildInstrumentsPage() {
  auto* Page = new QVBoxLayout(PG_Instruments);
  auto* Panel19 = new QWidget(PG_Instruments);
  Panel19->setObjectName("Panel19");
  auto* Top = new QHBoxLayout(Panel19);
  Top->setContentsMargins(0, 0, 0, 0);
  btnNewInstr = Button(Panel19, "btnNewInstr", "New", "Create a new Instrument");
  btnDelInstr = Button(Panel19, "btnDelInstr", "Delete", "Delete the selected instrument");
  cbInstr = new QComboBox(Panel19);
  cbInstr->setObjectName("cbInstr");
  cbInstr->setToolTip("List of instrument definitions for the selected bank");
  cbInstr->setMinimumWidth(220);
  btnCopyInstr = Button(Panel19, "btnCopyInstr", "Copy", "Copy the instrument");
  btnRenameInstr = Button(Panel19, "btnRenameInstr", "Rename", "Rename the instrument");
  btnPasteInstr = Button(Panel19, "btnPasteInstr", "Paste", "Paste instrument data into the selected instrument slot .");
  btnCombine = Button(Panel19, "btnCombine", "Combine", "Combine or insert other instruments into current instrument slot");
  for (QWidget* W : std::initializer_list<QWidget*>{btnNewInstr, btnDelInstr, cbInstr, btnCopyInstr, btnRenameInstr,
                                                    btnPasteInstr, btnCombine})
    Top->addWidget(W);
  Top->addStretch();
  Page->addWidget(Panel19);
  auto* Lower = new QHBoxLayout;
  Page->addLayout(Lower, 1);
  auto* Left = new QVBoxLayout;
  lbISamples = new QListWidget(PG_Instruments);
  lbISamples->setObjectName("lbISamples");
  lbISamples->setToolTip(
      "List of sample references which are used by the current instrument definition (Select many by dragging the "
      "mouse)");
  // Allows Shift, Ctrl and drag selection, which the menu commands for several zones depend on.
  lbISamples->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbISamples->setContextMenuPolicy(Qt::CustomContextMenu);
  lbISamples->setMaximumWidth(240);
  Left->addWidget(lbISamples, 1);
  auto* Panel33 = new QWidget(PG_Instruments);
  Panel33->setObjectName("Panel33");
  auto* ZB = new QHBoxLayout(Panel33);
  ZB->setContentsMargins(0, 0, 0, 0);
  btnISampleUp = Button(Panel33, "btnISampleUp", "Up", "Move selected samples up");
  btnISampleDown = Button(Panel33, "btnISampleDown", "Down", "Move selected samples down");
  btnISampleDown->setProperty("tag", 2048);
  btnAddSample = Button(Panel33, "btnAddSample", "Add", "Add samples to the instrument");
  btnRemoveSample = Button(Panel33, "btnRemoveSample", "Remove", "Delete the selected instrument samples");
  btnDuplicateISample = Button(Panel33, "btnDuplicateISample", "Dup", "Duplicate the selected instrument samples");
  for (QToolButton* B : {btnISampleUp, btnISampleDown, btnAddSample, btnRemoveSample, btnDuplicateISample})
    ZB->addWidget(B);
  Left->addWidget(Panel33);
  Lower->addLayout(Left);
  PG_InstrSample = new QTabWidget(PG_Instruments);
  PG_InstrSample->setObjectName("PG_InstrSample");
  PG_InstrSample->setProperty("HelpContext", 1342);
  Lower->addWidget(PG_InstrSample, 1);
  BuildZonePages(PG_InstrSample);

  // Both menus start empty; ConnectCommands adds their entries.
  pmSamples = new QMenu(this);
  pmSamples->setObjectName("pmSamples");
  pmInstr = new QMenu(this);
  pmInstr->setObjectName("pmInstr");
}

// Joins the controls to the commands. The combo boxes use activated, which fires only on a user's
// choice, so refilling them from code starts no command. Signals that also fire on changes made by
// code need the FUpdating check instead.
void TAForm_Sampler::ConnectCommands() {
  connect(cbBanks, &QComboBox::activated, this, [this] { SelectBank(); });
  connect(btnOpenWaveTable, &QToolButton::clicked, this, &TAForm_Sampler::btnOpenWaveTableClick);
  connect(btnSaveWaveTable, &QToolButton::clicked, this, [this] {
    if (Sampler()) SaveConfigAs(*Sampler());
  });
  connect(btnNewBank, &QToolButton::clicked, this, &TAForm_Sampler::btnNewBankClick);
  connect(btnOpenBank, &QToolButton::clicked, this, &TAForm_Sampler::btnOpenBankClick);
  connect(btnSaveBank, &QToolButton::clicked, this, [this] { SaveBankClick(false); });
  connect(btnSaveBankAs, &QToolButton::clicked, this, [this] { SaveBankClick(true); });
  connect(btnDeleteBank, &QToolButton::clicked, this, &TAForm_Sampler::btnDeleteBankClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TAForm_Sampler::SpeedButton1Click);
  // textChanged also fires for the setText and clear calls of a refresh; BankTextChange drops
  // those by looking at FUpdating.
  connect(edtBankDescription, &QLineEdit::textChanged, this, [this] { BankTextChange(true); });
  connect(edtBankAuthor, &QLineEdit::textChanged, this, [this] { BankTextChange(false); });
  connect(cbInstr, &QComboBox::activated, this, &TAForm_Sampler::cbInstrChange);
  connect(btnNewInstr, &QToolButton::clicked, this, &TAForm_Sampler::btnNewInstrClick);
  connect(btnDelInstr, &QToolButton::clicked, this, &TAForm_Sampler::btnDelInstrClick);
  connect(btnCopyInstr, &QToolButton::clicked, this, &TAForm_Sampler::btnCopyInstrClick);
  connect(btnRenameInstr, &QToolButton::clicked, this, &TAForm_Sampler::btnRenameInstrClick);
  connect(btnPasteInstr, &QToolButton::clicked, this, &TAForm_Sampler::btnPasteInstrClick);
  connect(btnCombine, &QToolButton::clicked, this, &TAForm_Sampler::CombineInstruments);
  // Opening the Instruments page sends the selection again, which also puts the hidden card back
  // on voice kind 2, instruments.
  connect(PC_Banks, &QTabWidget::currentChanged, this, [this] {
    if (PC_Banks->currentWidget() == PG_Instruments) SendPreviewSelection();
  });

  // Samples.
  connect(lbSamples, &QListWidget::itemClicked, this, [this] { lbSamplesClick(); });
  // Covers moves by keyboard. Refilling the list changes the current row too, hence the FUpdating
  // check; the click signal above still serves a click on the row that is already current.
  connect(lbSamples, &QListWidget::currentRowChanged, this, [this] {
    if (FUpdating == 0) lbSamplesClick();
  });
  // textEdited reports typing only, so the setText in ShowSample does not come back as an edit.
  connect(edtSampleName, &QLineEdit::textEdited, this, [this] { edtSampleNameChange(edtSampleName); });
  for (TAudioEdit* E : {aeRootKey, aeWavePitch, aeLoopStart, aeLoopEnd})
    connect(E, &TAudioEdit::OnChange, this, [this](TAudioEdit* S) { edtSampleNameChange(S); });
  connect(cbxLoopType, &QComboBox::activated, this, [this] { edtSampleNameChange(cbxLoopType); });
  connect(tbsSampleScale, &QSlider::valueChanged, this, [this] { edtSampleNameChange(tbsSampleScale); });
  // The tags tell apart the controls that share edtSampleNameChange. The two pitch edits both
  // carry 901, so the tag alone cannot separate them.
  edtSampleName->setProperty("tag", 900);
  aeRootKey->setProperty("tag", 901);
  aeWavePitch->setProperty("tag", 901);
  cbxLoopType->setProperty("tag", 902);
  aeLoopStart->setProperty("tag", 903);
  aeLoopEnd->setProperty("tag", 904);
  tbsSampleScale->setProperty("tag", 905);
  connect(btnOpenSample, &QToolButton::clicked, this, &TAForm_Sampler::btnOpenSampleClick);
  connect(btnEditSample, &QToolButton::clicked, this, &TAForm_Sampler::btnEditSampleClick);
  connect(btnNewSample, &QToolButton::clicked, this, &TAForm_Sampler::btnNewSampleClick);
  connect(btnDeleteSample, &QToolButton::clicked, this, &TAForm_Sampler::btnDeleteSampleClick);
  connect(btnPurgeSamples, &QToolButton::clicked, this, &TAForm_Sampler::btnPurgeSamplesClick);
  connect(btnExportSample, &QToolButton::clicked, this, &TAForm_Sampler::btnExportSampleClick);
  connect(btnPlaySample, &QToolButton::clicked, this, &TAForm_Sampler::btnPlaySampleClick);
  connect(btnStopSample, &QToolButton::clicked, this, &TAForm_Sampler::StopPreview);
  connect(btnWaveXZoomIn, &QToolButton::clicked, this, [this] { Zoom(true); });
  connect(btnWaveXZoomOut, &QToolButton::clicked, this, [this] { Zoom(false); });
  // Each press starts counting from zero. The clicked connection above still fires on release over
  // the button, so Zoom(true) runs even when the press was too short for a timer tick.
  connect(btnWaveXZoomIn, &QToolButton::pressed, this, [this] {
    FZoomCounter = 0;
    FZoomButton = btnWaveXZoomIn;
    ZoomTimer->start();
  });
  connect(btnWaveXZoomIn, &QToolButton::released, this, [this] { ZoomTimer->stop(); });
  connect(ZoomTimer, &QTimer::timeout, this, &TAForm_Sampler::ZoomTimerTimer);
  // The paint box stays at the left: the painter draws the visible part.
  connect(sbwave1, &TSamplerScrollBox::OnScrollH, this, [this] {
    pbwave1->move(0, 0);
    pbwave1->update();
  });
  // Each menu entry runs the same method as its toolbar button. UpdateEditButtons finds New1 and
  // Edit1 by object name, so renaming them here would take them out of its control.
  struct TItem {
    const char* Name;
    const char* Caption;
    void (TAForm_Sampler::*Run)();
  };
  for (const TItem& I : {TItem{"New1", "New", &TAForm_Sampler::btnNewSampleClick},
                         TItem{"Edit1", "Edit", &TAForm_Sampler::btnEditSampleClick},
                         TItem{"Import1", "Import", &TAForm_Sampler::btnOpenSampleClick},
                         TItem{"Export1", "Export", &TAForm_Sampler::btnExportSampleClick},
                         TItem{"ClearUnusedSamples1", "Clear Unused Samples", &TAForm_Sampler::btnPurgeSamplesClick},
                         TItem{"Delete1", "Delete", &TAForm_Sampler::btnDeleteSampleClick}}) {
    QAction* A = pmSamples->addAction(I.Caption);
    A->setObjectName(I.Name);
    connect(A, &QAction::triggered, this, I.Run);
  }
  // popup expects screen coordinates, hence mapToGlobal, and returns at once without waiting for a
  // choice.
  connect(lbSamples, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& P) { pmSamples->popup(lbSamples->mapToGlobal(P)); });

  // Zones.
  connect(lbISamples, &QListWidget::itemSelectionChanged, this, [this] {
    // A refresh selects rows itself and calls LoadZone when the list is complete; the check keeps
    // a half-filled list from loading a zone.
    if (FUpdating == 0) LoadZone();
  });
  connect(PG_InstrSample, &QTabWidget::currentChanged, this, &TAForm_Sampler::UpdateZoneLabels);
  connect(btnAddSample, &QToolButton::clicked, this, &TAForm_Sampler::btnAddSampleClick);
  connect(btnRemoveSample, &QToolButton::clicked, this, &TAForm_Sampler::btnRemoveSampleClick);
  connect(btnDuplicateISample, &QToolButton::clicked, this, &TAForm_Sampler::btnDuplicateISampleClick);
  connect(btnISampleUp, &QToolButton::clicked, this, [this] { MoveZones(false); });
  connect(btnISampleDown, &QToolButton::clicked, this, [this] { MoveZones(true); });
  // The same scheme as the sample menu, with a hint for each entry. Combine1 shares its method
  // with btnCombine.
  struct TZoneItem {
    const char* Name;
    const char* Caption;
    const char* Hint;
    void (TAForm_Sampler::*Run)();
  };
  for (const TZoneItem& I :
       {TZoneItem{"NumberSequentially1", "Number Sequentially",
                  "Places sequential samples in even key order on the keyboard . Useful for assigning key numbers to "
                  "drum samples .",
                  &TAForm_Sampler::NumberZonesSequentially},
        TZoneItem{"TuneSequentially1", "Tune Sequentially",
                  "Tune sequential selection in order . Useful for assigning tune values to drum samples . ",
                  &TAForm_Sampler::TuneZonesSequentially},
        TZoneItem{"Tune1", "Tune", "Tunes all selected samples .", &TAForm_Sampler::TuneSelectedZones},
        TZoneItem{"Combine1", "Combine", "", &TAForm_Sampler::CombineInstruments},
        TZoneItem{"DefaultValues1", "Default Values",
                  "Sets all parameters for selected instrument zones to default values .",
                  &TAForm_Sampler::DefaultSelectedZones}}) {
    QAction* A = pmInstr->addAction(I.Caption);
    A->setObjectName(I.Name);
    A->setToolTip(I.Hint);
    connect(A, &QAction::triggered, this, I.Run);
  }
  connect(lbISamples, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& P) { pmInstr->popup(lbISamples->mapToGlobal(P)); });
}

void TAForm_Sampler::SetSequencer(TSequencer* Song) {
  // The base class takes the new song before anything is read from the model. FReloadSamples is
  // then set so that rows from an earlier sampler cannot survive the refresh.
  TSequencerMDIForm::SetSequencer(Song);
  FReloadSamples = true;
  FillBankList();
  RefreshFromSampler();
}

// A change of options only asks for a repaint here; the model is not read again and the selection
// stays.
void TAForm_Sampler::OptionsChanged() {
  TSequencerMDIForm::OptionsChanged();
  lbSamples->update();
  lbISamples->update();
  PC_Banks->update();
}

// ShowSamplerWindow calls this once for a new window, after SetSequencer has filled the controls.
void TAForm_Sampler::InitView() {
  TSequencerMDIForm::InitView();
  aeWavePitch->SetValue(48);
  UpdateEditButtons();
}

void TAForm_Sampler::UpdateEditButtons() {
  // Editing needs the wave editor, which installs itself when it exists.
  const bool Editor = SamplerWaveEditorInstalled(), NewEditor = SamplerNewWaveEditorInstalled();
  // A button needs both its editor and a bank in the selected slot, so an "Empty" slot greys out
  // Edit and New even with the editors installed. The menu entries follow the same two conditions.
  const bool Bank = Sampler() && Sampler()->BankAt(SelectedBank()) != nullptr;
  btnEditSample->setEnabled(Editor && Bank);
  btnNewSample->setEnabled(NewEditor && Bank);
  for (QAction* A : pmSamples->actions()) {
    if (A->objectName() == "New1") A->setEnabled(NewEditor && Bank);
    if (A->objectName() == "Edit1") A->setEnabled(Editor && Bank);
  }
}

// The index is the slot number, because FillBankList adds one entry for each slot in order. It is
// -1 while nothing is selected.
Integer TAForm_Sampler::SelectedBank() const { return cbBanks->currentIndex(); }
// Also a slot number: unused instrument slots get a line of their own, so no index is skipped.
Integer TAForm_Sampler::SelectedInstrument() const { return cbInstr->currentIndex(); }
// The row matches the index in the bank's Samples only if the list was reloaded after the last
// change to them; see FReloadSamples.
Integer TAForm_Sampler::SelectedSample() const { return lbSamples->currentRow(); }

// Sets the flag that saving clears and that btnDeleteBankClick reads to word its warning. Without
// a sampler or a bank in the slot nothing happens.
void TAForm_Sampler::MarkModified() {
  if (TSamplerBank* B = Sampler() ? Sampler()->BankAt(SelectedBank()) : nullptr) B->Modified = 1;
}

void TAForm_Sampler::AllNotesOff() {
  if (Sequencer()) Sequencer()->AllNotesOff();
}

// Changes one line in place, so the selection survives and the whole list need not be refilled. An
// index outside the list is ignored.
void TAForm_Sampler::RewriteBankEntry(Integer Bank) {
  if (Bank >= 0 && Bank < cbBanks->count()) cbBanks->setItemText(Bank, BankEntry(Sampler(), Bank));
}

void TAForm_Sampler::FillBankList() {
  // Read before clear(), which resets the index to -1. On the first fill it is already -1, and
  // slot 0 is chosen below.
  const Integer Old = SelectedBank();
  ++FUpdating;
  cbBanks->clear();
  for (Integer N = 0; N < kSamplerBankSlots; ++N) cbBanks->addItem(BankEntry(Sampler(), N));
  cbBanks->setCurrentIndex(Old >= 0 ? Old : 0);
  --FUpdating;
  // Called by hand, because setCurrentIndex does not emit activated.
  SelectBank();
  cbBanks->update();
}

void TAForm_Sampler::SelectBank() {
  {
    // The block ends the pause before the last line of the method; the pauses taken inside
    // cbInstrChange lie within this one.
    TPause Pause(*this);
    FReloadSamples = true;
    RefreshFromSampler();
    if (Sampler() && Sampler()->BankAt(SelectedBank()) != nullptr) {
      // The refresh above has just filled cbInstr, so slot 0 exists and can stand in for a missing
      // selection.
      if (SelectedInstrument() < 0) cbInstr->setCurrentIndex(0);
      cbInstrChange();
    }
  }
  // Needed for an empty bank slot, where cbInstrChange is skipped. For a loaded bank it repeats
  // what cbInstrChange sent, this time with the pause of this method over.
  SendPreviewSelection();
}

// Switches the instrument row and the zone list together. The zone list is emptied either way, so
// the caller has to fill it again. Disabling also empties cbInstr, which makes
// SelectedInstrument() -1 and so turns Paste off below.
void TAForm_Sampler::EnableInstrumentControls(bool Enable) {
  if (!Enable) cbInstr->clear();
  for (QWidget* W : std::initializer_list<QWidget*>{cbInstr, btnNewInstr, btnDelInstr, btnCopyInstr, btnRenameInstr,
                                                    btnAddSample, btnRemoveSample, btnDuplicateISample, btnISampleUp,
                                                    btnISampleDown, lbISamples})
    W->setEnabled(Enable);
  lbISamples->clear();
  TSampler* S = Sampler();
  // A FClipBank of 255 or a negative FClipInstr counts as nothing to paste. The target needs a
  // loaded bank and a selected slot, but the slot may be unused.
  btnPasteInstr->setEnabled(S && SelectedBank() >= 0 && S->FClipBank != 255 && S->FClipInstr >= 0 &&
                            SelectedInstrument() >= 0 && S->BankAt(SelectedBank()) != nullptr);
}

// Rewrites the controls for the selected bank and instrument. It works downwards: is there a bank,
// is the instrument slot unselected, used or unused, and does the instrument have zones. Each case
// enables what can be done there.
void TAForm_Sampler::RefreshFromSampler() {
  TSampler* S = Sampler();
  // Leaves before FUpdating is raised, so the counter stays balanced.
  if (S == nullptr) return;
  // The model is read without the application lock: the GUI thread is its
  // only writer, and a refresh of a bank of a thousand samples would keep
  // the render waiting.
  ++FUpdating;
  const Integer BankIndex = SelectedBank();
  TSamplerBank* B = S->BankAt(BankIndex);
  if (B != nullptr) {
    for (QWidget* W : std::initializer_list<QWidget*>{edtBankDescription, edtBankAuthor, lbSamples, btnOpenSample,
                                                      btnExportSample, btnDeleteSample, btnPurgeSamples, btnPlaySample,
                                                      btnStopSample, cbInstr, btnNewInstr})
      W->setEnabled(true);
    edtBankDescription->setText(AnsiToQString(B->Header.Description.Str()));
    edtBankAuthor->setText(AnsiToQString(B->Header.Author.Str()));
    // The length is given, so the four version characters need no terminating zero.
    lblBankVersion->setText("Version : " + QString::fromLatin1(B->Header.Version, 4));
    lblBankFile->setText("File Details : " + AnsiToQString(B->Path));
    // Samples.
    const Integer OldSample = lbSamples->currentRow();
    // The list is refilled only on request. Code that adds or removes samples, or shows another
    // bank, has to set the flag first, or rows and B->Samples drift apart.
    if (FReloadSamples) {
      lbSamples->clear();
      for (const auto& Smp : B->Samples) lbSamples->addItem(AnsiToQString(Smp->Name.Str()));
      FReloadSamples = false;
    }
    const Integer Count = lbSamples->count();
    // Keeps the selection as near as it can: with old row 9 and six samples left, the last row, 5,
    // is taken. With no old row it starts at 0.
    if (Count > 0) lbSamples->setCurrentRow(OldSample < 0 ? 0 : std::min(OldSample, Count - 1));
    const Integer Row = lbSamples->currentRow();
    // The row is checked against the model as well, since the list may not have been reloaded; a
    // row beyond the end blanks the sample editors.
    ShowSample(Row >= 0 && Row < static_cast<Integer>(B->Samples.size()) ? B->Samples[size_t(Row)].get() : nullptr);
    // Instruments.
    const Integer OldInstr = cbInstr->currentIndex();
    // The old index was read first because clear() resets it. All slots are listed again, so the
    // same index means the same slot number, even in another bank.
    cbInstr->clear();
    for (Integer N = 0; N < kSamplerInstrumentSlots; ++N) {
      const TSamplerInstrument& I = B->Instruments[N];
      // Slot 5 reads "5-Bass" when used and "5-Undefined" when not.
      cbInstr->addItem(QString::number(N) + "-" + (I.Used ? AnsiToQString(I.Name.Str()) : QString("Undefined")));
    }
    // Filling an empty combo box selects its first item. An old index of -1 undoes that here and
    // leads to the case without a selected instrument below.
    cbInstr->setCurrentIndex(OldInstr);
    // Switches everything on first; the cases below then turn off what does not apply.
    EnableInstrumentControls(true);
    TSamplerInstrument* I = S->InstrumentAt(BankIndex, SelectedInstrument());
    if (SelectedInstrument() < 0) {
      // Without a slot there is no target, so even New is disabled.
      for (QWidget* W : std::initializer_list<QWidget*>{btnAddSample, btnRemoveSample, btnDuplicateISample, btnDelInstr,
                                                        btnNewInstr, btnCopyInstr, btnRenameInstr})
        W->setEnabled(false);
      EnableZoneControls(false);
    } else if (I != nullptr) {
      // Zones refer to samples of the bank, so a bank without samples offers nothing to add.
      const bool HasSamples = !B->Samples.empty();
      btnAddSample->setEnabled(HasSamples);
      btnRemoveSample->setEnabled(HasSamples);
      btnDuplicateISample->setEnabled(HasSamples);
      const Integer OldZone = lbISamples->currentRow();
      lbISamples->clear();
      for (const auto& Z : I->Zones) lbISamples->addItem(AnsiToQString(Z->Name.Str()));
      if (!I->Zones.empty()) {
        EnableZoneControls(true);
        const Integer N = lbISamples->count();
        lbISamples->setCurrentRow(OldZone < 0 ? 0 : std::min(OldZone, N - 1));
        // Takes back this method's own count, so LoadZone sees the value the caller left. The two
        // steps must stay paired: a count that remains above zero would make BankTextChange drop
        // what the user types.
        --FUpdating;
        LoadZone();
        ++FUpdating;
      } else {
        // There is no zone to remove or duplicate yet. Add keeps the state set above, so the first
        // zone can be put in.
        btnRemoveSample->setEnabled(false);
        btnDuplicateISample->setEnabled(false);
        lbISamples->setEnabled(false);
        EnableZoneControls(false);
      }
    } else {
      // An unused slot has nothing to rename, copy or delete and no zones to arrange. New stays
      // enabled, so an instrument can be created here.
      for (QWidget* W : std::initializer_list<QWidget*>{btnRenameInstr, btnCopyInstr, btnDelInstr, btnAddSample,
                                                        btnRemoveSample, btnDuplicateISample, btnISampleUp,
                                                        btnISampleDown})
        W->setEnabled(false);
      EnableZoneControls(false);
    }
  } else {
    // No bank in the slot: the controls are blanked as well as disabled, so nothing of the
    // previous bank stays visible.
    lbSamples->clear();
    ShowSample(nullptr);
    edtBankDescription->clear();
    edtBankAuthor->clear();
    lblBankVersion->setText("Version :");
    lblBankFile->setText("File Details :");
    for (QWidget* W : std::initializer_list<QWidget*>{edtBankDescription, edtBankAuthor, lbSamples, btnOpenSample,
                                                      btnExportSample, btnDeleteSample, btnPurgeSamples, btnPlaySample,
                                                      btnStopSample})
      W->setEnabled(false);
    EnableInstrumentControls(false);
    EnableZoneControls(false);
    // This also corrects the list after a bank is closed; btnDeleteBankClick depends on it and
    // does not rewrite the entry itself.
    if (BankIndex >= 0) cbBanks->setItemText(BankIndex, QString::number(BankIndex) + "-" + "Empty");
  }
  UpdateEditButtons();
  --FUpdating;
  pbwave1->update();
}

// Fills the sample editors, or clears the text fields and disables the editors when given null.
// FUpdating is raised during the fill, so handlers that check it can tell it from a user's edit,
// and it must be lowered on both ways out.
void TAForm_Sampler::ShowSample(const TSamplerSample* Smp) {
  const bool On = Smp != nullptr;
  for (QWidget* W : std::initializer_list<QWidget*>{edtSampleName, aeRootKey, cbxLoopType, aeLoopStart, aeLoopEnd,
                                                    tbsSampleScale, edtSampleRate, edtBitSize, edtChannels, edtAlign,
                                                    edtSize})
    W->setEnabled(On);
  ++FUpdating;
  if (!On) {
    edtSampleName->clear();
    for (QLineEdit* E : {edtSampleRate, edtBitSize, edtChannels, edtAlign, edtSize}) E->clear();
    --FUpdating;
    return;
  }
  edtSampleName->setText(AnsiToQString(Smp->Name.Str()));
  aeRootKey->SetValue(Smp->RootKey);
  cbxLoopType->setCurrentIndex(Smp->LoopMode);
  // Limits go before values, so the loop points are set against this sample's Count and not that
  // of the sample shown before.
  aeLoopStart->SetMinValue(0);
  aeLoopStart->SetMaxValue(Smp->Count);
  aeLoopEnd->SetMinValue(0);
  aeLoopEnd->SetMaxValue(Smp->Count);
  aeLoopStart->SetValue(Smp->LoopStart);
  aeLoopEnd->SetValue(Smp->LoopEnd);
  // A Scale of 1/16384 gives position 16384 and the label 2.00. A Scale of 0 has no reciprocal and
  // takes the slider's minimum. QSlider holds other results within 1000 to 32768, and the label is
  // worked out from the position actually reached.
  const Integer Pos = Smp->Scale == 0 ? tbsSampleScale->minimum() : RoundToInt(1.0f / Smp->Scale);
  tbsSampleScale->setValue(Pos);
  lblSampleScale->setText("Scale - " +
                          QString::fromStdString(FloatToStrF(32768.0 / std::max(1, tbsSampleScale->value()), 2)));
  const TSamplerWaveHeader& H = Smp->WaveHeader;
  edtSampleRate->setText(QString::number(H.SampleRate));
  edtBitSize->setText(QString::number(H.BitsPerSample));
  edtChannels->setText(QString::number(H.Channels));
  edtAlign->setText(QString::number(H.BlockAlign));
  edtSize->setText(QString::number(H.DataSize));
  --FUpdating;
}

// Serves both the user's choice in cbInstr and SelectBank. The selection goes to the hidden card
// after this method's own pause has ended.
void TAForm_Sampler::cbInstrChange() {
  {
    TPause Pause(*this);
    RefreshFromSampler();
    if (lbISamples->count() > 0) {
      if (lbISamples->currentRow() < 0) lbISamples->setCurrentRow(0);
      LoadZone();
    }
  }
  SendPreviewSelection();
}

// ---- Preview -------------------------------------------------------------------

TToneCell* TAForm_Sampler::HiddenCard() const {
  // Gives null without a synth or a hidden slot, so callers must test the result. The card is
  // looked up on each call and not stored, so no pointer to a replaced card is kept.
  TSynth* R = Synth();
  TToneCellSlot* S = R ? R->HiddenSlot() : nullptr;
  return S ? CardOf(S->Card) : nullptr;
}

void TAForm_Sampler::PostToHidden(Integer Kind, Integer Number, Integer Value) {
  TToneCell* C = HiddenCard();
  // Without a card the event is dropped silently.
  if (C == nullptr) return;
  // Kind and Number are narrowed to SmallInt, so a large number belongs in Value. No lock is taken
  // here: SendPreviewSelection and PlayPreviewNote hold the application lock around their calls.
  TToneCellEvent E{};
  E.Kind = static_cast<SmallInt>(Kind);
  E.Number = static_cast<SmallInt>(Number);
  E.Value = Value;
  C->PostEvent(E);
}

void TAForm_Sampler::SendPreviewSelection() {
  // One lock covers both events, so the voice kind and the selection are posted together. Bank 2
  // with instrument 5 posts kind 110 with number 2, then kind 192 with number 2 and value 5.
  TAppLockGuard Lock;
  PostToHidden(kEventVoiceKind, 2, 0);
  PostToHidden(kEventSelect, SelectedBank(), SelectedInstrument());
}

// The sampler reaches this through the callback set in ShowSamplerWindow. If the selected slot
// holds no instrument, nothing is posted. A note-on has the fixed value 100.
void TAForm_Sampler::PlayPreviewNote(Integer Note, bool On) {
  TSampler* S = Sampler();
  if (S == nullptr || SelectedBank() < 0 || SelectedInstrument() < 0) return;
  if (S->InstrumentAt(SelectedBank(), SelectedInstrument()) == nullptr) return;
  TAppLockGuard Lock;
  if (On)
    PostToHidden(kEventNoteOn, Note, 100);
  else
    PostToHidden(kEventNoteOff, Note, 0);
}

void TAForm_Sampler::StopPreview() {
  if (TToneCell* C = HiddenCard()) {
    TAppLockGuard Lock;
    // Resets the card itself instead of posting note-offs, so there is no need to know which notes
    // are sounding.
    C->Reset();
  }
}

// ---- Bank commands ---------------------------------------------------------------

void TAForm_Sampler::btnOpenWaveTableClick() {
  // When OpenConfig gives false the controls stay as they are. Otherwise the banks in all slots
  // may differ, so the bank list is rebuilt too.
  if (Sampler() && OpenConfig(*Sampler())) {
    FillBankList();
    RefreshFromSampler();
  }
}

void TAForm_Sampler::btnNewBankClick() {
  const Integer Bank = SelectedBank();
  if (Bank < 0 || !Sampler()) return;
  {
    TPause Pause(*this);
    if (Sampler()->NewBank(Bank)) {
      RewriteBankEntry(Bank);
      FReloadSamples = true;
      RefreshFromSampler();
      // Cleared last, so a newly created bank does not count as changed, whatever the steps before
      // did to the flag.
      if (TSamplerBank* B = Sampler()->BankAt(Bank)) B->Modified = 0;
    }
  }
  SendPreviewSelection();
}

void TAForm_Sampler::btnOpenBankClick() {
  const Integer Bank = SelectedBank();
  if (Bank < 0 || !Sampler()) return;
  // Asked before the pause begins, so this method does not hold the engine while the user is
  // choosing.
  if (!OpenBankDialog(*Sampler(), Bank)) return;
  {
    TPause Pause(*this);
    RewriteBankEntry(Bank);
    FReloadSamples = true;
    RefreshFromSampler();
  }
  // Goes on from the plain refresh: it selects instrument 0 if none is selected and tells the
  // hidden card about the bank.
  SelectBank();
}

void TAForm_Sampler::SaveBankClick(bool SaveAs) {
  const Integer Bank = SelectedBank();
  // If SaveBank gives false, the flags stay untouched and the bank still counts as changed.
  if (Bank < 0 || !Sampler() || !SaveBank(*Sampler(), Bank, SaveAs)) return;
  TPause Pause(*this);
  // The entry shows the file name, which saving under a different name can change.
  RewriteBankEntry(Bank);
  RefreshFromSampler();
  if (TSamplerBank* B = Sampler()->BankAt(Bank)) {
    if (!SaveAs) B->Untitled = 0;
    B->Modified = 0;
  }
}

void TAForm_Sampler::btnDeleteBankClick() {
  const Integer Bank = SelectedBank();
  TSamplerBank* B = Sampler() ? Sampler()->BankAt(Bank) : nullptr;
  if (B == nullptr) return;
  if (!ShowConfirmation(B->Modified ? "All changes made to the bank that is about to be cleared will be lost . "
                                      "Continue anyway ?"
                                    : "Bank about to be cleared , continue ?"))
    return;
  // Comes before CloseBank, so the hidden card is reset while the bank it may be playing still
  // exists.
  StopPreview();
  bool Closed = false;
  {
    TPause Pause(*this);
    Closed = Sampler()->CloseBank(Bank);
    if (Closed) {
      // The closed bank's rows must go; the refresh then finds the slot empty and relabels its
      // entry.
      FReloadSamples = true;
      RefreshFromSampler();
    }
  }
  if (Closed) SendPreviewSelection();
}

void TAForm_Sampler::SpeedButton1Click() {
  const Integer Bank = SelectedBank();
  if (Bank < 0 || !Sampler()) return;
  bool Done = false;
  {
    // The pause spans the whole import, including the time its dialog is open, and ends before the
    // controls are refreshed.
    TPause Pause(*this);
    Done = ImportSoundFontDialog(*Sampler(), Bank);
  }
  if (!Done) return;
  RewriteBankEntry(Bank);
  FReloadSamples = true;
  RefreshFromSampler();
  // A bank fresh from an import starts as unchanged.
  if (TSamplerBank* B = Sampler()->BankAt(Bank)) B->Modified = 0;
  SelectBank();
}

// Stores the description or author as the user types. Changes made by a refresh are dropped
// through FUpdating, or merely showing a bank would mark it as modified.
void TAForm_Sampler::BankTextChange(bool Description) {
  if (FUpdating > 0 || !Sampler()) return;
  TSamplerBank* B = Sampler()->BankAt(SelectedBank());
  if (B == nullptr) return;
  // The line edit limits characters, while this limits bytes after conversion. The text is
  // prepared before the lock, which then covers only the write to the header.
  const std::string T = QStringToAnsi((Description ? edtBankDescription : edtBankAuthor)->text()).substr(0, 64);
  TAppLockGuard Lock;
  (Description ? B->Header.Description : B->Header.Author).Assign(T);
  B->Modified = 1;
}

// ---- Instrument commands ---------------------------------------------------------

void TAForm_Sampler::btnNewInstrClick() {
  TSampler* S = Sampler();
  const Integer Bank = SelectedBank(), Instr = SelectedInstrument();
  if (S == nullptr || S->BankAt(Bank) == nullptr) return;
  if (Instr < 0) {
    ShowErrorMessage("Select an instrument slot !");
    return;
  }
  // InstrumentAt gives null for an unused slot, so the question is asked only when an instrument
  // would be replaced.
  const bool Used = S->InstrumentAt(Bank, Instr) != nullptr;
  if (Used && !ShowConfirmation("This instrument slot is already being used ,  would you like to continue anyway ?"))
    return;
  std::string Name;
  // Both questions come before the first change to the model, so cancelling either leaves the old
  // instrument in place.
  if (!SamplerAskString("Enter name for new instrument ...", "Instr" + std::to_string(Instr), Name)) return;
  if (Name.empty()) Name = "Instr1234";
  {
    TPause Pause(*this);
    // The old instrument is freed first, so the new one starts without its zones.
    if (Used) S->FreeInstrument(Bank, Instr);
    if (!S->AddInstrument(Bank, Instr)) return;
    TAppLockGuard Lock;
    // The instrument can be used without a test because AddInstrument has just succeeded. Names
    // are cut to 48 bytes, as in btnRenameInstrClick.
    S->InstrumentAt(Bank, Instr)->SetName(Name.substr(0, 48));
    S->BankAt(Bank)->Modified = 1;
  }
  RefreshFromSampler();
  SendPreviewSelection();
}

void TAForm_Sampler::btnDelInstrClick() {
  TSampler* S = Sampler();
  const Integer Bank = SelectedBank(), Instr = SelectedInstrument();
  if (S == nullptr || Bank < 0 || Instr < 0) return;
  if (!ShowConfirmation("Delete instrument ?")) return;
  bool Done = false;
  {
    TPause Pause(*this);
    Done = S->DeleteInstrument(Bank, Instr);
  }
  if (!Done) return;
  RefreshFromSampler();
  // The bank is marked only after an actual deletion; from then on, clearing the bank warns about
  // lost changes.
  MarkModified();
  SendPreviewSelection();
}

void TAForm_Sampler::btnCopyInstrClick() {
  // The refresh is for the Paste button: EnableInstrumentControls works out its state from the
  // clipboard fields that the copy sets.
  if (Sampler() && Sampler()->CopyInstrument(SelectedBank(), SelectedInstrument())) RefreshFromSampler();
}

void TAForm_Sampler::btnRenameInstrClick() {
  TSampler* S = Sampler();
  TSamplerInstrument* I = S ? S->InstrumentAt(SelectedBank(), SelectedInstrument()) : nullptr;
  if (I == nullptr) return;
  const std::string Old = I->Name.Str();
  std::string Name;
  if (!SamplerAskString("Enter new name for instrument ...", Old, Name)) return;
  // An empty answer keeps the old name, though the bank is still marked as modified; Cancel
  // returns before any change.
  if (Name.empty()) Name = Old;
  {
    TPause Pause(*this);
    TAppLockGuard Lock;
    I->SetName(Name.substr(0, 48));
    MarkModified();
  }
  RefreshFromSampler();
}

void TAForm_Sampler::btnPasteInstrClick() {
  TSampler* S = Sampler();
  if (S == nullptr || SelectedBank() < 0 || SelectedInstrument() < 0) return;
  bool Done = false;
  {
    TPause Pause(*this);
    // The pause covers just the paste; the controls are refreshed after it ends, and only if the
    // paste took place.
    Done = S->PasteInstrument(SelectedBank(), SelectedInstrument(), true);
  }
  if (Done) RefreshAfterZoneEdit();
}

// ---- Creating and binding ---------------------------------------------------------

TAForm_Sampler* ShowSamplerWindow(TSampler* Sampler, TSequencer* Song, TVornaForm* Owner) {
  if (Sampler == nullptr) return nullptr;
  // FWindow holds the sampler's one open window, so a second request only shows and raises it.
  // Song and Owner matter only when a window is created. The cast relies on nothing but a
  // TAForm_Sampler being stored there.
  auto* W = static_cast<TAForm_Sampler*>(Sampler->FWindow);
  if (W == nullptr) {
    // The file and import commands ask their questions through these dialogs, so they are
    // installed before the window can be used.
    InstallSamplerDialogs();
    W = new TAForm_Sampler(Owner);
    // Gives the sampler two ways back to the window: playing a preview note and deleting it. Both
    // lambdas hold a bare pointer and may run only while the window lives; the destructor calls
    // EditorClosed to report its end.
    Sampler->SetEditor(
        W, [W](Integer Note, bool On) { W->PlayPreviewNote(Note, On); }, [W] { delete W; });
    W->SetSequencer(Song);
    W->InitView();
  }
  W->show();
  W->raise();
  return W;
}

// Creates no window yet. It stores a procedure in the sampler that opens or raises the window when
// the editor is asked for.
void InstallSamplerWindow(TSampler* Sampler, TSequencer* Song, TVornaForm* Owner) {
  if (Sampler == nullptr) return;
  // QPointer becomes null when the owner is destroyed, and a later request then does nothing. Song
  // is held as a plain pointer and has to outlive the stored procedure.
  QPointer<TVornaForm> O(Owner);
  Sampler->FShowEditorProc = [Song, O](TSampler& S) {
    if (O) ShowSamplerWindow(&S, Song, O.data());
  };
}
