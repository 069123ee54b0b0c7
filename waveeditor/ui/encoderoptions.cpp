/*
 * Builds the option dialogs for BladeEnc, LAME and Ogg Vorbis on one common frame. A launcher
 * gives the dialog a pointer to the caller's settings record, loads the record into the controls
 * and runs the dialog. Ok calls the dialog's StoreChoice, which writes the controls back to the
 * same record before the dialog is accepted, while Cancel writes nothing. Loading has to come
 * after the pointer is set, since load and store both return at once without a record. Several
 * lists depend on their order, because a position in the list stands for a stored number.
 */
#include "waveeditor/ui/encoderoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnsysutils.h"
#include "waveeditor/export/encoderutils.h"
#include "foundation/ui/help/helpwindow.h"

// Callers test it before the call, so it may also be set to an empty function to switch help off.
std::function<void(Integer context)> ExportHelpHandler = [](Integer Context) { ShowHelp(Context); };

namespace {

QComboBox* MakeCombo(QWidget* parent, const char* name, const char* hint) {
  auto* c = new QComboBox(parent);
  // The object name lets findChild reach the control from outside the class.
  c->setObjectName(name);
  c->setToolTip(hint);
  return c;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  c->setToolTip(hint);
  return c;
}

void AddItems(QComboBox* c, const TStringList& items) {
  // Appends in the given order without clearing. Where a dialog stores an index, that order
  // decides what the index means.
  for (const std::string& s : items) c->addItem(QString::fromStdString(s));
}

// Selects the entry with the text, else the fallback entry.
void SelectText(QComboBox* c, const QString& text, const QString& fallback) {
  // findText compares the whole text with case. If the fallback is missing too, i stays -1 and
  // nothing is selected.
  int i = c->findText(text);
  if (i < 0) i = c->findText(fallback);
  c->setCurrentIndex(i);
}

// A stored index outside the list keeps its value: nothing is selected, and
// OK then writes back what was stored.
void SelectIndex(QComboBox* c, Integer index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1); }

void AddRow(QGridLayout* g, int row, QWidget* parent, const char* caption, QWidget* field) {
  auto* l = new QLabel(caption, parent);
  l->setBuddy(field);
  g->addWidget(l, row, 0);
  g->addWidget(field, row, 1);
}

}  // namespace

// Has to run before Show, because the label pointers are null until then.
void TEncoderVersionLabels::Make(QWidget* parent, QGroupBox* group) {
  auto* v = new QVBoxLayout(group);
  // Pointers to the member pointers, so the loop can create a label and store it in the right
  // member.
  QLabel** labels[4] = {&lblDLLVersion, &lblVersion, &lblDate, &lblHomepage};
  const char* names[4] = {"lblDLLVersion", "lblVersion", "lblDate", "lblHomepage"};
  for (int i = 0; i < 4; ++i) {
    *labels[i] = new QLabel(parent);
    (*labels[i])->setObjectName(names[i]);
    // The layout belongs to the group box, so adding a label here also makes the group its parent.
    v->addWidget(*labels[i]);
  }
}

void TEncoderVersionLabels::Show(const TBEVersion& ver) {
  lblDLLVersion->setText(QString("DLL Version : %1.%2").arg(ver.DLLMajorVersion).arg(ver.DLLMinorVersion));
  lblVersion->setText(QString("Version : %1.%2").arg(ver.MajorVersion).arg(ver.MinorVersion));
  // Day 5, month 3 and year 2001 read "Date : 5-3/2001".
  lblDate->setText(QString("Date : %1-%2/%3").arg(ver.Day).arg(ver.Month).arg(ver.Year));
  lblHomepage->setText("Homepage : " + QString::fromStdString(ver.HomePage));
}

// Runs before the derived constructors, so they find the three buttons ready to place. It adds no
// layout of its own; the derived dialog does that.
TEncoderDialog::TEncoderDialog(QWidget* parent, Integer helpContext) : QDialog(parent), FHelpContext(helpContext) {
  // Also kept as a dynamic property, so code that knows just a QWidget can read the topic.
  setProperty("helpContext", helpContext);
  btnOk = new QPushButton("&Ok", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");
  // StoreChoice is pure virtual here, but the call happens on a click, when the derived dialog is
  // complete. It comes before accept() so that the record is up to date once exec() returns.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    StoreChoice();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    if (ExportHelpHandler) ExportHelpHandler(FHelpContext);
  });
}

namespace {
QHBoxLayout* ButtonRow(TEncoderDialog* d) {
  auto* h = new QHBoxLayout;
  // The stretch takes the spare width and pushes the buttons to the right.
  h->addStretch();
  h->addWidget(d->btnOk);
  h->addWidget(d->btnCancel);
  h->addWidget(d->btnHelp);
  return h;
}

// The check boxes come back through references to the caller's own members, so the BladeEnc and
// LAME dialogs get the same four flags with the same object names.
void MakeFlags(QWidget* parent, QGroupBox* group, QCheckBox*& priv, QCheckBox*& crc, QCheckBox*& orig,
               QCheckBox*& copy) {
  priv = MakeCheck(parent, "cbPrivate", "Private", "Mark as private");
  crc = MakeCheck(parent, "cbCRC", "CRC Checksums", "Use checksums");
  orig = MakeCheck(parent, "cbOriginal", "Original", "Mark as original");
  copy = MakeCheck(parent, "cbCopyright", "Copyright", "Mark as copyrighted");
  auto* v = new QVBoxLayout(group);
  // The group's layout takes the boxes over from the parent they were made with.
  for (QCheckBox* c : {priv, crc, orig, copy}) v->addWidget(c);
}
}  // namespace

// ---- BladeEnc ---------------------------------------------------------------------

TAForm_MP3FormatOptions::TAForm_MP3FormatOptions(QWidget* parent) : TEncoderDialog(parent, 0) {
  setObjectName("AForm_MP3FormatOptions");
  setWindowTitle("BladeEnc MP3 Encoder Options");
  cbxSamplerate = MakeCombo(this, "cbxSamplerate", "Samplerate of output stream in hertz .");
  cbxBitrates = MakeCombo(this, "cbxBitrates", "Kilobytes per second");
  cbxChannels = MakeCombo(this, "cbxChannels", "Channel mode - Stereo is highest quality .");
  gbFlags = new QGroupBox("&Flags", this);
  gbFlags->setObjectName("gbFlags");
  gbFlags->setToolTip("Flags");
  MakeFlags(this, gbFlags, cbPrivate, cbCRC, cbOriginal, cbCopyright);
  gbVersion = new QGroupBox("Version :", this);
  gbVersion->setObjectName("gbVersion");
  Version.Make(this, gbVersion);

  TBEVersion v;
  BladeVersion(v);
  Version.Show(v);
  cbxSamplerate->addItems({"32000", "44100", "48000"});
  // The order is tied to kModes in StoreChoice and to the mode test in LoadFromConfig; a new or
  // moved entry needs both changed.
  cbxChannels->addItems({"Stereo", "Dual Channel", "Mono"});
  TStringList rates;
  FillBitrates(rates);
  // The bitrates are listed as plain numbers, which LoadFromConfig finds by text and StoreChoice
  // turns back into a number.
  AddItems(cbxBitrates, rates);

  auto* grid = new QGridLayout;
  AddRow(grid, 0, this, "Samplerate", cbxSamplerate);
  AddRow(grid, 1, this, "Kb/s", cbxBitrates);
  AddRow(grid, 2, this, "Mode", cbxChannels);
  auto* top = new QHBoxLayout;
  top->addLayout(grid);
  top->addWidget(gbFlags);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(gbVersion);
  main->addLayout(ButtonRow(this));
}

void TAForm_MP3FormatOptions::LoadFromConfig() {
  if (!FConfig) return;
  // A stored rate that isn't listed, such as 22050, shows as 44100, and Ok then stores 44100.
  SelectText(cbxSamplerate, QString::number(FConfig->SampleRate), "44100");
  SelectText(cbxBitrates, QString::number(FConfig->Bitrate), "128");
  // Mode 2 is Dual Channel and 3 is Mono; other values show as Stereo.
  cbxChannels->setCurrentIndex(FConfig->Mode == 2 ? 1 : FConfig->Mode == 3 ? 2 : 0);
  // Any nonzero value counts as set here, while StoreChoice writes exactly 1 or 0.
  cbPrivate->setChecked(FConfig->Private != 0);
  cbCRC->setChecked(FConfig->CRC != 0);
  cbOriginal->setChecked(FConfig->Original != 0);
  cbCopyright->setChecked(FConfig->Copyright != 0);
}

void TAForm_MP3FormatOptions::StoreChoice() {
  if (!FConfig) return;
  FConfig->SampleRate = cbxSamplerate->currentText().toUInt();
  FConfig->Bitrate = Word(cbxBitrates->currentText().toUInt());
  // Turns the list position into the mode number: position 1, Dual Channel, is stored as 2.
  static const Byte kModes[3] = {0, 2, 3};
  int m = cbxChannels->currentIndex();
  // With nothing selected the index is -1, and the stored mode stays.
  if (m >= 0 && m < 3) FConfig->Mode = kModes[m];
  FConfig->Private = cbPrivate->isChecked() ? 1 : 0;
  FConfig->CRC = cbCRC->isChecked() ? 1 : 0;
  FConfig->Original = cbOriginal->isChecked() ? 1 : 0;
  FConfig->Copyright = cbCopyright->isChecked() ? 1 : 0;
}

// ---- LAME -------------------------------------------------------------------------

TAForm_LameOptions::TAForm_LameOptions(QWidget* parent) : TEncoderDialog(parent, 0) {
  setObjectName("AForm_LameOptions");
  setWindowTitle("Lame MP3 Encoder Options");
  cbResampleRate = MakeCombo(this, "cbResampleRate", "Audio resampling rate");
  cbBitrate = MakeCombo(this, "cbBitrate", "Kilobytes per second");
  cbMode = MakeCombo(this, "cbMode", "Mode of output stream");
  cbMaxBitRate = MakeCombo(this, "cbMaxBitRate", "Max bitrate for VBR");
  cbQuality = MakeCombo(this, "cbQuality", "MP3 quality");
  gbFlags = new QGroupBox("&Flags", this);
  gbFlags->setObjectName("gbFlags");
  gbFlags->setToolTip("Flags");
  MakeFlags(this, gbFlags, cbPrivate, cbCRC, cbOriginal, cbCopyright);
  gbVBR = new QGroupBox("&Variable Bitrate Options", this);
  gbVBR->setObjectName("gbVBR");
  cbVBRQuality = MakeCombo(this, "cbVBRQuality", "VBR quality . 0 is highest quality");
  cbVBR = MakeCheck(this, "cbVBR", "VBR", "Enable VBR , otherwise use CBR (Constant Bitrate)");
  cbWriteVBRHeader = MakeCheck(this, "cbWriteVBRHeader", "Write VBR header", "Wriet VBR header");
  auto* vbr = new QGridLayout(gbVBR);
  AddRow(vbr, 0, this, "VBR Quality", cbVBRQuality);
  // The two check boxes carry their own captions, so they span both columns of the grid.
  vbr->addWidget(cbVBR, 1, 0, 1, 2);
  vbr->addWidget(cbWriteVBRHeader, 2, 0, 1, 2);
  gbVersion = new QGroupBox("L.A.M.E. Version :", this);
  gbVersion->setObjectName("gbVersion");
  gbVersion->setToolTip("Information about LAME version used .");
  Version.Make(this, gbVersion);

  // The entries run from 0 to 9 in order, so the index is the quality value and can be stored as
  // it is.
  for (int i = 0; i <= 9; ++i) cbVBRQuality->addItem(QString::number(i));
  TStringList list;
  FillResampleRates(list);
  AddItems(cbResampleRate, list);
  FillBitrates(list);
  AddItems(cbBitrate, list);
  // The same list fills both boxes, so a bitrate offered as the normal one is also offered as the
  // maximum.
  AddItems(cbMaxBitRate, list);
  list.clear();
  FillModeNames(list);
  AddItems(cbMode, list);
  FillQualityNames(list);
  // StoreChoice saves the position in this list as Preset, so its order is part of the stored
  // setting.
  AddItems(cbQuality, list);
  TBEVersion v;
  LameVersion(v);
  Version.Show(v);

  auto* grid = new QGridLayout;
  AddRow(grid, 0, this, "Resample", cbResampleRate);
  AddRow(grid, 1, this, "Bitrate", cbBitrate);
  AddRow(grid, 2, this, "Mode", cbMode);
  AddRow(grid, 3, this, "Max Bitrate", cbMaxBitRate);
  AddRow(grid, 4, this, "Quality", cbQuality);
  auto* right = new QVBoxLayout;
  right->addWidget(gbFlags);
  right->addWidget(gbVBR);
  auto* top = new QHBoxLayout;
  top->addLayout(grid);
  top->addLayout(right);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(gbVersion);
  main->addLayout(ButtonRow(this));
}

// Rates and bitrates are looked up by text, mode and qualities by index. The two groups treat an
// unknown value differently: the first falls back to the first entry, the second selects nothing.
void TAForm_LameOptions::LoadFromConfig() {
  if (!FConfig) return;
  cbCopyright->setChecked(FConfig->Copyright != 0);
  cbPrivate->setChecked(FConfig->Private != 0);
  cbOriginal->setChecked(FConfig->Original != 0);
  cbCRC->setChecked(FConfig->CRC != 0);
  cbVBR->setChecked(FConfig->EnableVBR != 0);
  cbWriteVBRHeader->setChecked(FConfig->WriteVBRHeader != 0);
  SelectIndex(cbVBRQuality, FConfig->VBRQuality);
  // A rate of 0 is shown under the name "default"; other rates are shown as their number.
  QString resample = FConfig->ReSampleRate == 0 ? "default" : QString::number(FConfig->ReSampleRate);
  int i = cbResampleRate->findText(resample);
  // An unlisted rate shows the first entry, and Ok then stores that entry's rate.
  cbResampleRate->setCurrentIndex(i < 0 ? 0 : i);
  SelectIndex(cbMode, FConfig->Mode);
  SelectIndex(cbQuality, FConfig->Preset);
  i = cbBitrate->findText(QString::number(FConfig->Bitrate));
  cbBitrate->setCurrentIndex(i < 0 ? 0 : i);
  i = cbMaxBitRate->findText(QString::number(FConfig->MaxBitrate));
  cbMaxBitRate->setCurrentIndex(i < 0 ? 0 : i);
}

// The counterpart of LoadFromConfig: names and numbers go back into the record, and an index box
// with no selection leaves its stored value alone.
void TAForm_LameOptions::StoreChoice() {
  if (!FConfig) return;
  FConfig->ReSampleRate = ResampleNameToRate(cbResampleRate->currentText().toStdString());
  // Stored by name but loaded by index, so the two agree only while the position of a name in the
  // mode list equals its mode number.
  if (cbMode->currentIndex() >= 0) FConfig->Mode = ModeNameToMode(cbMode->currentText().toStdString());
  if (cbQuality->currentIndex() >= 0) FConfig->Preset = cbQuality->currentIndex();
  if (cbVBRQuality->currentIndex() >= 0) FConfig->VBRQuality = cbVBRQuality->currentIndex();
  FConfig->Bitrate = cbBitrate->currentText().toUInt();
  FConfig->MaxBitrate = cbMaxBitRate->currentText().toUInt();
  // A set flag is stored as -1 here, not as 1 like in the BladeEnc dialog. LoadFromConfig tests
  // for nonzero and accepts either.
  FConfig->Copyright = cbCopyright->isChecked() ? -1 : 0;
  FConfig->Private = cbPrivate->isChecked() ? -1 : 0;
  FConfig->Original = cbOriginal->isChecked() ? -1 : 0;
  FConfig->CRC = cbCRC->isChecked() ? -1 : 0;
  FConfig->EnableVBR = cbVBR->isChecked() ? -1 : 0;
  FConfig->WriteVBRHeader = cbWriteVBRHeader->isChecked() ? -1 : 0;
}

// ---- Ogg Vorbis -------------------------------------------------------------------

TAForm_OggVorbis::TAForm_OggVorbis(QWidget* parent) : TEncoderDialog(parent, 0) {
  setObjectName("AForm_OggVorbis");
  setWindowTitle("Ogg Vorbis");
  cbChannels = MakeCombo(this, "cbChannels", "");
  cbSamplerate = MakeCombo(this, "cbSamplerate", "");
  cbQuality = MakeCombo(this, "cbQuality", "");
  gbVersion = new QGroupBox("Ogg Vorbis Version :", this);
  gbVersion->setObjectName("gbVersion");
  Version.Make(this, gbVersion);

  TStringList list;
  FillChannelNames(list);
  AddItems(cbChannels, list);
  FillSampleRateList(list);
  AddItems(cbSamplerate, list);
  // Written with one decimal to match the text LoadFromSettings makes from the stored quality.
  for (const char* q : {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}) cbQuality->addItem(q);

  auto* grid = new QGridLayout;
  AddRow(grid, 0, this, "Channels", cbChannels);
  AddRow(grid, 1, this, "Samplerate", cbSamplerate);
  AddRow(grid, 2, this, "Quality", cbQuality);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addWidget(gbVersion);
  main->addLayout(ButtonRow(this));
}

void TAForm_OggVorbis::LoadFromSettings() {
  if (!FSettings) return;
  // A channel count other than 1 or 2 selects nothing, and StoreChoice then keeps it.
  cbChannels->setCurrentIndex(FSettings->Channels == 1 ? 0 : FSettings->Channels == 2 ? 1 : -1);
  SelectText(cbSamplerate, QString::number(FSettings->SampleRate), "44100");
  // Looked up as text with one decimal, which avoids comparing floats: a stored 0.7 finds the
  // entry "0.7". A value with no entry shows the first one, 0.1.
  int i = cbQuality->findText(QString::fromStdString(FloatToStrF(FSettings->Quality, 1)));
  cbQuality->setCurrentIndex(i < 0 ? 0 : i);
  TBEVersion v;
  // The version is asked for at loading, not in the constructor, so the labels stay blank until
  // settings have been loaded.
  VorbisVersion(v);
  Version.Show(v);
}

void TAForm_OggVorbis::StoreChoice() {
  if (!FSettings) return;
  // Without this test an empty selection would pass an empty name to the conversion.
  if (cbChannels->currentIndex() >= 0)
    FSettings->Channels = Cardinal(ChannelNameToCount(cbChannels->currentText().toStdString()));
  FSettings->SampleRate = cbSamplerate->currentText().toUInt();
  // QString's toFloat reads the C locale's decimal point, so "0.7" is understood whatever the
  // user's language.
  FSettings->Quality = cbQuality->currentText().toFloat();
}

// ---- Launchers --------------------------------------------------------------------

bool ExecuteBladeEncOptionsDialog(TBladeEncConfig& config) {
  // The dialog lives on the stack and ends with this call, so its pointer to the caller's record
  // can't outlive the record.
  TAForm_MP3FormatOptions d;
  d.SetConfig(&config);
  d.LoadFromConfig();
  return d.exec() == QDialog::Accepted;
}

bool ExecuteLameOptionsDialog(TLameConfig& config, const QRect& bounds) {
  TAForm_LameOptions d;
  // One coordinate of -1 is enough to ignore the rectangle: a left of 100 with a top of -1 leaves
  // the placement to Qt.
  if (bounds.left() != -1 && bounds.top() != -1) d.setGeometry(bounds);
  d.SetConfig(&config);
  d.LoadFromConfig();
  return d.exec() == QDialog::Accepted;
}

bool ExecuteOggVorbisOptionsDialog(TVorbisEncSettings& settings) {
  TAForm_OggVorbis d;
  d.SetSettings(&settings);
  // Also fills the version labels, so skipping it would leave them blank as well as the boxes.
  d.LoadFromSettings();
  return d.exec() == QDialog::Accepted;
}
