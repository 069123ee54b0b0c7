/*
 * Edits the song's marker list directly while the dialog is open, and keeps a copy so that it can
 * be put back. InitView takes the copy before the first edit; New, Edit and Remove then change the
 * live list, redraw the table and set FChanged. Cancelling refills the list from the copy, while
 * after OK ShowMarkersDialog builds one undo step from it. OK without changes ends as a cancel, so
 * no undo step is pushed.
 */
#include "studio/ui/songdialogs/markersdialog.h"

#include <QFormLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/edits/undo.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tempomap.h"
#include "studio/ui/project/timeedit.h"

// ---- Set Marker Data ----------------------------------------------------------

TAForm_Marker::TAForm_Marker(QWidget* Parent) : TSongDialog("AForm_Marker", "Set Marker Data", 1066, Parent) {
  teTime = new TTimeEdit(this);
  teTime->setObjectName("teTime");
  teTime->SetTimeEditType(tetNormal);
  edtDescription = new QLineEdit(this);
  edtDescription->setObjectName("edtDescription");
  edtDescription->setMaxLength(255);
  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Song Marker Time ..."), teTime);
  Form->addRow(QStringLiteral("Song Marker Text..."), edtDescription);
  Body->addLayout(Form);
  AddButtons(Body);
}

void TAForm_Marker::ShowMarker(TSequencer* Sequencer, Integer Tick, const ShortString& Name) {
  teTime->SetSequencer(Sequencer);
  teTime->SetTime(Tick);
  edtDescription->setText(AnsiToQString(Name));
}

void TAForm_Marker::OkClick() {
  // Blanks alone do not count as text: the dialog stays open until there is some or the user
  // cancels.
  if (edtDescription->text().trimmed().isEmpty()) return;
  accept();
}

bool ExecuteMarkerDialog(TSequencer* Sequencer, Integer& Tick, ShortString& Name, QWidget* Parent) {
  TAForm_Marker Form(Parent);
  Form.ShowMarker(Sequencer, Tick, Name);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Tick = Form.teTime->GetTicks();
  // The field's limit of 255 counts characters, while this cut applies to the converted bytes,
  // which may be more.
  Name = QStringToAnsi(Form.edtDescription->text()).substr(0, kShortStringMax);
  return true;
}

// ---- Song Markers -------------------------------------------------------------

TAForm_Markers::TAForm_Markers(QWidget* Parent) : TSongDialog("AForm_Markers", "Song Markers", 1067, Parent) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  SG_Markers = new QTableWidget(0, 4, this);
  SG_Markers->setObjectName("SG_Markers");
  SG_Markers->setHorizontalHeaderLabels({QString(), QStringLiteral("SMPTE"), QStringLiteral("Bar:Beat:Tick"),
                                         QStringLiteral("Song Marker")});
  const int Widths[] = {34, 64, 74, 332};
  // Each width is the larger of the preset one and the header text plus 16 pixels: a 70 pixel
  // SMPTE header gives 86 instead of 64.
  for (int C = 0; C < 4; ++C)
    SG_Markers->setColumnWidth(
        C, std::max(Widths[C], fontMetrics().horizontalAdvance(SG_Markers->horizontalHeaderItem(C)->text()) + 16));
  SG_Markers->verticalHeader()->hide();
  SG_Markers->setSelectionBehavior(QAbstractItemView::SelectRows);
  SG_Markers->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are read-only, so a double click is free to open the marker dialog instead.
  SG_Markers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG_Markers->horizontalHeader()->setStretchLastSection(true);
  btnNew = new QPushButton(QStringLiteral("New"), this);
  btnNew->setObjectName("btnNew");
  btnEdit = new QPushButton(QStringLiteral("Edit"), this);
  btnEdit->setObjectName("btnEdit");
  btnRemove = new QPushButton(QStringLiteral("Remove"), this);
  btnRemove->setObjectName("btnRemove");
  connect(btnNew, &QPushButton::clicked, this, [this] { NewClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(SG_Markers, &QTableWidget::cellDoubleClicked, this, [this] { EditClick(); });
  auto* Body = new QVBoxLayout(this);
  auto* Row = new QHBoxLayout;
  Row->addWidget(SG_Markers, 1);
  auto* Side = new QVBoxLayout;
  Side->addWidget(btnNew);
  Side->addWidget(btnEdit);
  Side->addWidget(btnRemove);
  Side->addStretch(1);
  Row->addLayout(Side);
  Body->addLayout(Row);
  AddButtons(Body);
  resize(720, 320);
}

TAForm_Markers::~TAForm_Markers() = default;

void TAForm_Markers::InitView(TSequencer* Sequencer) {
  FSequencer = Sequencer;
  FBackup = std::make_unique<TMarkers>(Sequencer);
  if (Sequencer) CopyListItems(Sequencer->Markers(), FBackup.get(), clMarkers);
  AdjustRows();
}

// Row R shows marker R, and EditClick and RemoveClick use the row as the list index, so this must
// follow each change of the list.
void TAForm_Markers::AdjustRows() {
  const int Current = SG_Markers->currentRow();
  TMarkers* List = FSequencer ? FSequencer->Markers() : nullptr;
  const Integer N = List ? List->Count() : 0;
  SG_Markers->setRowCount(N);
  for (Integer R = 0; R < N; ++R) {
    const TMarkerRecord* M = List->GetMarker(R);
    const QString Texts[] = {QString::number(R + 1),
                             AnsiToQString(MsToTimeStr(TicksToMilliseconds(M->Tick, FSequencer))),
                             AnsiToQString(FormatBarBeatTick(M->Tick, FSequencer)), AnsiToQString(M->Name)};
    for (int C = 0; C < 4; ++C) SG_Markers->setItem(R, C, new QTableWidgetItem(Texts[C]));
    // The times are never cut short: a column grows to its texts.
    for (int C = 1; C < 3; ++C)
      SG_Markers->setColumnWidth(
          C, std::max(SG_Markers->columnWidth(C), SG_Markers->fontMetrics().horizontalAdvance(Texts[C]) + 16));
  }
  // Keeps the selected row within the new count: removing the last of five gives clamp(4, 0, 3),
  // row 3, and no earlier selection gives row 0. The count test is needed because clamp with an
  // upper bound of -1 is undefined.
  if (N > 0) SG_Markers->selectRow(std::clamp(Current, 0, int(N) - 1));
}

void TAForm_Markers::NewClick() {
  if (!FSequencer) return;
  // The loop start is offered as the time of a new marker.
  Integer Tick = FSequencer->LoopStart();
  ShortString Name;
  if (!ExecuteMarkerDialog(FSequencer, Tick, Name, this)) return;
  AddMarkerRecord(Tick, Name, FSequencer->Markers());
  SortMarkers(FSequencer->Markers());
  AdjustRows();
  FChanged = true;
}

void TAForm_Markers::EditClick() {
  if (!FSequencer) return;
  const int Row = SG_Markers->currentRow();
  if (Row < 0 || Row >= FSequencer->Markers()->Count()) return;
  TMarkerRecord* M = FSequencer->Markers()->GetMarker(Row);
  // The dialog works on copies, so cancelling it leaves the marker as it was. M is written before
  // SortMarkers, which may move records.
  Integer Tick = M->Tick;
  ShortString Name = M->Name;
  if (!ExecuteMarkerDialog(FSequencer, Tick, Name, this)) return;
  M->Tick = Tick;
  M->Name = Name;
  SortMarkers(FSequencer->Markers());
  AdjustRows();
  FChanged = true;
}

void TAForm_Markers::RemoveClick() {
  if (!FSequencer) return;
  const int Row = SG_Markers->currentRow();
  // Also covers an empty table, where the current row is -1. Deleting keeps the order, so no sort
  // follows.
  if (Row < 0 || Row >= FSequencer->Markers()->Count()) return;
  FSequencer->Markers()->DeleteMarker(Row);
  AdjustRows();
  FChanged = true;
}

void TAForm_Markers::OkClick() {
  if (FChanged)
    accept();
  else
    QDialog::reject();
}

// Escape and closing the window arrive here too, so they also take back the edits. FChanged is
// cleared after restoring so that a second call does not copy again.
void TAForm_Markers::reject() {
  if (FChanged && FSequencer) {
    FSequencer->Markers()->Clear();
    CopyListItems(FBackup.get(), FSequencer->Markers(), clMarkers);
    FChanged = false;
  }
  QDialog::reject();
}

bool ShowMarkersDialog(TSequencer* Sequencer, QWidget* Parent) {
  if (!Sequencer) return false;
  TAForm_Markers Form(Parent);
  Form.InitView(Sequencer);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  // Must run while Form exists, since the backup belongs to it. The song already holds the edited
  // list at this point. A null step pushes nothing and returns false.
  auto Step = MarkersSnapshot(Sequencer, Form.Backup());
  if (!Step) return false;
  Sequencer->PushUndo(std::move(Step));
  return true;
}
