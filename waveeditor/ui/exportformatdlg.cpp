/*
 * Lets the user pick the encoder for an export and, in a second dialog, a format of the
 * compression manager. The export dialog works directly on the caller's TAudioFormat: a newly
 * picked encoder is applied at once, and the view is then rebuilt from what the format reports
 * about itself. The chooser keeps two lists in step with its combo boxes, and its launcher checks
 * the choice before it changes the caller's format. InstallExportFormatDialogs puts these dialogs
 * and the option dialogs into the shared table the export code calls through.
 */
#include "waveeditor/ui/exportformatdlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "waveeditor/ui/audiofileformatdlg.h"
#include "waveeditor/ui/encoderoptions.h"

namespace {
// A null hint leaves the button without a tool tip.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(hint);
  return b;
}
}  // namespace

TAForm_ExportFormat::TAForm_ExportFormat(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_ExportFormat");
  setWindowTitle("Audio Format");
  gbFormat = new QGroupBox("Format", this);
  gbFormat->setObjectName("gbFormat");
  cbStyle = new QComboBox(this);
  cbStyle->setObjectName("cbStyle");
  cbStyle->setToolTip("Select which method to use , then click options to change formats .");
  lbFormat = new QListWidget(this);
  lbFormat->setObjectName("lbFormat");
  lbFormat->setToolTip("This is a description of the format of the output file .");
  moStyleInfo = new QPlainTextEdit(this);
  moStyleInfo->setObjectName("moStyleInfo");
  moStyleInfo->setReadOnly(true);
  btnOptions = MakeButton(this, "btnOptions", "Options ...", "Change the format properties of the output file .");
  btnOk = MakeButton(this, "btnOk", "&Ok");
  btnOk->setDefault(true);
  btnCancel = MakeButton(this, "btnCancel", "&Cancel");
  btnHelp = MakeButton(this, "btnHelp", "&Help");

  auto* use = new QHBoxLayout;
  auto* lbl = new QLabel("Use :", this);
  lbl->setBuddy(cbStyle);
  use->addWidget(lbl);
  use->addWidget(cbStyle, 1);
  use->addWidget(btnOptions);
  auto* group = new QVBoxLayout(gbFormat);
  group->addLayout(use);
  group->addWidget(lbFormat);
  group->addWidget(moStyleInfo);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* main = new QVBoxLayout(this);
  main->addWidget(gbFormat);
  main->addLayout(buttons);
  resize(420, 360);

  std::vector<std::string> names;
  TAudioFormat::FillEncoderNames(names);
  // The entries are in FillEncoderNames order, which SelectCurrentKind relies on when it uses the
  // encoder kind as an index.
  for (const std::string& n : names) cbStyle->addItem(QString::fromStdString(n));

  // activated fires for the user's picks and not for setCurrentIndex, so SelectCurrentKind can
  // move the list without calling StyleChosen again.
  connect(cbStyle, &QComboBox::activated, this, [this](int) { StyleChosen(); });
  connect(btnOptions, &QPushButton::clicked, this, [this] {
    if (!FFormat) return;
    // Set before EditOptions, so that a dialog opened from there can use this window as its owner.
    FFormat->OwnerWindow = this;
    if (FFormat->EditOptions()) RefreshView();
  });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // A pick was already applied by StyleChosen. This also covers an untouched list that shows its
    // first entry because the kind in use wasn't listed.
    if (FFormat) FFormat->SetEncoderKind(TAudioFormat::EncoderNameToKind(cbStyle->currentText().toStdString()));
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (ExportHelpHandler) ExportHelpHandler(0);
  });
}

// A null format is accepted: the list keeps its position and the view is emptied.
void TAForm_ExportFormat::SetAudioFormat(TAudioFormat* format) {
  FFormat = format;
  SelectCurrentKind();
  RefreshView();
}

void TAForm_ExportFormat::SelectCurrentKind() {
  if (!FFormat) return;
  std::vector<std::string> names;
  TAudioFormat::FillEncoderNames(names);
  Byte k = FFormat->EncoderKind();
  // The kind serves as the index; one beyond the list shows the first entry.
  cbStyle->setCurrentIndex(k < names.size() ? int(k) : 0);
}

void TAForm_ExportFormat::StyleChosen() {
  if (!FFormat) return;
  Byte wanted = TAudioFormat::EncoderNameToKind(cbStyle->currentText().toStdString());
  // The format may refuse the kind, so the result is read back below and not assumed.
  FFormat->SetEncoderKind(wanted);
  // A refused encoder: the list goes back to the kind in use.
  if (FFormat->EncoderKind() != wanted) SelectCurrentKind();
  RefreshView();
}

// Clears both views before the null test, so that no text of an earlier format stays. The format
// describes itself, so this needs no case for each encoder.
void TAForm_ExportFormat::RefreshView() {
  lbFormat->clear();
  moStyleInfo->clear();
  if (!FFormat) return;
  std::vector<std::string> lines;
  FFormat->Describe(lines);
  for (const std::string& l : lines) lbFormat->addItem(QString::fromStdString(l));
  std::string info;
  FFormat->GetEncoderInfo(info);
  moStyleInfo->setPlainText(QString::fromStdString(info));
}

bool ExecuteExportFormatDialog(TAudioFormat& format) {
  TAForm_ExportFormat d;
  d.SetAudioFormat(&format);
  return d.exec() == QDialog::Accepted;
}

// ---- Compression manager chooser ------------------------------------------------------

TAForm_AcmFormatChooser::TAForm_AcmFormatChooser(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_AcmFormatChooser");
  setWindowTitle("Select Format For Export");
  cbFormatTag = new QComboBox(this);
  cbFormatTag->setObjectName("cbFormatTag");
  cbAttributes = new QComboBox(this);
  cbAttributes->setObjectName("cbAttributes");
  btnOk = MakeButton(this, "btnOk", "&Ok");
  btnOk->setDefault(true);
  btnCancel = MakeButton(this, "btnCancel", "&Cancel");
  btnHelp = MakeButton(this, "btnHelp", "&Help");
  auto* main = new QVBoxLayout(this);
  main->addWidget(new QLabel("&Format:", this));
  main->addWidget(cbFormatTag);
  main->addWidget(new QLabel("&Attributes:", this));
  main->addWidget(cbAttributes);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  main->addLayout(buttons);

  // FTags runs parallel to the entries of cbFormatTag: entry 2 of the box is FTags[2]. Sorting the
  // box alone would break this.
  FTags = acm::acmFormatTags();
  for (Word t : FTags) {
    std::string name;
    AcmFormatTagName(t, name);
    cbFormatTag->addItem(QString::fromStdString(name));
  }
  // Connected after the box is filled, since adding the first item already changes the current
  // index. The call at the end of the constructor then fills the attributes once.
  connect(cbFormatTag, &QComboBox::currentIndexChanged, this, [this](int) { FillAttributes(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (ExportHelpHandler) ExportHelpHandler(0);
  });
  FillAttributes();
}

// Rebuilds FFormats and cbAttributes together, so that an index in the box is also an index in the
// vector.
void TAForm_AcmFormatChooser::FillAttributes() {
  cbAttributes->clear();
  FFormats.clear();
  int t = cbFormatTag->currentIndex();
  // With no tags the index is -1, and both lists stay empty.
  if (t < 0 || t >= int(FTags.size())) return;
  FFormats = acm::acmEnumFormats(FTags[size_t(t)]);
  for (const TAcmFormat& f : FFormats) {
    std::string text;
    AcmFormatDetailsName(f, text);
    // Whole-number division: 176400 bytes per second shows as 172 kb/sec.
    cbAttributes->addItem(QString("%1   %2 kb/sec").arg(QString::fromStdString(text)).arg(f.AvgBytesPerSec / 1024));
  }
}

// Preselects the given format. An unknown tag leaves the chooser as the constructor set it, and a
// known tag without matching details leaves the first attribute selected.
void TAForm_AcmFormatChooser::InitFromFormat(const TAcmFormat& format) {
  for (size_t t = 0; t < FTags.size(); ++t) {
    if (FTags[t] != format.FormatTag) continue;
    cbFormatTag->setCurrentIndex(int(t));
    // If the tag changed, the signal has already filled the list; filling it again does no harm,
    // because it starts by clearing.
    FillAttributes();
    for (size_t i = 0; i < FFormats.size(); ++i)
      if (FFormats[i].Channels == format.Channels && FFormats[i].SamplesPerSec == format.SamplesPerSec &&
          FFormats[i].BitsPerSample == format.BitsPerSample)
        cbAttributes->setCurrentIndex(int(i));
  }
}

// Returns an empty format when nothing is selected, which the launcher passes on to its check.
TAcmFormat TAForm_AcmFormatChooser::Chosen() const {
  int i = cbAttributes->currentIndex();
  return i >= 0 && i < int(FFormats.size()) ? FFormats[size_t(i)] : TAcmFormat();
}

// Writes to format in one place, after the check has passed, so a cancelled or rejected choice
// leaves the caller's value as it was.
bool ChooseAcmExportFormat(TAcmFormat& format, QWidget* owner) {
  TAForm_AcmFormatChooser chooser(owner);
  chooser.InitFromFormat(format);
  if (chooser.exec() != QDialog::Accepted) return false;
  TAcmFormat target;
  // The check puts the usable format into target, which may differ from the chosen one, so target
  // is what gets stored.
  switch (AcmCheckChosenFormat(chooser.Chosen(), target)) {
    case acNoMatch:
      ShowErrorMessage("Could not match format");
      return false;
    case acNotHandled:
      QMessageBox::information(owner, "Information", "The format you chose cannot be handled");
      return false;
    case acNoConversion:
      QMessageBox::information(owner, "Information",
                               "The format you chose cannot be handled , try a different setting for the format "
                               "type , or another format .");
      return false;
    // An adjusted format is still accepted; the user is told and control goes on to the
    // assignment.
    case acAdjusted:
      QMessageBox::information(owner, "Information",
                               "The format you chose was adjusted slightly for compatibilty , because the format "
                               "you chose was not able to handle PCM input at desired settings . The difference "
                               "should be minimal .");
      break;
    case acOk:
      break;
  }
  format = target;
  return true;
}

void InstallExportFormatDialogs() {
  // A reference to the shared table, so the assignments take effect for the export code. Calling
  // this again just replaces the entries.
  TAudioFormatDialogs& d = AudioFormatDialogs();
  d.AudioFileFormat = [](TWaveFormat& f) { return ExecuteAudioFileFormatDialog(f); };
  // The owner arrives as an untyped pointer, so the caller must pass a QWidget or null.
  d.AcmFormat = [](TAcmFormat& f, void* owner) { return ChooseAcmExportFormat(f, static_cast<QWidget*>(owner)); };
  d.BladeEncOptions = [](TBladeEncConfig& c) { return ExecuteBladeEncOptionsDialog(c); };
  // Passes no rectangle, so the LAME dialog opens where Qt places it.
  d.LameOptions = [](TLameConfig& c) { return ExecuteLameOptionsDialog(c); };
  d.VorbisOptions = [](TVorbisEncSettings& s) { return ExecuteOggVorbisOptionsDialog(s); };
}
