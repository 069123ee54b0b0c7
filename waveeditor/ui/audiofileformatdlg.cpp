/*
 * Edits the channels, sample rate and sample size of a wave format that belongs to the caller. The
 * launcher hands over the format's address, Initialize copies its values into the controls, and Ok
 * checks the rate and rebuilds the format in place before it closes the dialog. Cancel leaves the
 * format as it was. A value the controls can't show is left unselected, and Ok then keeps the
 * stored channel count or sample size; the rate has to be entered instead.
 */
#include "waveeditor/ui/audiofileformatdlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "waveeditor/ui/encoderoptions.h"

TAForm_AudioFileFormat::TAForm_AudioFileFormat(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_AudioFileFormat");
  setWindowTitle("Audio File Format");
  cbxFormat = new QComboBox(this);
  cbxFormat->setObjectName("cbxFormat");
  cbxFormat->addItem("PCM Wave");
  cbxSamplerate = new QComboBox(this);
  cbxSamplerate->setObjectName("cbxSamplerate");
  // Editable so that a rate missing from the list can be typed; OkClick checks the text.
  cbxSamplerate->setEditable(true);
  cbxChannels = new QComboBox(this);
  cbxChannels->setObjectName("cbxChannels");
  cbxChannels->addItems({"Mono", "Stereo"});
  rgBits = new QGroupBox("Bits", this);
  rgBits->setObjectName("rgBits");
  rbBits16 = new QRadioButton("16", rgBits);
  rbBits16->setObjectName("rbBits16");
  rbBits32 = new QRadioButton("32", rgBits);
  rbBits32->setObjectName("rbBits32");
  FBits = new QButtonGroup(this);
  // The button ids are the bit counts themselves, so checkedId() can be stored as the sample size
  // without a table.
  FBits->addButton(rbBits16, 16);
  FBits->addButton(rbBits32, 32);
  auto* bits = new QVBoxLayout(rgBits);
  bits->addWidget(rbBits16);
  bits->addWidget(rbBits32);
  btnOk = new QPushButton("&Ok", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");

  auto* grid = new QGridLayout;
  const char* captions[3] = {"Format", "Samplerate", "Channels"};
  QComboBox* fields[3] = {cbxFormat, cbxSamplerate, cbxChannels};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(captions[i], this);
    l->setBuddy(fields[i]);
    grid->addWidget(l, i, 0);
    grid->addWidget(fields[i], i, 1);
  }
  grid->addWidget(rgBits, 0, 2, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addLayout(buttons);

  connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The handler is a replaceable std::function, and calling an empty one would throw.
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (ExportHelpHandler) ExportHelpHandler(0);
  });
}

void TAForm_AudioFileFormat::Initialize() {
  std::vector<std::string> rates;
  FillSampleRateList(rates);
  // Cleared first, so a second call doesn't list the rates twice.
  cbxSamplerate->clear();
  for (const std::string& r : rates) cbxSamplerate->addItem(QString::fromStdString(r));
  cbxFormat->setCurrentIndex(0);
  if (!FFormat) return;
  // An unlisted rate selects nothing (and leaves the edit empty).
  int i = cbxSamplerate->findText(QString::number(FFormat->nSamplesPerSec));
  cbxSamplerate->setCurrentIndex(i);
  if (i < 0) cbxSamplerate->setEditText("");
  // An exclusive group refuses to uncheck its checked button. It is lifted here so that a format
  // of, say, 24 bits can leave both buttons clear.
  FBits->setExclusive(false);
  rbBits16->setChecked(FFormat->wBitsPerSample == 16);
  rbBits32->setChecked(FFormat->wBitsPerSample == 32);
  FBits->setExclusive(true);
  // A count other than 1 or 2, such as 6, selects nothing, and OkClick then keeps it.
  cbxChannels->setCurrentIndex(FFormat->nChannels == 1 ? 0 : FFormat->nChannels == 2 ? 1 : -1);
}

void TAForm_AudioFileFormat::OkClick() {
  if (!FFormat) return accept();
  bool ok = false;
  // toUInt reports failure for empty text, a minus sign or trailing letters, so ok has to be
  // tested along with the range.
  uint rate = cbxSamplerate->currentText().trimmed().toUInt(&ok);
  // A typed rate that is no number (or no usable rate) keeps the dialog open.
  if (!ok || rate < 1000 || rate > 384000) {
    ShowErrorMessage("'" + cbxSamplerate->currentText().toStdString() + "' is not a valid sample rate");
    return;
  }
  // Index 0 is Mono and 1 is Stereo, hence the plus one.
  Word channels = cbxChannels->currentIndex() >= 0 ? Word(cbxChannels->currentIndex() + 1) : FFormat->nChannels;
  // checkedId() is -1 when neither button is checked, and the stored size is kept.
  Word bits = FBits->checkedId() > 0 ? Word(FBits->checkedId()) : FFormat->wBitsPerSample;
  // The kept values were copied into locals above, before this call overwrites the format they
  // came from.
  MakePCMFormat(channels, rate, bits, *FFormat);
  accept();
}

bool ExecuteAudioFileFormatDialog(TWaveFormat& format) {
  TAForm_AudioFileFormat d;
  d.SetWaveFormat(&format);
  // Must follow SetWaveFormat: without a format Initialize fills the rate list but selects none of
  // the format's values.
  d.Initialize();
  return d.exec() == QDialog::Accepted;
}
