/*
 * Builds three windows: an about box, a chooser for a background picture and a beat calculator.
 * The first two live on the stack of the function that shows them and run through ExecSongDialog;
 * the chooser edits its own TAudioImages and saves it only on Ok. The calculator stays open beside
 * other windows and is found again through a map from sequencer to window, which its destructor
 * tidies. Its fields are tied together by handlers that work out the other values from the one
 * that was edited.
 */
#include "studio/ui/songdialogs/aboutdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <map>

#include "foundation/app/audioimages.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/songdialogs/songdialog.h"

// ---- About --------------------------------------------------------------------

TAForm_About::TAForm_About(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_About");
  setWindowTitle(QStringLiteral("About"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* About = new QWidget;
  About->setObjectName("tsAbout");
  lblAppName = new QLabel(QStringLiteral("Vorna KQ"), About);
  lblAppName->setObjectName("lblAppName");
  QFont F = lblAppName->font();
  F.setPointSize(F.pointSize() * 2);
  F.setBold(true);
  lblAppName->setFont(F);
  auto* Description = new QLabel(QStringLiteral("Sequencer , Sampler , Synth and Wave Editor"), About);
  Description->setObjectName("lblDescription");
  auto* Credits = new QLabel(QStringLiteral("Built with Qt, RtAudio, RtMidi, libsndfile, LAME and Vorbis ."), About);
  Credits->setObjectName("lblCredits");
  Credits->setWordWrap(true);
  lblStatus = new QLabel(About);
  lblStatus->setObjectName("lblStatus");
  auto* AboutBody = new QVBoxLayout(About);
  AboutBody->addWidget(lblAppName);
  AboutBody->addWidget(Description);
  AboutBody->addWidget(Credits);
  AboutBody->addStretch(1);
  AboutBody->addWidget(lblStatus);
  PageControl1->addTab(About, QStringLiteral("About"));
  auto* More = new QWidget;
  More->setObjectName("tsMore");
  lblThanks = new QLabel(QStringLiteral("Thanks to everyone who made music with it and told us what broke ."), More);
  lblThanks->setObjectName("lblThanks");
  lblThanks->setWordWrap(true);
  // A QLabel has no clicked signal, so the dialog watches the label's events itself; eventFilter
  // then closes the box on a click.
  lblThanks->installEventFilter(this);
  mo1 = new QPlainTextEdit(More);
  mo1->setObjectName("mo1");
  mo1->setReadOnly(true);
  mo1->setPlainText(QStringLiteral("The sound engine, the card rack, the modular designer, the sampler and the wave "
                                   "editor share one process and one song model ."));
  auto* MoreBody = new QVBoxLayout(More);
  MoreBody->addWidget(lblThanks);
  MoreBody->addWidget(mo1, 1);
  PageControl1->addTab(More, QStringLiteral("..."));
  Button1 = new QPushButton(QStringLiteral("&Ok"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  // Ok ends the dialog through reject, as a click on lblThanks does. ShowAboutBox drops the
  // result, so nothing there depends on which code comes back.
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PageControl1, 1);
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  Row->addWidget(Button1);
  Body->addLayout(Row);
  resize(420, 280);
}

void TAForm_About::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The whole text is built anew at each show instead of being appended to, so a form shown twice
  // does not repeat the version. The length is passed along with the pointer, so the version text
  // need not end in a zero.
  lblAppName->setText(QStringLiteral("Vorna KQ ") + QString::fromLatin1(kCurrentVersion.data(), int(kCurrentVersion.size())));
}

bool TAForm_About::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == lblThanks && Event->type() == QEvent::MouseButtonRelease) {
    reject();
    // True stops the release here, after the dialog has already been told to close; events that do
    // not match go on to the base class.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void ShowAboutBox(QWidget* Parent) {
  TAForm_About Form(Parent);
  ExecSongDialog(&Form);
}

// ---- Images -------------------------------------------------------------------

std::function<QString(QWidget* Parent)> TAForm_Images::BrowseHandler;

TAForm_Images::TAForm_Images(QWidget* Parent) : QDialog(Parent), FImages(std::make_unique<TAudioImages>()) {
  setObjectName("AForm_Images");
  setWindowTitle(QStringLiteral("Images"));
  auto* Label = new QLabel(QStringLiteral("Backgrounds"), this);
  edtFilename = new QLineEdit(this);
  edtFilename->setObjectName("edtFilename");
  edtFilename->setToolTip(QStringLiteral("Wallpaper Filename"));
  edtFilename->setReadOnly(true);
  btnBrowseSynthBackGround = new QPushButton(QStringLiteral("..."), this);
  btnBrowseSynthBackGround->setObjectName("btnBrowseSynthBackGround");
  cbxTile = new QCheckBox(QStringLiteral("Tile"), this);
  cbxTile->setObjectName("cbxTile");
  cbxTile->setToolTip(QStringLiteral("Tiles the wallpaper"));
  cbxStretch = new QCheckBox(QStringLiteral("Stretch"), this);
  cbxStretch->setObjectName("cbxStretch");
  cbxStretch->setToolTip(QStringLiteral("Stretches the image over the whole form"));
  cbxAllForms = new QCheckBox(QStringLiteral("All Forms"), this);
  cbxAllForms->setObjectName("cbxAllForms");
  cbxAllForms->setToolTip(QStringLiteral("Creates wallpaper for every form"));
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName("btnOk");
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  btnClear = new QPushButton(QStringLiteral("Clear"), this);
  btnClear->setObjectName("btnClear");
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(Label);
  auto* FileRow = new QHBoxLayout;
  FileRow->addWidget(edtFilename, 1);
  FileRow->addWidget(btnBrowseSynthBackGround);
  Body->addLayout(FileRow);
  auto* Checks = new QHBoxLayout;
  Checks->addWidget(cbxTile);
  Checks->addWidget(cbxStretch);
  Checks->addWidget(cbxAllForms);
  Body->addLayout(Checks);
  // The preview is drawn into (80, 80)-(240, 240).
  Body->addSpacing(180);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(btnClear);
  Buttons->addStretch(1);
  Buttons->addWidget(btnOk);
  Buttons->addWidget(btnCancel);
  Body->addLayout(Buttons);
  connect(btnBrowseSynthBackGround, &QPushButton::clicked, this, [this] {
    QString Name = BrowseHandler ? BrowseHandler(this)
                                 : QFileDialog::getOpenFileName(this, QStringLiteral("Background"), QString(),
                                                                QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif)"));
    // An empty name means nothing was chosen, and the current file name and preview stay as they
    // are.
    if (Name.isEmpty()) return;
    // The name is cut before LoadPicture runs, so the preview is loaded from exactly the name that
    // Ok would save. A picture that cannot be loaded leaves the name in place and the preview
    // empty.
    FImages->FileName = QStringToAnsi(Name).substr(0, kShortStringMax);
    LoadPicture();
    UpdateControls();
  });
  // At most one of Tile and Stretch is set.
  connect(cbxTile, &QCheckBox::toggled, this, [this](bool On) {
    // toggled also fires when UpdateControls sets the box from code. Without this test such a
    // change would be taken for a user's choice, written back to FImages and start UpdateControls
    // again in the middle of its own run.
    if (FShowing) return;
    FImages->Tile = On ? 1 : 0;
    // Ticking Tile while Stretch is 1 leaves Tile 1 and Stretch 0, and UpdateControls then clears
    // the other box on screen. Unticking Tile does not turn Stretch on, so both may be 0.
    if (FImages->Tile && FImages->Stretch) FImages->Stretch = 0;
    UpdateControls();
  });
  connect(cbxStretch, &QCheckBox::toggled, this, [this](bool On) {
    if (FShowing) return;
    FImages->Stretch = On ? 1 : 0;
    if (FImages->Tile && FImages->Stretch) FImages->Tile = 0;
    UpdateControls();
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    // Only the name is emptied. FPicture may still hold the last image, but paintEvent draws
    // nothing while the name is empty.
    FImages->FileName.clear();
    UpdateControls();
  });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // The only place where this dialog saves. Cancel closes it without this call, and the edited
    // FImages goes away with the form.
    FImages->SaveSettings();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(320, 340);
}

// FPicture is a plain owning pointer and has to be deleted here. The destructor also has to stay
// in this source file, because the header only declares TAudioImages and unique_ptr needs the full
// type to delete it.
TAForm_Images::~TAForm_Images() { delete FPicture; }

void TAForm_Images::LoadPicture() {
  delete FPicture;
  // Cleared before the load is tried, so an empty name or an unreadable file leaves a null pointer
  // and not one to the deleted image.
  FPicture = nullptr;
  QImage I;
  if (!FImages->FileName.empty() && I.load(AnsiToQString(FImages->FileName))) FPicture = new QImage(I);
}

// Has to run before the form is shown, because the constructor puts no values into the controls.
// The settings are read first, as both the picture and the controls are taken from them.
void TAForm_Images::LoadAndShow() {
  FImages->Reload();
  LoadPicture();
  UpdateControls();
}

void TAForm_Images::UpdateControls() {
  // Holds off the Tile and Stretch handlers while the boxes are set. The closing update() queues a
  // repaint, so the preview follows a new or cleared picture.
  FShowing = true;
  edtFilename->setText(AnsiToQString(FImages->FileName));
  cbxTile->setChecked(FImages->Tile != 0);
  cbxStretch->setChecked(FImages->Stretch != 0);
  cbxAllForms->setChecked(FImages->AllForms != 0);
  FShowing = false;
  update();
}

void TAForm_Images::paintEvent(QPaintEvent* Event) {
  QDialog::paintEvent(Event);
  if (!FPicture || FImages->FileName.empty()) return;
  QPainter G(this);
  // The corner points of a QRect are inclusive, so the target is 161 by 161 pixels. The image is
  // stretched to fill it, whatever its proportions.
  G.drawImage(QRect(QPoint(80, 80), QPoint(240, 240)), *FPicture);
}

bool ExecuteImagesDialog(QWidget* Parent) {
  TAForm_Images Form(Parent);
  Form.LoadAndShow();
  return ExecSongDialog(&Form) == QDialog::Accepted;
}

// ---- Beat Calculator ----------------------------------------------------------

namespace {

// One entry for each song with a calculator. QPointer turns null when its window is destroyed, so
// a leftover entry reads as no window instead of a dangling pointer.
std::map<TSequencer*, QPointer<TAForm_BeatCalculator>>& Calculators() {
  static std::map<TSequencer*, QPointer<TAForm_BeatCalculator>> C;
  return C;
}

TAudioEdit* ValueEdit(QWidget* Parent, const char* Name, TAudioEditKind Kind, double Min, double Max,
                      const char* Hint = nullptr) {
  auto* E = new TAudioEdit(Parent);
  E->setObjectName(Name);
  E->SetAudioEditKind(Kind);
  E->SetMinValue(Min);
  E->SetMaxValue(Max);
  if (Hint) E->setToolTip(QString::fromLatin1(Hint));
  E->Loaded();
  return E;
}

}  // namespace

TAForm_BeatCalculator::TAForm_BeatCalculator(TSequencer* Sequencer, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FSequencer(Sequencer) {
  setObjectName("AForm_BeatCalculator");
  setWindowTitle(QStringLiteral("Beat Calculator"));
  // Closing deletes the window, so a pointer from ShowBeatCalculator or BeatCalculatorOf is good
  // only until then. FSequencer is a plain pointer which the Defaults button uses again, so the
  // sequencer has to outlive the window.
  setAttribute(Qt::WA_DeleteOnClose);
  aeTempo = ValueEdit(this, "aeTempo", aekReal, 1, 1000);
  aeFrequency = ValueEdit(this, "aeFrequency", aekReal, 0.001, 100, "Frequency of a beat .");
  aeTickLength = ValueEdit(this, "aeTickLength", aekReal, 0.0001, 100000, "Length of a tick .");
  aeSixteenth = ValueEdit(this, "aeSixteenth", aekReal, 0, 10000000, "Length of a sixteenth .");
  aeBarLength = ValueEdit(this, "aeBarLength", aekReal, 0.001, 100000000, "Length of a bar .");
  aeTPQN = ValueEdit(this, "aeTPQN", aekInteger, 1, 1920, "Current TPQN for project .");
  aeBeatsPerMeasure = ValueEdit(this, "aeBeatsPerMeasure", aekInteger, 1, 99);
  cmbxBeatValue = new QComboBox(this);
  cmbxBeatValue->setObjectName("cmbxBeatValue");
  for (const char* V : {"1", "2", "4", "8", "16", "32"}) cmbxBeatValue->addItem(QString::fromLatin1(V));
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName("btnOk");
  btnHelp = new QPushButton(QStringLiteral("&Help"), this);
  btnHelp->setObjectName("btnHelp");
  btnDefaults = new QPushButton(QStringLiteral("Defaults"), this);
  btnDefaults->setObjectName("btnDefaults");
  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Tempo(BPM)"), aeTempo);
  Form->addRow(QStringLiteral("Frequency(Hz)"), aeFrequency);
  Form->addRow(QStringLiteral("Tick Length(ms)"), aeTickLength);
  Form->addRow(QStringLiteral("Sixteenth"), aeSixteenth);
  Form->addRow(QStringLiteral("Bar length (ms)"), aeBarLength);
  Form->addRow(QStringLiteral("TPQN"), aeTPQN);
  Form->addRow(QStringLiteral("Beats Per Measure"), aeBeatsPerMeasure);
  Form->addRow(QStringLiteral("Beat Value"), cmbxBeatValue);
  Body->addLayout(Form);
  auto* Row = new QHBoxLayout;
  Row->addWidget(btnDefaults);
  Row->addStretch(1);
  Row->addWidget(btnOk);
  Row->addWidget(btnHelp);
  Body->addLayout(Row);
  connect(aeTempo, &TAudioEdit::OnChange, this, [this] { TempoChanged(); });
  connect(aeFrequency, &TAudioEdit::OnChange, this, [this] { FrequencyChanged(); });
  connect(aeTickLength, &TAudioEdit::OnChange, this, [this] { TickLengthChanged(); });
  connect(aeBarLength, &TAudioEdit::OnChange, this, [this] { BarLengthChanged(); });
  connect(aeBeatsPerMeasure, &TAudioEdit::OnChange, this, [this] { TempoChanged(); });
  // activated fires only for a choice by the user, so the setCurrentIndex in Recalculate does not
  // set off a calculation before the other fields are filled.
  connect(cmbxBeatValue, &QComboBox::activated, this, [this] { TempoChanged(); });
  connect(btnDefaults, &QPushButton::clicked, this, [this] { Recalculate(); });
  connect(btnOk, &QPushButton::clicked, this, &QWidget::close);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (SongDialogHelpHandler) SongDialogHelpHandler(0);
  });
  resize(360, sizeHint().height());
  // Comes last because it writes the edits and the combo box and reads them back, so they must all
  // exist by now.
  Recalculate();
}

TAForm_BeatCalculator::~TAForm_BeatCalculator() {
  auto It = Calculators().find(FSequencer);
  // Removes the entry only if it is this window's or already null. A calculator made directly,
  // without ShowBeatCalculator, thus leaves the registered window of the same song alone.
  if (It != Calculators().end() && (It->second == this || !It->second)) Calculators().erase(It);
}

Integer TAForm_BeatCalculator::SixteenthsPerBar() const {
  const double BeatValue = cmbxBeatValue->currentText().toDouble();
  if (BeatValue <= 0) return 0;
  // A beat of value V lasts 16 / V sixteenths: 4 beats of value 4 give 4 * 4 = 16, and 3 beats of
  // value 8 give 3 * 2 = 6.
  return RoundDoubleToInt(aeBeatsPerMeasure->Value() * (16.0 / BeatValue));
}

void TAForm_BeatCalculator::Recalculate() {
  // Index 2 is the entry "4". Beat value, beats and TPQN are set before TempoChanged runs, because
  // the tick, sixteenth and bar lengths are derived from them. Without a sequencer TPQN falls back
  // to 120.
  cmbxBeatValue->setCurrentIndex(2);
  aeBeatsPerMeasure->SetValue(4);
  aeTPQN->SetValue(FSequencer ? FSequencer->TPQN() : 120);
  aeTempo->SetValue(120);
  TempoChanged();
}

void TAForm_BeatCalculator::TempoChanged() {
  const double Tempo = aeTempo->Value();
  const Integer TPQN = std::max(1, aeTPQN->IntValue());
  if (Tempo <= 0) return;
  // The chain runs from beat to tick to sixteenth to bar, each step using the one before. Tempo
  // 120 at TPQN 120 in 4/4 gives 2 Hz, 60000 / 120 / 120 = 4.1667 ms for a tick, 30 ticks or 125
  // ms for a sixteenth, and 16 * 125 = 2000 ms for a bar.
  aeFrequency->SetValue(Tempo / 60.0);
  aeTickLength->SetValue(60000.0 / Tempo / TPQN);
  aeSixteenth->SetValue(aeTickLength->Value() * (TPQN / 4));
  aeBarLength->SetValue(SixteenthsPerBar() * aeSixteenth->Value());
}

void TAForm_BeatCalculator::FrequencyChanged() {
  // A frequency in beats per second becomes a tempo, 1.5 Hz giving 90, and TempoChanged fills in
  // the rest.
  aeTempo->SetValue(aeFrequency->Value() * 60.0);
  TempoChanged();
}

void TAForm_BeatCalculator::TickLengthChanged() {
  const Integer TPQN = std::max(1, aeTPQN->IntValue());
  if (aeTickLength->Value() <= 0) return;
  // The inverse of the tick formula in TempoChanged: 5 ms at TPQN 120 is a beat of 600 ms, so the
  // tempo becomes 100. The test above keeps a tick length of zero out of the division.
  aeTempo->SetValue(60000.0 / (aeTickLength->Value() * TPQN));
  TempoChanged();
}

void TAForm_BeatCalculator::BarLengthChanged() {
  const Integer TPQN = std::max(1, aeTPQN->IntValue());
  const Integer Sixteenths = SixteenthsPerBar();
  // Both the sixteenths in a bar and the ticks in a sixteenth are divisors below. TPQN / 4 is an
  // integer division and is 0 for a TPQN of 1 to 3, in which case the fields are left alone.
  if (Sixteenths <= 0 || TPQN / 4 <= 0 || aeBarLength->Value() <= 0) return;
  // Walks the chain of TempoChanged backwards. A bar of 2000 ms with 16 sixteenths gives 125 ms,
  // at TPQN 120 a tick of 125 / 30 = 4.1667 ms, and so tempo 120 and 2 Hz. It does not end in
  // TempoChanged, so the bar length just entered is not rewritten.
  aeSixteenth->SetValue(aeBarLength->Value() / Sixteenths);
  aeTickLength->SetValue(aeSixteenth->Value() / (TPQN / 4));
  aeTempo->SetValue(60000.0 / (aeTickLength->Value() * TPQN));
  aeFrequency->SetValue(aeTempo->Value() / 60.0);
}

TAForm_BeatCalculator* BeatCalculatorOf(TSequencer* Sequencer) {
  // Uses find and not the index operator, so asking about a song without a calculator adds no
  // empty entry.
  auto It = Calculators().find(Sequencer);
  return It == Calculators().end() ? nullptr : It->second.data();
}

TAForm_BeatCalculator* ShowBeatCalculator(TSequencer* Sequencer, QWidget* Owner) {
  // Without a sequencer there is no key to file the window under, so none is made. Owner counts
  // only when the window is created; a later call raises the existing one under its first parent.
  if (!Sequencer) return nullptr;
  TAForm_BeatCalculator* C = BeatCalculatorOf(Sequencer);
  if (!C) {
    C = new TAForm_BeatCalculator(Sequencer, Owner);
    Calculators()[Sequencer] = C;
  }
  C->show();
  C->raise();
  return C;
}
