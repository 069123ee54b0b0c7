/*
 * Shows one rack card's parameters as rows of sliders under a tool row, and keeps sliders and card
 * in step. SetCard rebuilds the rows from FCard. A moved slider reaches BarChanged, which stores
 * the value in the card and posts it an event, or sets a link's gain. Changes made elsewhere are
 * only noted by MarkParameterChanged and MarkLinksChanged; PeriodicUpdate later moves the bars
 * with FUpdating set, so BarChanged ignores them. Presets, defaults and random values set the bars
 * without that flag and so take the same path into the card as a drag.
 */
#include "rack/ui/cardwindow.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/labels.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackdialogs.h"
#include "rack/ui/tonecellpanel.h"
#include "rack/ui/writetotrack.h"
#include "rack/vst/vstplugin.h"
#include "rack/vst/vstprogramsfile.h"

namespace {

constexpr int kNameWidth = 125;
constexpr int kMinTrackHeight = 13;

// Rows are as tall as the font's letters, never below the classic 13 px.
int TrackHeight(const QFont& F) { return std::max(kMinTrackHeight, QFontMetrics(F).height()); }
// Distance from one row's top to the next. With a font 13 px high or less the rows are 13 px tall
// and 16 px apart.
int RowStep(const QFont& F) { return TrackHeight(F) + 3; }

// The least width that shows all of a text in a line edit or an editable
// combo box, frame, margins and arrow included.
int WidthForText(const QWidget* W, const QString& Text) {
  const QFontMetrics FM(W->font());
  const QSize Content(FM.horizontalAdvance(Text) + 2 * 2 + 1, FM.height());
  if (auto* C = qobject_cast<const QComboBox*>(W)) {
    QStyleOptionComboBox O;
    O.initFrom(C);
    O.editable = C->isEditable();
    return C->style()->sizeFromContents(QStyle::CT_ComboBox, &O, Content, C).width();
  }
  QStyleOptionFrame O;
  O.initFrom(W);
  // The style widens a line edit by the option's lineWidth, which starts at 0, so the frame would
  // be left out of the result without this.
  O.lineWidth = W->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &O, W);
  return W->style()->sizeFromContents(QStyle::CT_LineEdit, &O, Content, W).width();
}

std::string Trim(const std::string& S) {
  const size_t B = S.find_first_not_of(" \t\r\n");
  // A text of blanks only has no first character to keep; going on with npos would make substr
  // throw.
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t\r\n") - B + 1);
}

std::string Upper(std::string S) {
  // Only the ASCII letters change. Accented letters keep their bytes, so SameText treats names
  // that differ in the case of such a letter as different.
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

bool SameText(const std::string& A, const std::string& B) { return Upper(A) == Upper(B); }

std::string LowerExt(const std::string& FileName) {
  // The dot is put back so that callers compare with ".pch" or ".fxb". "Bank.FXB" gives ".fxb",
  // and a name without a suffix gives an empty string.
  std::string E = QFileInfo(QString::fromStdString(FileName)).suffix().toLower().toStdString();
  return E.empty() ? E : "." + E;
}

}  // namespace

TAForm_ToneCell::TAForm_ToneCell(QWidget* Owner) : TRackFormOf<TSequencerForm>(Owner) {
  setObjectName("TAForm_ToneCell");
  setWindowTitle(QStringLiteral("Synth Card Parameters"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::Tool);
  auto* Central = new QWidget(this);
  setCentralWidget(Central);
  auto* L = new QVBoxLayout(Central);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);

  pnlTools = new QWidget(Central);
  pnlTools->setObjectName("pnlTools");
  auto* T = new QHBoxLayout(pnlTools);
  T->setContentsMargins(1, 1, 1, 1);
  T->setSpacing(1);
  // Each call adds its button at the end of the tool row, so the order of the calls below is the
  // order on the screen.
  auto MakeButton = [&](const char* Name, const char* Caption, const char* Hint) {
    auto* B = new QToolButton(pnlTools);
    B->setObjectName(Name);
    B->setText(QString::fromLatin1(Caption));
    B->setToolTip(QString::fromLatin1(Hint));
    B->setAutoRaise(false);
    T->addWidget(B);
    return B;
  };
  btnSaveCriteria = MakeButton("btnSaveCriteria", "Save", "Save the controller values to the preset file for this Tonecell");
  btnDeleteCriteria = MakeButton("btnDeleteCriteria", "Del", "Delete the selected preset from the Tonecell's preset file");
  btnImport = MakeButton("btnImport", "Imp", "Import presets for this Tonecell");
  btnImport->setProperty("tag", 10);
  btnExport = MakeButton("btnExport", "Exp", "Export these presets ...");
  btnExport->setProperty("tag", 11);
  btnCtrlRecord = MakeButton("btnCtrlRecord", "Rec",
                             "Record paramater changes to a track . A track must be connected to the card .");
  btnChangeBank = MakeButton("btnChangeBank", "Port", "Select your own port number for the Tonecell ...");
  btnWriteTrack = MakeButton("btnWriteTrack", "Write", "");
  cmbxPresets = new QComboBox(pnlTools);
  cmbxPresets->setObjectName("cmbxPresets");
  cmbxPresets->setEditable(true);
  // Pressing Enter in the box must not add an item: the list mirrors FPresets, and FillPresetBox
  // is what fills it.
  cmbxPresets->setInsertPolicy(QComboBox::NoInsert);
  cmbxPresets->setToolTip(QStringLiteral("Select a preset"));
  cmbxPresets->setMinimumWidth(90);
  T->addWidget(cmbxPresets, 1);
  edtToneCellLabel = new QLineEdit(pnlTools);
  edtToneCellLabel->setObjectName("edtToneCellLabel");
  edtToneCellLabel->setMaxLength(255);
  edtToneCellLabel->setToolTip(QStringLiteral("This is the caption of the tonecell ."));
  edtToneCellLabel->setMinimumWidth(60);
  T->addWidget(edtToneCellLabel, 1);
  btnSetDefault = MakeButton("btnSetDefault", "Default", "Reset to default values");
  btnRandom = MakeButton("btnRandom", "Random", "Create random values for preset randomizable parameters .");
  btnRandom->setProperty("tag", 0);
  Button1 = MakeButton("Button1", "All", "Randomize all controllers");
  Button1->setProperty("tag", 12);
  L->addWidget(pnlTools);

  sbControllers = new QScrollArea(Central);
  sbControllers->setObjectName("sbControllers");
  sbControllers->setToolTip(QStringLiteral("Controllers"));
  // The scroll area leaves the size of FRowsHost alone, so BuildRows and LayoutRows have to resize
  // it themselves whenever the rows change.
  sbControllers->setWidgetResizable(false);
  FRowsHost = new QWidget;
  FRowsHost->setObjectName("sbControllersContent");
  sbControllers->setWidget(FRowsHost);
  L->addWidget(sbControllers, 1);

  connect(btnSaveCriteria, &QToolButton::clicked, this, [this] { btnSaveCriteriaClick(); });
  connect(btnDeleteCriteria, &QToolButton::clicked, this, [this] { btnDeleteCriteriaClick(); });
  connect(btnImport, &QToolButton::clicked, this, [this] { btnImportClick(); });
  connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
  connect(btnCtrlRecord, &QToolButton::clicked, this, [this] { btnCtrlRecordClick(); });
  connect(btnChangeBank, &QToolButton::clicked, this, [this] { btnChangeBankClick(); });
  connect(btnWriteTrack, &QToolButton::clicked, this, [this] { btnWriteTrackClick(); });
  connect(btnSetDefault, &QToolButton::clicked, this, [this] { btnSetDefaultClick(); });
  connect(btnRandom, &QToolButton::clicked, this, [this] { RandomClick(0); });
  connect(Button1, &QToolButton::clicked, this, [this] { RandomClick(12); });
  connect(cmbxPresets, &QComboBox::currentTextChanged, this, [this] { cmbxPresetsChange(); });
  // Picking the entry that is already current changes no text, so currentTextChanged stays silent;
  // activated still fires and applies the preset again, which brings back sliders moved since.
  connect(cmbxPresets, &QComboBox::activated, this, [this] { cmbxPresetsChange(); });
  // textEdited fires for typing only. The setText in SetCard therefore neither writes the label
  // back to the card nor marks the song as modified.
  connect(edtToneCellLabel, &QLineEdit::textEdited, this, [this] { edtToneCellLabelChange(); });
  connect(sbControllers->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int V) {
    // The scroll position is kept in the panel, so it survives showing another card here; SetCard
    // puts it back.
    if (FCurrentPanel) FCurrentPanel->SetRememberedScroll(V);
    SyncBars();
  });

  FLeftMargin = 2;
  FWindowWidth = 420;
  FNeededHeight = 1;
  FKeyboard = std::make_unique<TauMidiKeyboard>();
  FKeyboard->OnNoteOn = [this](Integer K, Integer V) { KeyboardNoteOn(K, V); };
  FKeyboard->OnNoteOff = [this](Integer K, Integer) { KeyboardNoteOff(K); };
  FPresets = std::make_unique<TToneCellFile>();
  resize(FWindowWidth, 215);
}

TAForm_ToneCell::~TAForm_ToneCell() { Unbind(); }

// Drops the presets, the keyboard and the card while the window object lives on, which is why the
// handlers test FPresets, FKeyboard and FCard before using them.
void TAForm_ToneCell::FreeResources() {
  FPresets.reset();
  FKeyboard.reset();
  ClearRows();
  ClearChangeMarks();
  FCard = nullptr;
}

Integer TAForm_ToneCell::ParamCount() const {
  return FCard ? static_cast<Integer>(FCard->FControllers.size()) : 0;
}

// ---- Rows ------------------------------------------------------------------------

void TAForm_ToneCell::ClearRows() {
  sbControllers->hide();
  for (TCardWindowRow& R : FRows) {
    delete R.NameLabel;
    delete R.Bar;
    delete R.ValueLabel;
  }
  FRows.clear();
  // These lists hold plain pointers to the bars deleted above, so they have to be emptied together
  // with FRows.
  FParamBars.clear();
  FLinkBars.clear();
  sbControllers->show();
}

void TAForm_ToneCell::AddRow(Integer Kind, Integer Tag, Integer Port, const QString& Name, const QString& Hint,
                             Integer Min, Integer Max, Integer Position, bool& Alternate) {
  // The row's place follows from the number of rows already there: with a step of 16 the first
  // starts at 1, the second at 17, the third at 33. The row must therefore be pushed to FRows
  // before the next call.
  const int Top = 1 + static_cast<int>(FRows.size()) * RowStep(font());
  const int Height = TrackHeight(font());
  TCardWindowRow R;
  R.Kind = Kind;
  R.Tag = Tag;
  R.Port = Port;
  QFont F = font();
  // Alternate belongs to the caller and flips with each row. BuildRows starts it at true, so the
  // first, third and fifth rows are bold when the option is on.
  F.setBold(Alternate && VornaApp && VornaApp->xAlternateParamFonts);
  Alternate = !Alternate;
  R.NameLabel = new TauLabel(Name, FRowsHost);
  R.NameLabel->setObjectName(QStringLiteral("lblName%1_%2").arg(Kind).arg(Tag));
  R.NameLabel->setFont(F);
  R.NameLabel->setGeometry(FLeftMargin, Top, kNameWidth, Height);
  R.Bar = new TauTrackBar(FRowsHost);
  R.Bar->setObjectName(QStringLiteral("tbRow%1_%2_%3").arg(Kind).arg(Port).arg(Tag));
  R.Bar->setProperty("tag", Tag);
  R.Bar->setProperty("rowKind", Kind);
  R.Bar->setProperty("inputPort", Port);
  R.Bar->setToolTip(Hint);
  // A range stored upside down still spans the values between its ends.
  R.Bar->setRange(std::min(Min, Max), std::max(Min, Max));
  R.Bar->setSingleStep(1);
  R.Bar->setPageStep(1);
  R.Bar->setTickInterval(64);
  R.Bar->setTickPosition(QSlider::NoTicks);
  // The range must be set before the value, since a slider clamps to its range: under Qt's default
  // of 0 to 99 a link at 128 would end at 99. The signal is connected only further down, so this
  // first value does not reach BarChanged.
  R.Bar->setValue(Position);
  R.Bar->setGeometry(FLeftMargin + kNameWidth, Top, FTrackWidth, Height);
  R.ValueLabel = new TauLabel(FRowsHost);
  R.ValueLabel->setObjectName(QStringLiteral("lblValue%1_%2").arg(Kind).arg(Tag));
  R.ValueLabel->setGeometry(FLeftMargin + kNameWidth + FTrackWidth + 2, Top, 120, Height);
  TauTrackBar* Bar = R.Bar;
  // The handler keeps the bar and not the row, because FRows may move its elements as it grows;
  // BarChanged finds the row again through RowOf.
  connect(Bar, &QSlider::valueChanged, this, [this, Bar](int V) { BarChanged(Bar, V); });
  for (QWidget* W : {static_cast<QWidget*>(R.NameLabel), static_cast<QWidget*>(R.Bar),
                     static_cast<QWidget*>(R.ValueLabel)})
    W->show();
  FRows.push_back(R);
  FNeededHeight = Top + RowStep(font());
}

void TAForm_ToneCell::BuildRows() {
  // Held until the rows are complete. LoadPresets below can widen the window, and the resize would
  // otherwise lay out half-built rows; BarChanged also does nothing meanwhile.
  FBuilding = true;
  LoadPresets();
  sbControllers->hide();
  FLeftMargin = 1;
  if (FFirstSizing) resize(333, 215);
  // This empties the list but deletes no widgets. ClearRows has to run first, as in SetCard, or
  // the old labels and bars would stay on FRowsHost.
  FRows.clear();
  FNeededHeight = 1;
  bool Alternate = true;
  if (FCard) {
    for (Integer p = 0; p < static_cast<Integer>(FCard->FInputs.size()); ++p) {
      const TInputOutputs& Port = FCard->FInputs[static_cast<size_t>(p)];
      for (Integer l = 0; l < static_cast<Integer>(Port.Links.size()); ++l) {
        TToneCellLink* Link = Port.Links[static_cast<size_t>(l)];
        TToneCell* Peer = CardOf(Link->Peer);
        const std::string PeerLabel = Peer ? Peer->FLabel : std::string();
        // A link row is known by its port p together with its place l in that port's links, as l
        // alone repeats from port to port. The bar holds the gain times 128, so 0 to 256 covers
        // gains from 0 to 2, and a gain of 1.5 stands at 192.
        AddRow(kRowKindLink, l, p, AnsiToQString(PeerLabel + " - Inp. Vol"),
               AnsiToQString("Input Level for " + PeerLabel), 0, 256, RoundToInt(Link->Gain * 128.0f), Alternate);
        FRows.back().ValueLabel->setText(QStringLiteral("%1 %").arg(RoundToInt(Link->Gain * 100.0f / 2.0f)));
      }
    }
    // Parameters are added in index order and without gaps, so that after IndexRows the entry k of
    // FParamBars is the bar of parameter k. PeriodicUpdate relies on this.
    for (Integer i = 0; i < ParamCount(); ++i) {
      const TToneCellController& C = FCard->FControllers[static_cast<size_t>(i)];
      AddRow(kRowKindParameter, i, 0, AnsiToQString(C.Name.Str()), AnsiToQString(C.Description.Str()), C.Min,
             C.Max, C.Value, Alternate);
      FRows.back().ValueLabel->setText(RowValueText(FRows.back()));
    }
  }
  FRowsHost->resize(std::max(FWindowWidth, FLeftMargin + FNameWidth + kNameWidth + FTrackWidth + 4), FNeededHeight + 2);
  IndexRows();
  // The first card shown sizes the window to its rows (a window made
  // before any card is bound has no rows to size by), within the screen.
  if (FFirstSizing && FCard) {
    // Room for the rows, two spare row steps, one more row height and the tool row. Ten rows at a
    // step of 16 need 161 px, so the window asks for 161 + 32 + 13 plus the tools, and a screen
    // with 1080 px available caps it at 810.
    int Height = FNeededHeight + 2 * RowStep(font()) + TrackHeight(font()) + pnlTools->sizeHint().height();
    if (QScreen* S = screen()) Height = std::min(Height, S->availableGeometry().height() * 3 / 4);
    resize(FWindowWidth, Height);
    FFirstSizing = false;
  }
  sbControllers->show();
  FBuilding = false;
  // Has to come after FBuilding is cleared, since LayoutRows returns at once while it is set.
  LayoutRows();
}

void TAForm_ToneCell::IndexRows() {
  FParamBars.clear();
  FLinkBars.clear();
  for (TCardWindowRow& R : FRows) (R.Kind == kRowKindParameter ? FParamBars : FLinkBars).push_back(R.Bar);
}

// Spreads the columns over the current window width. Only the horizontal places change; every row
// keeps the top that AddRow gave it.
void TAForm_ToneCell::LayoutRows() {
  if (FBuilding) return;
  FTrackWidth = std::max(40, FWindowWidth - 250 + 5);
  FWindowWidth = width();
  // The name column takes the widest name the font draws, the classic
  // width at least; the value column keeps its width.
  FNameWidth = kNameWidth;
  // Each label is measured in its own font, because the bold rows draw wider than the plain ones.
  for (const TCardWindowRow& R : FRows)
    FNameWidth = std::max<Integer>(FNameWidth, QFontMetrics(R.NameLabel->font()).horizontalAdvance(R.NameLabel->text()) + 4);
  // The slider takes what the name column and a fixed share leave over, but at least 40 px. A
  // window of 420 with a name column of 125 gives 420 - 125 - 125 + 5 = 175.
  FTrackWidth = std::max<Integer>(40, FWindowWidth - FNameWidth - kNameWidth + 5);
  const int Height = TrackHeight(font());
  for (TCardWindowRow& R : FRows) {
    const int Top = R.Bar->y();
    R.NameLabel->setGeometry(FLeftMargin, Top, FNameWidth, Height);
    R.Bar->setGeometry(FLeftMargin + FNameWidth, Top, FTrackWidth, Height);
    R.ValueLabel->setGeometry(FLeftMargin + FNameWidth + FTrackWidth + 2, Top, 120, Height);
  }
  FRowsHost->resize(std::max<Integer>(width() - 20, FLeftMargin + FNameWidth + FTrackWidth + 122), FNeededHeight + 2);
}

void TAForm_ToneCell::resizeEvent(QResizeEvent* e) {
  TSequencerForm::resizeEvent(e);
  // Until a card has sized the window for the first time, resizes come from the window's own
  // setup, and BuildRows lays out the rows itself at its end.
  if (!FFirstSizing) LayoutRows();
}

// Gives the text beside a slider. A parameter's text comes from the card, so the card decides how
// its number reads. Rows hold indexes and not pointers, so a row whose parameter, port or link is
// gone gets an empty text.
QString TAForm_ToneCell::RowValueText(const TCardWindowRow& R) const {
  if (!FCard) return QString();
  if (R.Kind == kRowKindParameter) {
    if (R.Tag < 0 || R.Tag >= ParamCount()) return QString();
    TCardText T;
    FCard->GetParameterText(2, R.Tag, FCard->FControllers[static_cast<size_t>(R.Tag)].Value, T);
    return AnsiToQString(T.Str());
  }
  if (R.Port < 0 || R.Port >= static_cast<Integer>(FCard->FInputs.size())) return QString();
  const auto& Links = FCard->FInputs[static_cast<size_t>(R.Port)].Links;
  if (R.Tag < 0 || R.Tag >= static_cast<Integer>(Links.size())) return QString();
  return QStringLiteral("%1 %").arg(RoundToInt(Links[static_cast<size_t>(R.Tag)]->Gain * 100.0f)).left(20);
}

void TAForm_ToneCell::RefreshValueTexts() {
  for (TCardWindowRow& R : FRows) R.ValueLabel->setText(RowValueText(R));
}

TCardWindowRow* TAForm_ToneCell::RowOf(TauTrackBar* Bar) {
  for (TCardWindowRow& R : FRows)
    if (R.Bar == Bar) return &R;
  return nullptr;
}

// The slider still emits valueChanged here; FUpdating makes BarChanged drop it, so a value that
// came from the card is not sent back as a new change.
void TAForm_ToneCell::SetBarQuietly(TauTrackBar* Bar, Integer Position) {
  FUpdating = true;
  Bar->setValue(Position);
  FUpdating = false;
}

// Brings every bar to the card's present value, the card being the one that counts. A bar that
// already agrees is left alone, and its text with it.
void TAForm_ToneCell::SyncBars() {
  // While BarChanged is at work the moved bar may be ahead of the card, and syncing then would
  // pull it back to the old value.
  if (FHandling || !FCard) return;
  for (TCardWindowRow& R : FRows) {
    Integer Want;
    if (R.Kind == kRowKindParameter) {
      if (R.Tag >= ParamCount()) continue;
      Want = FCard->FControllers[static_cast<size_t>(R.Tag)].Value;
    } else {
      // The card may have lost ports or links since the rows were built, so both indexes are
      // checked before the link is read.
      if (R.Port >= static_cast<Integer>(FCard->FInputs.size())) continue;
      const auto& Links = FCard->FInputs[static_cast<size_t>(R.Port)].Links;
      if (R.Tag >= static_cast<Integer>(Links.size())) continue;
      Want = RoundToInt(Links[static_cast<size_t>(R.Tag)]->Gain * 128.0f);
    }
    if (R.Bar->value() != Want) {
      SetBarQuietly(R.Bar, Want);
      R.ValueLabel->setText(RowValueText(R));
    }
  }
}

// Every move that is not made through SetBarQuietly ends here, whether from the mouse, a preset,
// the defaults or the random buttons. Parameter rows write the controller's value and post an
// event; link rows write the gain at both ends of the link.
void TAForm_ToneCell::BarChanged(TauTrackBar* Bar, int Position) {
  if (FUpdating || FBuilding || !FCard) return;
  TCardWindowRow* R = RowOf(Bar);
  if (!R) return;
  if (Position == FLastPosition && R->Tag == FLastTag) return;
  FLastPosition = Position;
  FLastTag = R->Tag;
  // Keeps SyncBars out until the card holds the new value, also when something called below
  // scrolls or refreshes the window.
  FHandling = true;
  Bar->setToolTip(QString::number(Position));
  if (Bar->isVisible()) QToolTip::showText(QCursor::pos(), Bar->toolTip(), Bar);
  TSynth* Synth = Rack();
  if (R->Kind == kRowKindParameter) {
    const Integer Index = R->Tag;
    if (Index == 3 && Synth) {
      // Solo goes through the rack, which un-solos every other instrument.
      Synth->ToggleSolo(FCard->FCardID);
      // The rack can only be asked to toggle, so the outcome is compared with the bar and toggled
      // once more if it differs. If the card still does not hold the wanted value, the bar itself
      // goes back to 0 without a new round through BarChanged.
      if (FCard->FControllers[3].Value != Position) Synth->ToggleSolo(FCard->FCardID);
      if (FCard->FControllers[3].Value != Position) SetBarQuietly(Bar, 0);
      SongSetModified(Sequencer());
    } else if (Index < ParamCount()) {
      SongSetModified(Sequencer());
      TAppLockGuard G;
      // No render may run between the value and its event.
      FCard->FControllers[static_cast<size_t>(Index)].Value = Position;
      FCard->PostEvent({kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
    }
    R->ValueLabel->setText(RowValueText(*R));
    // The controller is handed over after its new value was stored above, so the recorded move
    // carries that value. If the song no longer plays, the move ends the recording instead of
    // being recorded.
    if (FRecording && Index < ParamCount()) {
      if (!SongPlaying(Sequencer()))
        StopRecording();
      else
        RecordParameterMove(Sequencer(), FRecordTrack, FCard->FControllers[static_cast<size_t>(Index)]);
    }
  } else if (R->Port < static_cast<Integer>(FCard->FInputs.size())) {
    const auto& Links = FCard->FInputs[static_cast<size_t>(R->Port)].Links;
    if (R->Tag < static_cast<Integer>(Links.size())) {
      TToneCellLink* Link = Links[static_cast<size_t>(R->Tag)];
      // The reverse of the scaling in BuildRows: position 128 is a gain of 1, position 64 a gain
      // of 0.5.
      const Single Gain = static_cast<Single>(Position) / 128.0f;
      // The lock is held over both ends of the link, so code that takes the same lock never finds
      // the two gains different.
      TAppLockGuard G;
      Link->Gain = Gain;
      // Both sides of a link carry its gain.
      if (TToneCell* Peer = CardOf(Link->Peer))
        for (TInputOutputs& Out : Peer->FOutputs)
          for (TToneCellLink* Back : Out.Links)
            if (CardOf(Back->Peer) == FCard) Back->Gain = Gain;
    }
    // SyncBars returns at once while FHandling is set, so the flag is lifted for this one call and
    // then set again for the rest of the handler.
    FHandling = false;
    SyncBars();
    FHandling = true;
    R->ValueLabel->setText(RowValueText(*R));
  }
  FHandling = false;
  if (FCurrentPanel) FCurrentPanel->Refresh();
}

// ---- Card ------------------------------------------------------------------------

void TAForm_ToneCell::ClearChangeMarks() {
  FMarkedList.clear();
  FListConsumed = false;
  FMarks.fill(0);
}

void TAForm_ToneCell::SetCaption() {
  setWindowTitle(FCard ? AnsiToQString(FCard->FName) : QStringLiteral("Synth Card Parameters"));
}

// Shows the card now in FCard, or an empty window when there is none. FReady stays false
// throughout, so PeriodicUpdate cannot touch rows that are being replaced.
void TAForm_ToneCell::SetCard() {
  FReady = false;
  ClearChangeMarks();
  // No row has the tag -1, so the first move on the new card can never be taken for a repeat of
  // the last move on the old one.
  FLastPosition = FLastTag = -1;
  ClearRows();
  BuildRows();
  SyncBars();
  SetCaption();
  if (FCard) {
    edtToneCellLabel->setText(AnsiToQString(FCard->FLabel));
    setWindowTitle(AnsiToQString(FCard->FName + " : " + FCard->FLabel));
  }
  FitToolTexts();
  if (FCurrentPanel) sbControllers->verticalScrollBar()->setValue(FCurrentPanel->RememberedScroll());
  // The track chosen for recording was picked for the card shown before, so a recording does not
  // carry over to the next card.
  StopRecording();
  FReady = true;
}

// Notes the parameter and leaves the sliders to PeriodicUpdate. FMarks keeps an index from being
// listed twice: ten changes of parameter 5 between two updates make one entry, and the update
// reads only the latest value.
void TAForm_ToneCell::MarkParameterChanged(Integer Index) {
  if (Index < 0 || Index >= kChangeMarks || FMarks[static_cast<size_t>(Index)]) return;
  FMarks[static_cast<size_t>(Index)] = 1;
  if (Index >= ParamCount()) return;
  // A list that was worked off is emptied here, on the first new mark, and not by PeriodicUpdate,
  // which only flags it as consumed.
  if (FListConsumed) {
    FMarkedList.clear();
    FListConsumed = false;
  }
  FMarkedList.push_back(Index);
}

void TAForm_ToneCell::MarkLinksChanged() { FLinksChanged = true; }

void TAForm_ToneCell::PeriodicUpdate() {
  // Marks made while the window is hidden or being rebuilt are not lost; they stay noted until the
  // first update that gets past this test.
  if (!FReady || !isVisible() || !FCard) return;
  if (!FMarkedList.empty() && !FListConsumed) {
    for (Integer Index : FMarkedList) {
      if (Index >= static_cast<Integer>(FParamBars.size()) || Index >= ParamCount()) continue;
      const Integer V = FCard->FControllers[static_cast<size_t>(Index)].Value;
      if (FParamBars[static_cast<size_t>(Index)]->value() != V) {
        SetBarQuietly(FParamBars[static_cast<size_t>(Index)], V);
        if (TCardWindowRow* R = RowOf(FParamBars[static_cast<size_t>(Index)]))
          R->ValueLabel->setText(RowValueText(*R));
      }
    }
    FListConsumed = true;
    // Without clearing the marks a parameter that was shown once would never be listed again.
    FMarks.fill(0);
  }
  // The flag does not say which link changed, so all link rows are compared with their gains.
  if (FLinksChanged) {
    for (TCardWindowRow& R : FRows) {
      if (R.Kind != kRowKindLink || R.Port >= static_cast<Integer>(FCard->FInputs.size())) continue;
      const auto& Links = FCard->FInputs[static_cast<size_t>(R.Port)].Links;
      if (R.Tag >= static_cast<Integer>(Links.size())) continue;
      const Integer Want = RoundToInt(Links[static_cast<size_t>(R.Tag)]->Gain * 128.0f);
      if (R.Bar->value() != Want) {
        SetBarQuietly(R.Bar, Want);
        R.ValueLabel->setText(RowValueText(R));
      }
    }
    FLinksChanged = false;
  }
}

void TAForm_ToneCell::KeyboardNoteOn(Integer Key, Integer Velocity) {
  if (!FCard) return;
  TAppLockGuard G;
  FCard->PostEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(Key), Velocity, 1));
}

void TAForm_ToneCell::KeyboardNoteOff(Integer Key) {
  if (!FCard) return;
  TAppLockGuard G;
  FCard->PostEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(Key), 0, 1));
}

void TAForm_ToneCell::keyPressEvent(QKeyEvent* e) {
  QWidget* F = focusWidget();
  // While the preset box or the label edit has the focus, keys are text for them. Everywhere else
  // in the window they go to the note keyboard and are taken as handled.
  if (FKeyboard && !qobject_cast<QComboBox*>(F) && !qobject_cast<QLineEdit*>(F)) {
    FKeyboard->HandleKeyPress(e);
    e->accept();
    return;
  }
  TSequencerForm::keyPressEvent(e);
}

void TAForm_ToneCell::keyReleaseEvent(QKeyEvent* e) {
  QWidget* F = focusWidget();
  if (FKeyboard && !qobject_cast<QComboBox*>(F) && !qobject_cast<QLineEdit*>(F)) {
    FKeyboard->HandleKeyRelease(e);
    e->accept();
    return;
  }
  TSequencerForm::keyReleaseEvent(e);
}

void TAForm_ToneCell::closeEvent(QCloseEvent* e) {
  FRecording = false;
  // Closing only hides the window. The object, its rows and its presets stay for the next showing,
  // and PeriodicUpdate rests while it is hidden.
  e->ignore();
  hide();
}

void TAForm_ToneCell::TransportChanged() {
  TSequencerForm::TransportChanged();
  // Recording parameter moves needs a song that both plays and records; when either ends, the
  // recording and its track pointer are dropped.
  if (FRecording && !SongPlayingAndRecording(Sequencer())) StopRecording();
}

// ---- Presets ---------------------------------------------------------------------

void TAForm_ToneCell::LoadPresets() {
  if (!FPresets) return;
  // FPresets still carries the former card's file name here although FCard may already be the new
  // card. Saving must come before Clear and SetFileName, or the changes would be lost or written
  // to the wrong file.
  if (FPresets->Modified() && !FPresets->FileName().empty()) FPresets->Save();
  FPresets->Clear();
  // A card without a preset file name keeps its presets for this showing
  // only: the bare folder name is no file to read or write.
  if (FCard && !FCard->FPresetFile.empty()) {
    FPresets->SetFileName(CardPresetFileName(*FCard));
    FPresets->SetValuesPerPreset(ParamCount());
    FPresets->SetCardName(FCard->FName);
    FPresets->Load();
  } else {
    FPresets->SetFileName(std::string());
  }
  // What was just loaded counts as unchanged. The import below sets the flag again, which is what
  // gets a plug-in's programs written by the next save.
  FPresets->SetModified(false);
  // A plug-in card shown for the first time starts with its plug-in's own
  // programs as presets; they are written when the window saves next.
  if (FCard && FCard->FIsVSTHost && FCard->FPlugin && !FPresets->FileName().empty() &&
      !FileExists(FPresets->FileName())) {
    TVSTProgramsFile Bank;
    Bank.CopyFromPlugin(*static_cast<TVSTPlugin*>(FCard->FPlugin));
    ImportVSTBank(Bank);
  }
  // Signals are blocked because each change of the text runs cmbxPresetsChange, which could apply
  // a preset to the card.
  cmbxPresets->blockSignals(true);
  cmbxPresets->setEditText(QString());
  cmbxPresets->blockSignals(false);
  FillPresetBox();
}

void TAForm_ToneCell::FillPresetBox() {
  cmbxPresets->blockSignals(true);
  // The text is kept aside because clear() empties it and addItems on an empty box selects the
  // first entry. Putting it back afterwards leaves what the user typed in place.
  const QString Text = cmbxPresets->currentText();
  cmbxPresets->clear();
  QStringList Names;
  if (FPresets)
    for (const TToneCellPreset& P : FPresets->Presets()) Names << AnsiToQString(P.Name);
  Names.sort(Qt::CaseInsensitive);
  cmbxPresets->addItems(Names);
  cmbxPresets->setCurrentIndex(-1);
  cmbxPresets->setEditText(Text);
  cmbxPresets->blockSignals(false);
  FitToolTexts();
}

// The preset box and the label edit show their whole texts at the font in
// use (a long preset name within half the screen); the window widens to
// keep the tool row whole.
void TAForm_ToneCell::FitToolTexts() {
  QString Widest = cmbxPresets->currentText();
  const QFontMetrics FM(cmbxPresets->font());
  for (int i = 0; i < cmbxPresets->count(); ++i)
    if (FM.horizontalAdvance(cmbxPresets->itemText(i)) > FM.horizontalAdvance(Widest)) Widest = cmbxPresets->itemText(i);
  int Cap = 1 << 20;
  // Half the screen is the most either field may ask for. The std::max in each clamp keeps the
  // upper bound from falling below the lower, which std::clamp does not allow: with 160 px
  // available Cap is 80, and the preset box still gets 90.
  if (QScreen* S = screen()) Cap = S->availableGeometry().width() / 2;
  cmbxPresets->setMinimumWidth(std::clamp(WidthForText(cmbxPresets, Widest), 90, std::max(90, Cap)));
  edtToneCellLabel->setMinimumWidth(std::clamp(WidthForText(edtToneCellLabel, edtToneCellLabel->text()), 60, std::max(60, Cap)));
  const int Need = centralWidget()->minimumSizeHint().width();
  // The window is only ever widened here, so a shorter text leaves the width the user has.
  if (width() < Need) resize(Need, height());
}

// Takes the values from the bars and not from the card. Link rows are left out, so a preset holds
// parameters only and never the gains of inputs.
void TAForm_ToneCell::StorePreset(TToneCellPreset& Preset) {
  Preset.Name = Trim(QStringToAnsi(cmbxPresets->currentText())).substr(0, kPresetNameMax);
  for (const TCardWindowRow& R : FRows) {
    if (R.Kind != kRowKindParameter) continue;
    // The value list grows to the row's index, with zeros in any gap. A preset that already has
    // more values than there are rows keeps the surplus.
    if (static_cast<Integer>(Preset.Values.size()) < R.Tag + 1) Preset.Values.resize(static_cast<size_t>(R.Tag) + 1, 0);
    Preset.Values[static_cast<size_t>(R.Tag)] = R.Bar->value();
  }
}

void TAForm_ToneCell::ApplyPreset(const TToneCellPreset& Preset) {
  cmbxPresets->blockSignals(true);
  cmbxPresets->setEditText(AnsiToQString(Preset.Name));
  cmbxPresets->blockSignals(false);
  for (TCardWindowRow& R : FRows) {
    if (R.Kind != kRowKindParameter || R.Tag >= static_cast<Integer>(Preset.Values.size())) continue;
    // An ordinary setValue, so each bar that really moves passes through BarChanged and reaches
    // the card; a value outside the range is clamped by the bar. Parameters beyond the end of a
    // shorter preset keep their present values.
    R.Bar->setValue(Preset.Values[static_cast<size_t>(R.Tag)]);
  }
}

void TAForm_ToneCell::btnSaveCriteriaClick() {
  if (!FPresets) return;
  const std::string Text = Trim(QStringToAnsi(cmbxPresets->currentText()));
  if (Text.empty()) return;
  TToneCellPreset* Found = nullptr;
  for (TToneCellPreset& P : FPresets->Presets())
    if (SameText(P.Name, Text)) {
      Found = &P;
      break;
    }
  if (Found) {
    StorePreset(*Found);
  } else {
    // P refers into the preset list, so it is filled at once, before anything else is added that
    // could move the entries.
    TToneCellPreset& P = FPresets->AddPreset(Text, {});
    StorePreset(P);
    FillPresetBox();
  }
  FPresets->SetModified(true);
}

void TAForm_ToneCell::btnDeleteCriteriaClick() {
  if (!FPresets) return;
  const std::string Text = Trim(QStringToAnsi(cmbxPresets->currentText()));
  if (Text.empty()) return;
  // The place has to be read before the preset and its entry are gone.
  const int Position = cmbxPresets->findText(AnsiToQString(Text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (!FPresets->DeletePreset(Text)) return;
  FPresets->SetModified(true);
  cmbxPresets->blockSignals(true);
  cmbxPresets->setEditText(QString());
  cmbxPresets->blockSignals(false);
  FillPresetBox();
  cmbxPresets->blockSignals(true);
  // The entry before the deleted one becomes current: after deleting place 3 it is place 2, after
  // place 0 it is the new place 0, and an empty list gives -1.
  cmbxPresets->setCurrentIndex(cmbxPresets->count() == 0 ? -1 : std::max(0, Position - 1));
  cmbxPresets->blockSignals(false);
  // Signals were blocked during the selection, so the handler is called by hand. Deleting a preset
  // thus also applies its neighbour to the card.
  cmbxPresetsChange();
}

// Runs on every change of the text, typing included, so a preset is applied as soon as the text
// equals its name, case and outer blanks aside. Any other text leaves the sliders alone.
void TAForm_ToneCell::cmbxPresetsChange() {
  FitToolTexts();
  if (!FPresets) return;
  const std::string Text = Trim(QStringToAnsi(cmbxPresets->currentText()));
  if (Text.empty()) return;
  for (const TToneCellPreset& P : FPresets->Presets())
    if (SameText(Trim(P.Name), Text)) {
      // Applying sets many bars, each with its own handlers; the copy keeps the values steady
      // whatever those do to the list.
      const TToneCellPreset Copy = P;
      ApplyPreset(Copy);
      return;
    }
}

void TAForm_ToneCell::btnSetDefaultClick() {
  if (!FCard) return;
  for (TCardWindowRow& R : FRows)
    if (R.Kind == kRowKindParameter && R.Tag < ParamCount())
      R.Bar->setValue(FCard->FControllers[static_cast<size_t>(R.Tag)].Default);
}

// Button "Random" passes 0 and "All" passes 12. Both draw for the parameters whose Flag is 1; 12
// also draws for all from index 4 on, so the first four change only if they are flagged.
void TAForm_ToneCell::RandomClick(Integer Tag) {
  if (!FCard) return;
  TSynth* Synth = Rack();
  // Every bar moved below posts its own event to the card. The pause needs its resume at the end,
  // so no path between the two may return early.
  if (Synth) Synth->PauseEngineClient();
  for (TCardWindowRow& R : FRows) {
    if (R.Kind != kRowKindParameter || R.Tag >= ParamCount()) continue;
    const TToneCellController& C = FCard->FControllers[static_cast<size_t>(R.Tag)];
    if (!(C.Flag == 1 || (Tag == 12 && R.Tag >= 4))) continue;
    SongSetModified(Sequencer());
    // A range stored with its ends the wrong way round is drawn from
    // between its ends, never from outside them.
    const Integer Lo = std::min(C.Min, C.Max), Hi = std::max(C.Min, C.Max);
    Integer V;
    if (Hi - Lo == 1)
      V = RandomInRange(0, 100) % 2 == 0 ? Hi : Lo;
    else if (Lo > 0)
      V = RandomInRange(Lo, Hi);
    else
      V = Lo + RandomInRange(1, Hi - Lo + 1) - 1;
    R.Bar->setValue(V);
  }
  if (Synth) Synth->ResumeEngineClient();
}

std::string TAForm_ToneCell::ChosenOpenFile(const QString& Filter) {
  // When the hook is set it answers instead of the dialog and no dialog opens. An empty answer
  // means that nothing was chosen.
  if (OnAskOpenFile) return OnAskOpenFile();
  return QStringToAnsi(QFileDialog::getOpenFileName(this, QString(), QString(), Filter));
}

std::string TAForm_ToneCell::ChosenSaveFile() {
  if (OnAskSaveFile) return OnAskSaveFile();
  QFileDialog D(this);
  D.setAcceptMode(QFileDialog::AcceptSave);
  D.setDefaultSuffix("pch");
  D.setNameFilter(QStringLiteral("Tonecell preset files (*.pch)"));
  if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return {};
  return QStringToAnsi(D.selectedFiles().first());
}

void TAForm_ToneCell::btnImportClick() {
  if (!FCard) return;
  QString Filter = QStringLiteral("Tonecell preset files (*.pch)");
  if (FCard->FIsVSTHost && FCard->FPlugin) {
    // A plug-in card's presets come from its plug-in or from a file.
    const TOkIgnoreAnswer A = AskOkIgnore(
        "Click Ok to get presets directly from the plugin , or ignore to get presets from a file ...");
    if (A == TOkIgnoreAnswer::Ok) {
      TVSTProgramsFile Bank;
      Bank.CopyFromPlugin(*static_cast<TVSTPlugin*>(FCard->FPlugin));
      ImportVSTBank(Bank);
      FillPresetBox();
      return;
    }
    if (A == TOkIgnoreAnswer::Ignore) Filter = QStringLiteral("VST And Tonecell Preset Files (*.fxb *.pch)");
  }
  const std::string File = ChosenOpenFile(Filter);
  if (File.empty() || !FileExists(File)) return;
  ImportPresetFile(File);
}

void TAForm_ToneCell::ImportVSTBank(const TVSTProgramsFile& Bank) {
  if (!FPresets) return;
  // The count covers the nine values put in front of each program plus its own: 3 plug-in
  // parameters make 12 values, and the first of them lands at index 9.
  FPresets->SetValuesPerPreset(Bank.FParamsPerProgram + 9);
  for (const TVStProgram& P : Bank.FPrograms) {
    // Volume, Pan, Mute, Solo, Gain and the four reserved parameters of the
    // host card, then the program's own values.
    std::vector<Integer> Values = {64, 64, 0, 0, 256, 0, 0, 0, 0};
    for (Single V : P.Values) Values.push_back(VSTParamToInt(V));
    FPresets->AddPreset(Trim(P.Name).substr(0, kPresetNameMax), std::move(Values));
  }
  FPresets->SetModified(true);
}

bool TAForm_ToneCell::ImportPresetFile(const std::string& FileName) {
  if (!FCard || !FPresets) return false;
  // The suffix alone decides how the file is read. A .fxb counts only for a card that hosts a
  // plug-in; for any other card it falls through to the .pch test and is refused.
  if (LowerExt(FileName) == ".fxb" && FCard->FIsVSTHost) {
    TVSTProgramsFile Bank;
    if (!Bank.LoadFromFile(FileName)) return false;
    // Presets of another plug-in's counts would shift every value.
    if (FCard->FPlugin) {
      const std::string Mismatch = Bank.MismatchWith(*static_cast<TVSTPlugin*>(FCard->FPlugin));
      if (!Mismatch.empty()) {
        ShowErrorMessage(Mismatch);
        return false;
      }
    }
    ImportVSTBank(Bank);
    FillPresetBox();
    return true;
  }
  if (LowerExt(FileName) != ".pch") return false;
  TToneCellFile Other;
  Other.SetFileName(FileName);
  Other.SetValuesPerPreset(ParamCount());
  if (!Other.Load()) return false;
  // Values are stored by index alone, so presets of a different card would set unrelated
  // parameters. The names are compared without regard to case.
  if (!SameText(Other.CardName(), FCard->FName)) {
    ShowErrorMessage("That patch preset file is for " + Other.CardName().substr(0, 94));
    return false;
  }
  for (const TToneCellPreset& P : Other.Presets()) FPresets->AddPreset(P.Name, P.Values);
  FPresets->SetModified(true);
  FillPresetBox();
  return true;
}

void TAForm_ToneCell::btnExportClick() {
  if (!FCard) return;
  const std::string File = ChosenSaveFile();
  if (File.empty()) return;
  ExportPresetFile(File);
}

bool TAForm_ToneCell::ExportPresetFile(const std::string& FileName) {
  // A name with any suffix other than .pch is refused. The save dialog adds the suffix only when
  // the name has none.
  if (!FCard || !FPresets || LowerExt(FileName) != ".pch") return false;
  TToneCellFile Out;
  Out.SetFileName(FileName);
  Out.SetValuesPerPreset(ParamCount());
  Out.SetCardName(FCard->FName);
  for (const TToneCellPreset& P : FPresets->Presets()) Out.AddPreset(P.Name, P.Values);
  Out.SetModified(true);
  return Out.Save();
}

// ---- Port, label, track ------------------------------------------------------------

void TAForm_ToneCell::btnChangeBankClick() {
  if (!FCard) return;
  Integer N = FCard->FCardID;
  if (!AskIntegerValue("Enter new port number ...", "", FCard->FCardID, N)) return;
  if (N == FCard->FCardID) {
    ShowErrorMessage("That is the same port number ...");
    return;
  }
  // Links store port numbers in 16 bits; any other number loses the card's
  // links when the project is reopened.
  if (!CardIDStorable(N)) {
    ShowErrorMessage(kPortNumberRangeText);
    return;
  }
  // A number is taken only if its slot really holds a card; a slot without one does not stand in
  // the way.
  if (TSynth* Synth = Rack())
    if (TToneCellSlot* S = Synth->FindSlotByID(N))
      if (TToneCell* Other = CardOf(S->Card)) {
        ShowErrorMessage("That port number is already being used by " + Other->FName + " - " + Other->FLabel);
        return;
      }
  {
    TAppLockGuard G;
    FCard->FCardID = N;
  }
  SongSetModified(Sequencer());
  SongSelectionChanged(Sequencer());
}

void TAForm_ToneCell::edtToneCellLabelChange() {
  if (!FCard) return;
  // Cut again after the conversion, because the edit limits characters while the label is limited
  // in bytes.
  FCard->FLabel = QStringToAnsi(edtToneCellLabel->text()).substr(0, 255);
  SongSetModified(Sequencer());
  setWindowTitle(AnsiToQString(FCard->FName + " : " + FCard->FLabel));
  FitToolTexts();
  if (FCurrentPanel) FCurrentPanel->Refresh();
  if (TSynth* R = Rack()) R->RefreshScope();
}

void TAForm_ToneCell::btnWriteTrackClick() {
  if (!FCard) return;
  WriteParametersToTrack(Sequencer(), FCard->FCardID, FCard->FControllers, this);
}

void TAForm_ToneCell::btnCtrlRecordClick() {
  if (!FCard) return;
  if (FRecording) {
    StopRecording();
    return;
  }
  if (!SongPlayingAndRecording(Sequencer())) {
    ShowErrorMessage("Start recording first");
    return;
  }
  if (!SongHasTracks(Sequencer())) {
    ShowErrorMessage("No tracks");
    return;
  }
  TSequencerTrack* T = AskWriteTrack(Sequencer(), FCard->FCardID, this);
  if (!T) return;
  // The answer is looked up again by its number, and recording starts only if the song has such a
  // track.
  T = FindSongTrack(Sequencer(), TrackNumberOf(T));
  if (!T) return;
  FRecordTrack = T;
  FRecording = true;
  btnCtrlRecord->setAutoRaise(true);
  // A button ignores setChecked unless it is checkable, so this has to come first; StopRecording
  // undoes the two in the opposite order.
  btnCtrlRecord->setCheckable(true);
  btnCtrlRecord->setChecked(true);
}

void TAForm_ToneCell::StopRecording() {
  FRecording = false;
  FRecordTrack = nullptr;
  btnCtrlRecord->setChecked(false);
  btnCtrlRecord->setCheckable(false);
  btnCtrlRecord->setAutoRaise(false);
}
