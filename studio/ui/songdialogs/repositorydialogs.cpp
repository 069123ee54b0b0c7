/*
 * Provides the windows for managing SoundFont slots and the audio file repository, with two small
 * dialogs to pick and to edit a repository entry. In both tables the row number is the slot or
 * key, so selections translate directly into calls on the data object. Edits act on the live
 * object at once. The repository window therefore takes a copy when shown and restores it on
 * reject if FChanged is set, which obliges each editing method to set that flag. The SoundFont
 * window has no undo and reports changes through a callback instead.
 */
#include "studio/ui/songdialogs/repositorydialogs.h"
#include "studio/ui/songdialogs/namedwidget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fstream>
#include <algorithm>
#include <map>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/textfit.h"
#include "sequencer/edittools/presetfile.h"
#include "studio/ui/songdialogs/songdialog.h"

const char* const kAudioFilesAboutText = "Audio files for Vorna KQ projects.";
const char* const kNoAudioFileText = "No File Selected or Invalid File";

namespace {



// Leaving out the editable flag makes the cells read-only, so values change through the buttons
// and dialogs.
QTableWidgetItem* Cell(const QString& Text) {
  auto* I = new QTableWidgetItem(Text);
  I->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return I;
}

// The window's column widths and start folder ("Config/envsfb.pth"):
// four i16 widths, then a short string of 255.
constexpr size_t kLayoutSize = 8 + 256;
// The parts are joined without a separator, so SystemDir is expected to end with one.
std::string LayoutFile() { return SystemDir + "Config/envsfb.pth"; }

}  // namespace

// ---- SoundFont slots ------------------------------------------------------

TAForm_SoundFonts::TAForm_SoundFonts(TSoundFonts* Fonts, std::function<void()> Changed, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FFonts(Fonts), FChanged(std::move(Changed)) {
  setObjectName("AForm_SoundFonts");
  setWindowTitle(QStringLiteral("SoundFont Banks"));
  // Closing the window destroys it, and the destructor then saves the layout and signs off from
  // FFonts. FFonts must therefore outlive the window.
  setAttribute(Qt::WA_DeleteOnClose);
  sgFonts = Named(new QTableWidget(kSoundFontSlots, 5, this), "sgFonts");
  sgFonts->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("File Name"), QStringLiteral("Bank Name"), QStringLiteral("File Size"),
       QStringLiteral("File&Path")});
  sgFonts->verticalHeader()->hide();
  sgFonts->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgFonts->setSelectionMode(QAbstractItemView::SingleSelection);
  sgFonts->setColumnWidth(0, 36);
  btnAssign = NamedButton(this, "btnAssign", "Assign");
  btnClear = NamedButton(this, "btnClear", "Clear");
  btnDelAll = NamedButton(this, "btnDelAll", "Del All");
  btnSetDefault = NamedButton(this, "btnSetDefault", "Set as default sound fonts");
  btnLoadDefault = NamedButton(this, "btnLoadDefault", "Load default sound fonts");
  cmbxPresets = Named(new QComboBox(this), "cmbxPresets");
  cmbxPresets->setEditable(true);
  cmbxPresets->setInsertPolicy(QComboBox::NoInsert);

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(sgFonts, 1);
  auto* Row = new QHBoxLayout;
  for (QPushButton* B : {btnAssign, btnClear, btnDelAll}) Row->addWidget(B);
  Row->addStretch(1);
  Row->addWidget(new QLabel(QStringLiteral("Presets"), this));
  Row->addWidget(cmbxPresets);
  Body->addLayout(Row);
  auto* Defaults = new QHBoxLayout;
  Defaults->addWidget(btnSetDefault);
  Defaults->addWidget(btnLoadDefault);
  Defaults->addStretch(1);
  Body->addLayout(Defaults);
  resize(640, 420);

  connect(btnAssign, &QPushButton::clicked, this, [this] {
    const Integer Slot = CurrentSlot();
    if (Slot < 0 || !FFonts) return;
    const std::string File = AskSongFile(false, "SoundFont Bank", "Soundfont Banks (*.sf2)", FFolder);
    // The replacement is confirmed after a file has been chosen, so cancelling the file dialog
    // asks nothing further.
    if (File.empty() || !FFonts->ConfirmReplace(Slot)) return;
    if (FFonts->LoadBank(Slot, File)) {
      // The folder is remembered, and the callback run, when the bank has loaded; a failed load
      // leaves both alone.
      FFolder = ExtractFilePath(File);
      if (FChanged) FChanged();
    }
    RefreshSlots();
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    const Integer Slot = CurrentSlot();
    // The chain ends at the first false part, so FChanged is called only if UnloadBank reports
    // success.
    if (Slot >= 0 && FFonts && FFonts->UnloadBank(Slot) && FChanged) FChanged();
    RefreshSlots();
  });
  connect(btnDelAll, &QPushButton::clicked, this, [this] {
    // With no bank loaded there is nothing to clear, and the callback is not run.
    if (FFonts && FFonts->BankCount() > 0) {
      FFonts->ClearAll();
      if (FChanged) FChanged();
    }
    RefreshSlots();
  });
  connect(btnLoadDefault, &QPushButton::clicked, this, [this] {
    if (FFonts) {
      FFonts->LoadDefaultBanks();
      if (FChanged) FChanged();
    }
    RefreshSlots();
  });
  // The default set has no writer; the button stays for its place.
  btnSetDefault->setEnabled(false);
  // Fills the preset box and sets the column widths, so it follows the creation of those widgets.
  Initialize();
}

TAForm_SoundFonts::~TAForm_SoundFonts() {
  // The table is still alive here, since child widgets are deleted later by the base class
  // destructor; WriteLayout needs its column widths.
  WriteLayout();
  // The comparison keeps this window from signing off a different one that has been registered in
  // the meantime.
  if (FFonts && FFonts->Editor() == this) FFonts->ForgetEditor();
}

void TAForm_SoundFonts::Initialize() {
  FPresets = std::make_unique<TSoundFontPresetFile>();
  FPresets->LoadPresets();
  for (const auto& P : FPresets->Presets()) cmbxPresets->addItem(AnsiToQString(P.Name));
  // Adding items to an empty combo box selects the first one; -1 leaves the box without a
  // selection.
  cmbxPresets->setCurrentIndex(-1);
  // Defaults for columns 1 to 4. Each one stays in force if the file is missing or its stored
  // width is out of range.
  SmallInt Widths[4] = {90, 90, 40, 150};
  std::ifstream In(LayoutFile(), std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), {});
  // A file of any other size is not this window's: the defaults apply.
  if (Bytes.size() == kLayoutSize) {
    for (int i = 0; i < 4; ++i) {
      // The low byte comes first: 2C 01 gives 0x012C, which is 300. FF FF becomes -1 as a signed
      // value and is rejected by the range test below.
      const SmallInt W = SmallInt(Byte(Bytes[size_t(2 * i)]) | (Byte(Bytes[size_t(2 * i + 1)]) << 8));
      if (W > 0 && W < 2000) Widths[i] = W;
    }
    // The length byte sits at offset 8 and the text starts at 9. Even the largest length, 255,
    // ends at 9 + 255 = 264, exactly the file size checked above.
    const size_t Len = Byte(Bytes[8]);
    FFolder = Bytes.substr(9, Len);
  }
  for (int i = 0; i < 4; ++i) sgFonts->setColumnWidth(i + 1, Widths[i]);
  // Follows the loop because setColumnWidth would otherwise overwrite the widened columns.
  WidenSectionsToHeaders(sgFonts->horizontalHeader());
  RefreshSlots();
}

// Writes the format that Initialize reads, so the two must change together. A folder of 10
// characters gives 8 + 1 + 10 = 19 bytes, which are then padded with zeros to the fixed 264.
void TAForm_SoundFonts::WriteLayout() const {
  std::vector<Byte> Out;
  for (int i = 0; i < 4; ++i) {
    const SmallInt W = SmallInt(sgFonts->columnWidth(i + 1));
    Out.push_back(Byte(W & 0xFF));
    Out.push_back(Byte((W >> 8) & 0xFF));
  }
  // One byte holds the length, so a longer path is cut to 255 characters.
  const std::string F = FFolder.substr(0, 255);
  Out.push_back(Byte(F.size()));
  Out.insert(Out.end(), F.begin(), F.end());
  Out.resize(kLayoutSize, 0);
  WritePresetFileBytes(LayoutFile(), Out, nullptr);
}

// Returns the selected slot, or -1 if there is no current row; callers test for a negative value
// before using it.
Integer TAForm_SoundFonts::CurrentSlot() const {
  const int R = sgFonts->currentRow();
  return R >= 0 && R < kSoundFontSlots ? R : -1;
}

// Rebuilds every row from FFonts, so it can follow any change without knowing what changed.
// setItem deletes the item it replaces. Slots without a bank, or a missing FFonts, show dots.
void TAForm_SoundFonts::RefreshSlots() {
  for (int r = 0; r < kSoundFontSlots; ++r) {
    sgFonts->setItem(r, 0, Cell(QString::number(r)));
    const TSoundFontBank* B = FFonts ? FFonts->GetBank(r) : nullptr;
    const QString Dots = QStringLiteral("...");
    sgFonts->setItem(r, 1, Cell(B ? QFileInfo(AnsiToQString(B->FilePath)).fileName() : Dots));
    sgFonts->setItem(r, 2, Cell(B ? AnsiToQString(B->BankName) : Dots));
    sgFonts->setItem(r, 3, Cell(B ? QString::number(B->FileSize) : Dots));
    sgFonts->setItem(r, 4, Cell(B ? AnsiToQString(B->FilePath) : Dots));
  }
}

// Keeps one editor per TSoundFonts: an open window is brought to the front, otherwise a new one is
// created and registered. Returns null if Fonts is null.
TAForm_SoundFonts* ShowSoundFontsEditor(TSoundFonts* Fonts, std::function<void()> Changed, QWidget* Parent) {
  if (!Fonts) return nullptr;
  // The cast is unchecked, so nothing but a TAForm_SoundFonts may be registered through SetEditor.
  auto* F = static_cast<TAForm_SoundFonts*>(Fonts->Editor());
  if (!F) {
    // Changed is handed over on creation only; a window that is already open keeps the callback it
    // was given first.
    F = new TAForm_SoundFonts(Fonts, std::move(Changed), Parent);
    Fonts->SetEditor(F);
  }
  F->show();
  F->raise();
  F->activateWindow();
  return F;
}

// ---- Audio repository -----------------------------------------------------

bool AddRepositoryFile(TAudioFilesList& Repository, Integer Key, const std::string& FileName) {
  // A wrong extension fails without a message, whereas a file that fails the format check is
  // reported to the user.
  if (!TAudioFilesList::CheckExtension(FileName)) return false;
  TAudioFileInfo Info;
  Info.SetFilename(FileName);
  if (!Info.Valid) {
    ShowErrorMessage("\"" + FileName + "\" is not a WAV file that can be played" +
                     (Info.ErrorText.empty() ? std::string(" .") : " : " + Info.ErrorText));
    return false;
  }
  return Repository.AddFile(Key, FileName);
}

// Repository is dereferenced in the initializer list, so it must not be null;
// ExecuteAudioFilesDialog checks that first.
TAForm_AudioFiles::TAForm_AudioFiles(TAudioFilesList* Repository, QWidget* Parent)
    : QDialog(Parent), FRepository(Repository), FCopy(std::make_unique<TAudioFilesList>(Repository->Sequencer())) {
  setObjectName("AForm_AudioFiles");
  setProperty("helpContext", 1041);
  setWindowTitle(QStringLiteral("Audio File Repository"));
  sgFiles = Named(new QTableWidget(kRepositoryKeys, 5, this), "sgFiles");
  sgFiles->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Caption"), QStringLiteral("Tune"),
                                      QStringLiteral("Fine"), QStringLiteral("Filename")});
  const int Widths[5] = {48, 192, 48, 48, 600};
  for (int c = 0; c < 5; ++c) sgFiles->setColumnWidth(c, Widths[c]);
  WidenSectionsToHeaders(sgFiles->horizontalHeader());
  sgFiles->verticalHeader()->hide();
  sgFiles->verticalHeader()->setDefaultSectionSize(18);
  sgFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Without mouse tracking cellEntered would fire only with a button held down, and the column
  // hints would not follow the pointer.
  sgFiles->setMouseTracking(true);
  sgFiles->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* Format = Named(new QGroupBox(QStringLiteral("File format"), this), "gbFormat");
  lblSampleRate = Named(new QLabel(Format), "lblSampleRate");
  lblChannels = Named(new QLabel(Format), "lblChannels");
  lblBits = Named(new QLabel(Format), "lblBits");
  auto* FL = new QHBoxLayout(Format);
  FL->addWidget(lblSampleRate);
  FL->addWidget(lblChannels);
  FL->addWidget(lblBits);

  auto* Menu = Named(new QMenuBar(this), "MainMenu");
  QMenu* Repo = Menu->addMenu(QStringLiteral("Repository"));
  Repo->addAction(QStringLiteral("Import"), this, [this] { ImportClick(); })->setObjectName("Import1");
  Repo->addAction(QStringLiteral("Export"), this, [this] { ExportClick(); })->setObjectName("Export1");
  Repo->addAction(QStringLiteral("Clear"), this, [this] { ClearClick(); })->setObjectName("Clear1");
  QMenu* Files = Menu->addMenu(QStringLiteral("Files"));
  Files->addAction(QStringLiteral("Set File"), this, [this] { SetFileClick(); })->setObjectName("SetFile1");
  Files->addAction(QStringLiteral("Clear File/s"), this, [this] { ClearFilesClick(); })->setObjectName("ClearFiles1");
  Files->addAction(QStringLiteral("Edit File/s"), this, [this] { EditFilesClick(); })->setObjectName("EditFiles1");
  QMenu* Help = Menu->addMenu(QStringLiteral("Help"));
  Help->addAction(QStringLiteral("About"), this, [] { SongDialogInformation(kAudioFilesAboutText); });
  Help->addAction(QStringLiteral("Help"), this, [] {
    if (SongDialogHelpHandler) SongDialogHelpHandler(1041);
  });
  auto* Popup = new QMenu(this);
  Popup->addAction(QStringLiteral("Set File"), this, [this] { SetFileClick(); });
  Popup->addAction(QStringLiteral("Clear File/s"), this, [this] { ClearFilesClick(); });
  Popup->addAction(QStringLiteral("Edit File/s"), this, [this] { EditFilesClick(); });
  // The single form opens the entry's settings dialog for the current row, while "Edit File/s"
  // passes the selected rows to the wave editor.
  Popup->addAction(QStringLiteral("Edit File"), this, [this] { EditFileClick(); });
  // For a scroll area the reported point is relative to the viewport, hence the mapping through it
  // and not through the table.
  connect(sgFiles, &QWidget::customContextMenuRequested, this,
          [this, Popup](const QPoint& P) { Popup->popup(sgFiles->viewport()->mapToGlobal(P)); });

  btnOk = NamedButton(this, "btnOk", "&Ok");
  btnCancel = NamedButton(this, "btnCancel", "&Cancel");
  btnHelp = NamedButton(this, "btnHelp", "&Help");
  auto* Body = new QVBoxLayout(this);
  Body->setMenuBar(Menu);
  Body->addWidget(sgFiles, 1);
  Body->addWidget(Format);
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  for (QPushButton* B : {btnOk, btnCancel, btnHelp}) Row->addWidget(B);
  Body->addLayout(Row);
  resize(760, 480);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (SongDialogHelpHandler) SongDialogHelpHandler(1041);
  });
  // FillGrid creates items just for the rows in view, so each scroll has to fill the rows that
  // come into sight.
  connect(sgFiles->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FillGrid(); });
  connect(sgFiles, &QTableWidget::currentCellChanged, this, [this] { ShowFileFormat(); });
  connect(sgFiles, &QTableWidget::cellEntered, this, [this](int, int Column) {
    static const char* const kHints[5] = {
        "Index , used in events to know which audio file to select from the repository",
        "Caption that will appear when displaying the file as an event", "Coarse tune amount", "Fine tune amount",
        "Filename"};
    if (Column >= 0 && Column < 5) sgFiles->setToolTip(QString::fromLatin1(kHints[Column]));
  });
  connect(sgFiles, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) {
    // Makes the clicked row current before the branch, because both methods take their key from
    // CurrentKey. A used row opens its settings, a free one asks for a file.
    sgFiles->setCurrentCell(Row, 0);
    if (FRepository->HasKey(Row))
      EditFileClick();
    else
      SetFileClick();
  });
}

TAForm_AudioFiles::~TAForm_AudioFiles() = default;

void TAForm_AudioFiles::showEvent(QShowEvent* Event) {
  // The snapshot is taken on showing and not in the constructor, so changes made to the repository
  // in between are not undone by reject.
  FCopy->Assign(*FRepository);
  FillGrid();
  ShowFileFormat();
  QDialog::showEvent(Event);
}

// Escape and closing the window also arrive here through QDialog, so they undo the edits just as
// btnCancel does.
void TAForm_AudioFiles::reject() {
  // Everything done in the window is undone.
  if (FChanged) FRepository->Assign(*FCopy);
  // Once the copy is restored nothing counts as changed any more.
  FChanged = false;
  QDialog::reject();
}

Integer TAForm_AudioFiles::CurrentKey() const {
  const int R = sgFiles->currentRow();
  return R >= 0 && R < kRepositoryKeys ? R : -1;
}

// Fills the visible rows plus a margin. With rows of 18 pixels, a viewport 360 high and row 100 on
// top, Visible is 20 and rows 99 to 121 are filled. Rows outside keep their old items until
// scrolling brings them into view and calls this again.
void TAForm_AudioFiles::FillGrid() {
  // rowAt gives -1 if no row lies at that height; the code below then counts from row 0.
  const int Top = sgFiles->rowAt(0);
  // The lower bound of 1 rules out a division by zero.
  const int Visible = sgFiles->viewport()->height() / std::max(1, sgFiles->verticalHeader()->defaultSectionSize());
  const int First = std::max(0, (Top < 0 ? 0 : Top) - 1);
  const int Last = std::min(kRepositoryKeys - 1, (Top < 0 ? 0 : Top) + Visible + 1);
  QFont Bold = sgFiles->font();
  Bold.setBold(true);
  const QString Free = QStringLiteral("---");
  for (int r = First; r <= Last; ++r) {
    const TAudioFileItem* E = FRepository->FindEntry(r);
    auto* Key = Cell(QString::number(r));
    Key->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (E) Key->setFont(Bold);
    sgFiles->setItem(r, 0, Key);
    sgFiles->setItem(r, 1, Cell(E ? AnsiToQString(E->Caption) : Free));
    sgFiles->setItem(r, 2, Cell(E ? QString::number(E->Tune()) : Free));
    sgFiles->setItem(r, 3, Cell(E ? QString::number(E->Fine()) : Free));
    sgFiles->setItem(r, 4, Cell(E ? AnsiToQString(E->FileName()) : Free));
  }
}

// Opens the file behind the current row each time, so the labels describe what is on disk now. A
// free row and an unreadable file show the same text.
void TAForm_AudioFiles::ShowFileFormat() {
  const TAudioFileItem* E = FRepository->FindEntry(CurrentKey());
  TAudioFileInfo Info;
  if (E) Info.SetFilename(E->FileName());
  if (!E || !Info.Valid) {
    lblSampleRate->setText(QString::fromLatin1(kNoAudioFileText));
    lblChannels->clear();
    lblBits->clear();
    return;
  }
  // Dividing by 1000.0 keeps the fraction: 44100 is shown as 44.1.
  lblSampleRate->setText(QStringLiteral("Samplerate :- %1 khz").arg(Info.Format.nSamplesPerSec / 1000.0));
  lblChannels->setText(QStringLiteral("Channels :- %1").arg(Info.Format.nChannels));
  lblBits->setText(QStringLiteral("Bits :- %1").arg(Info.Format.wBitsPerSample));
}

void TAForm_AudioFiles::SetFileClick() {
  const Integer Key = CurrentKey();
  if (Key < 0) return;
  const std::string File = AskSongFile(false, "Audio File", "Wave files (*.wav)", std::string());
  if (!File.empty() && AddRepositoryFile(*FRepository, Key, File)) FChanged = true;
  FillGrid();
  ShowFileFormat();
}

void TAForm_AudioFiles::ClearFilesClick() {
  // Deleting entries does not remove table rows, so the remaining indexes stay valid during the
  // loop.
  for (const QModelIndex& I : sgFiles->selectionModel()->selectedRows())
    if (FRepository->Delete(I.row())) FChanged = true;
  // The current row can lie outside the selection, for example after it was deselected with Ctrl,
  // and is cleared as well.
  if (FRepository->Delete(CurrentKey())) FChanged = true;
  FillGrid();
  ShowFileFormat();
}

void TAForm_AudioFiles::EditFileClick() {
  const Integer Key = CurrentKey();
  // Taken before the dialog opens, to be compared with the name afterwards.
  const std::string Before = FRepository->GetFileName(Key);
  if (FRepository->HasKey(Key) && EditAudioFileDialog(FRepository, Key)) FChanged = true;
  // The entry editor's "Edit" may have renamed the file even when it was
  // cancelled: Cancel here must still undo that.
  if (FRepository->GetFileName(Key) != Before) FChanged = true;
  FillGrid();
  ShowFileFormat();
}

void TAForm_AudioFiles::EditFilesClick() {
  std::vector<Integer> Keys;
  for (const QModelIndex& I : sgFiles->selectionModel()->selectedRows()) Keys.push_back(I.row());
  // Without a selected row the current one is used, if there is one.
  if (Keys.empty() && CurrentKey() >= 0) Keys.push_back(CurrentKey());
  // selectedRows promises no order, and the search for runs below needs ascending keys.
  std::sort(Keys.begin(), Keys.end());
  // One round trip per run of adjacent rows, so a row left out of the
  // selection is never handed over.
  for (size_t i = 0; i < Keys.size();) {
    // Extends j while the next key follows directly. Keys 3, 4, 7 lead to two calls, one for 3 to
    // 4 and one for 7 to 7.
    size_t j = i;
    while (j + 1 < Keys.size() && Keys[j + 1] == Keys[j] + 1) ++j;
    if (FRepository->EditInWaveEditor(Keys[i], Keys[j])) FChanged = true;
    i = j + 1;
  }
  FillGrid();
  ShowFileFormat();
}

void TAForm_AudioFiles::ImportClick() {
  const std::string File = AskSongFile(false, "Import Audio Repository", "Audio Repository (*.arf)", std::string());
  if (File.empty()) return;
  if (FRepository->ImportAndRefresh(File))
    FChanged = true;
  else
    ShowErrorMessage("\"" + File + "\" is not an audio repository file that can be read ; nothing was imported .");
  FillGrid();
}

void TAForm_AudioFiles::ExportClick() {
  const std::string File = AskSongFile(true, "Export Audio Repository", "Audio Repository (*.arf)", std::string());
  if (!File.empty()) FRepository->ExportToFile(File);
}

void TAForm_AudioFiles::ClearClick() {
  // Clearing an empty repository is not a change, so FChanged keeps its value.
  if (FRepository->Count() > 0) {
    FRepository->Clear();
    FChanged = true;
  }
  FillGrid();
  ShowFileFormat();
}

// The edits are already in Repository when this returns. True means that OK was pressed and
// something changed; cancel gives false.
bool ExecuteAudioFilesDialog(TAudioFilesList* Repository) {
  if (!Repository) return false;
  TAForm_AudioFiles F(Repository);
  return ExecSongDialog(&F) == QDialog::Accepted && F.Changed();
}

TAForm_SelAudioFile::TAForm_SelAudioFile(const TAudioFilesList* Repository, QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_SelAudioFile");
  setWindowTitle(QStringLiteral("Select Audio Repository File"));
  lbFiles = Named(new QListWidget(this), "lbFiles");
  // The map puts the entries in key order, whatever their order in the repository.
  std::map<Integer, std::string> Sorted;
  for (Integer i = 0; i < Repository->Count(); ++i)
    Sorted[Repository->GetItem(i)->Key] = Repository->GetItem(i)->Caption;
  for (const auto& [K, C] : Sorted) {
    lbFiles->addItem(QStringLiteral("%1 :- %2").arg(K).arg(AnsiToQString(C)));
    // Row and position in FKeys must stay in step: keys 12 and 3 become row 0 for 3 and row 1 for
    // 12. Sorting or filtering the list widget would break this.
    FKeys.push_back(K);
  }
  btnOk = NamedButton(this, "btnOk", "&Ok");
  btnCancel = NamedButton(this, "btnCancel", "&Cancel");
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(lbFiles);
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  Row->addWidget(btnOk);
  Row->addWidget(btnCancel);
  Body->addLayout(Row);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    const int R = lbFiles->currentRow();
    // A list can have a current row that is not selected. OK then does nothing and the dialog
    // stays open.
    if (R < 0 || !lbFiles->currentItem()->isSelected()) return;
    FResult = FKeys[size_t(R)];
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the chosen key, or -1 on cancel.
Integer SelectAudioFileDialog(const TAudioFilesList* Repository) {
  TAForm_SelAudioFile F(Repository);
  return ExecSongDialog(&F) == QDialog::Accepted ? F.Result() : -1;
}

TAForm_EditAudioFile::TAForm_EditAudioFile(TAudioFilesList* Repository, Integer Key, QWidget* Parent)
    : QDialog(Parent), FRepository(Repository), FKey(Key) {
  setObjectName("AForm_EditAudioFile");
  setWindowTitle(QStringLiteral("Edit AudioFile"));
  auto Spin = [this](const char* Name, int Min, int Max) {
    auto* S = Named(new QSpinBox(this), Name);
    S->setRange(Min, Max);
    return S;
  };
  // The limits clamp on loading: an entry with a tune of 40 would appear as 36, and OK would write
  // 36 back.
  aeTune = Spin("aeTune", -36, 36);
  aeFine = Spin("aeFine", -100, 100);
  aeStartOffset = Spin("aeStartOffset", 0, 1 << 30);
  aeEndOffset = Spin("aeEndOffset", 0, 1 << 30);
  edtCaption = Named(new QLineEdit(this), "edtCaption");
  edtCaption->setMaxLength(255);
  lblFilename = Named(new QLabel(this), "lblFilename");
  btnChange = NamedButton(this, "btnChange", "Change");
  btnEdit = NamedButton(this, "btnEdit", "Edit");
  btnOk = NamedButton(this, "btnOk", "&Ok");
  btnCancel = NamedButton(this, "btnCancel", "&Cancel");
  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("File"), lblFilename);
  Form->addRow(QStringLiteral("Caption"), edtCaption);
  Form->addRow(QStringLiteral("Tune"), aeTune);
  Form->addRow(QStringLiteral("Fine"), aeFine);
  Form->addRow(QStringLiteral("Offset"), aeStartOffset);
  Form->addRow(QStringLiteral("Inset"), aeEndOffset);
  Body->addLayout(Form);
  auto* Row = new QHBoxLayout;
  Row->addWidget(btnChange);
  Row->addWidget(btnEdit);
  Row->addStretch(1);
  Row->addWidget(btnOk);
  Row->addWidget(btnCancel);
  Body->addLayout(Row);
  // Switches the dialog to another entry and shows that entry's values in place of those typed so
  // far. OK then writes to the newly chosen entry.
  connect(btnChange, &QPushButton::clicked, this, [this] {
    const Integer K = SelectAudioFileDialog(FRepository);
    if (K >= 0) ShowEntry(K);
  });
  // The wave editor opens the entry's file; a file saved under another
  // name becomes the entry's.
  connect(btnEdit, &QPushButton::clicked, this, [this] {
    // Updates the label alone, so values typed into the other fields survive the trip to the wave
    // editor.
    if (FRepository->EditInWaveEditor(FKey, FKey))
      if (const TAudioFileItem* E = FRepository->FindEntry(FKey)) lblFilename->setText(AnsiToQString(E->FileName()));
  });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // The values must reach the entry before accept ends the dialog; cancel skips this step and
    // leaves the entry's fields alone.
    Store();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowEntry(Key);
}

void TAForm_EditAudioFile::ShowEntry(Integer Key) {
  // Set before the lookup, so Store always aims at the entry asked for last. If that key has no
  // entry, the controls keep their content and Store writes nothing.
  FKey = Key;
  const TAudioFileItem* E = FRepository->FindEntry(Key);
  if (!E) return;
  aeTune->setValue(E->Tune());
  aeFine->setValue(E->Fine());
  edtCaption->setText(AnsiToQString(E->Caption));
  lblFilename->setText(AnsiToQString(E->FileName()));
  aeStartOffset->setValue(E->Value1);
  aeEndOffset->setValue(E->Value2);
}

void TAForm_EditAudioFile::Store() {
  // Looked up again and not kept from ShowEntry, so no pointer is held while other dialogs can
  // change the repository.
  TAudioFileItem* E = FRepository->FindEntry(FKey);
  if (!E) return;
  E->SetTune(SmallInt(aeTune->value()));
  E->SetFine(SmallInt(aeFine->value()));
  // The line edit limits characters, but the entry stores converted bytes, so the length is
  // limited again after the conversion.
  E->Caption = QStringToAnsi(edtCaption->text()).substr(0, kShortStringMax);
  E->Value1 = aeStartOffset->value();
  E->Value2 = aeEndOffset->value();
}

// A key without an entry is refused before the dialog is built. True means that OK was pressed,
// even if no value differs.
bool EditAudioFileDialog(TAudioFilesList* Repository, Integer Key) {
  if (!Repository || !Repository->HasKey(Key)) return false;
  TAForm_EditAudioFile F(Repository, Key);
  return ExecSongDialog(&F) == QDialog::Accepted;
}
