/*
 * Builds two fixed-size dialogs that edit a wave-format record owned by the caller. Both hand
 * their three lists to one shared helper, which fills the lists from the record and writes the
 * selections back. The caller links a record, asks the dialog to load it, then shows the dialog.
 * OK writes to the linked record before closing, while Cancel closes without touching it.
 */
#include "foundation/ui/controls/formatdialogs.h"
#include "foundation/ui/help/helpwindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <string>
#include <vector>

// Must run before InitFrom or WriteTo, whose list pointers are null until then. The parent widget
// owns the lists. The sample rates are left empty here and come from InitFrom.
void TFormatChoice::MakeLists(QWidget* parent) {
  cbSamplerate = new QComboBox(parent);
  cbSamplerate->setObjectName("cbSamplerate");
  cbBitsize = new QComboBox(parent);
  cbBitsize->setObjectName("cbBitsize");
  cbBitsize->addItems({"8", "16", "32"});
  cbChannels = new QComboBox(parent);
  cbChannels->setObjectName("cbChannels");
  cbChannels->addItems({"Mono", "Stereo"});
}

void TFormatChoice::InitFrom(const TWaveFormat& format) {
  std::vector<std::string> rates;
  FillSampleRateList(rates);
  cbSamplerate->clear();
  for (const std::string& r : rates) cbSamplerate->addItem(QString::fromStdString(r));
  // Rates are matched by their decimal text, so 48000 selects the entry "48000". An unlisted rate
  // falls back to 44100, and if that is missing too the index is -1 and nothing is selected.
  int i = cbSamplerate->findText(QString::number(format.nSamplesPerSec));
  if (i < 0) i = cbSamplerate->findText("44100");
  cbSamplerate->setCurrentIndex(i);
  // One channel maps to index 0 and two to index 1. Other counts clear the selection, so WriteTo
  // keeps the record's own count.
  cbChannels->setCurrentIndex(format.nChannels >= 1 && format.nChannels <= 2 ? format.nChannels - 1 : -1);
  switch (format.wBitsPerSample) {
    case 8: cbBitsize->setCurrentIndex(0); break;
    case 16: cbBitsize->setCurrentIndex(1); break;
    case 32: cbBitsize->setCurrentIndex(2); break;
    default: cbBitsize->setCurrentIndex(-1); break;
  }
}

void TFormatChoice::WriteTo(TWaveFormat& format) const {
  // A list without a selection leaves its field as the record had it.
  if (cbChannels->currentIndex() >= 0) format.nChannels = static_cast<Word>(cbChannels->currentIndex() + 1);
  // Index order must match the items added in MakeLists and the cases in InitFrom: index 1 is "16"
  // in all three.
  static const Word kBits[3] = {8, 16, 32};
  int b = cbBitsize->currentIndex();
  if (b >= 0 && b < 3) format.wBitsPerSample = kBits[b];
  bool ok = false;
  // With no rate selected the text is empty, the conversion fails and the record keeps its rate.
  uint rate = cbSamplerate->currentText().toUInt(&ok);
  if (ok) format.nSamplesPerSec = rate;
}

// Uses the widget's current size, so the size must be set first. Without a primary screen the
// widget stays where it is.
static void CentreOnScreen(QWidget* w) {
  if (QScreen* s = QGuiApplication::primaryScreen())
    w->move(s->availableGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
}

TAForm_GetFormatEx::TAForm_GetFormatEx(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_GetFormatEx");
  setWindowTitle("Format");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(195, 219);
  FChoice.MakeLists(this);
  cbSamplerate = FChoice.cbSamplerate;
  cbBitsize = FChoice.cbBitsize;
  cbChannels = FChoice.cbChannels;
  const char* captions[3] = {"Samplerate", "Bitsize", "Channels"};
  QComboBox* lists[3] = {cbSamplerate, cbBitsize, cbChannels};
  // Rows are 52 pixels apart, so the lists start at 26, 78 and 130. The last ends at 154, above
  // the buttons at 176.
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(captions[i], this);
    l->setObjectName(QString("Label%1").arg(i + 1));
    l->setGeometry(16, 8 + i * 52, 160, 16);
    lists[i]->setGeometry(16, 26 + i * 52, 160, 24);
  }
  btnOk = new QPushButton("&Ok", this);
  btnOk->setObjectName("btnOk");
  btnOk->setGeometry(16, 176, 75, 25);
  btnOk->setDefault(true);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(104, 176, 75, 25);
  // The record is written before accept(), so a caller that sees the dialog accepted can read the
  // new values at once.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    if (FFormat) FChoice.WriteTo(*FFormat);
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// SetWaveFormat only stores the pointer, so this has to be called after it to bring the lists in
// line with the record.
void TAForm_GetFormatEx::InitFromFormat() {
  if (FFormat) FChoice.InitFrom(*FFormat);
}

// One handler serves all instances. It is looked up at each click, so a replacement also affects
// dialogs already open.
std::function<void(Integer)> TAForm_ConvertFormat::HelpHandler = [](Integer Context) { ShowHelp(Context); };

TAForm_ConvertFormat::TAForm_ConvertFormat(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_ConvertFormat");
  setWindowTitle("Convert Sample Type");
  setProperty("helpContext", kHelpContext);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(253, 211);
  auto* from = new QLabel("From :", this);
  from->setObjectName("Label1");
  from->setGeometry(8, 8, 237, 16);
  lblFromFormat = new QLabel(this);
  lblFromFormat->setObjectName("lblFromFormat");
  lblFromFormat->setGeometry(16, 26, 229, 16);
  auto* to = new QLabel("To :", this);
  to->setObjectName("Label2");
  to->setGeometry(8, 52, 237, 16);
  FChoice.MakeLists(this);
  cbSamplerate = FChoice.cbSamplerate;
  cbBitsize = FChoice.cbBitsize;
  cbChannels = FChoice.cbChannels;
  const char* captions[3] = {"Samplerate", "Bitsize", "Channels"};
  QComboBox* lists[3] = {cbSamplerate, cbBitsize, cbChannels};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(captions[i], this);
    // Numbering starts at Label3 because the "From" and "To" captions already use Label1 and
    // Label2.
    l->setObjectName(QString("Label%1").arg(i + 3));
    l->setGeometry(16, 76 + i * 30, 80, 22);
    lists[i]->setGeometry(100, 74 + i * 30, 140, 24);
  }
  Button1 = new QPushButton("&Ok", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(8, 176, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton("&Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(89, 176, 75, 25);
  btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");
  btnHelp->setGeometry(170, 176, 75, 25);
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (FFormat) FChoice.WriteTo(*FFormat);
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (HelpHandler) HelpHandler(kHelpContext);
  });
  // Comes after setFixedSize because centring depends on the final size.
  CentreOnScreen(this);
}

QString TAForm_ConvertFormat::FormatText(const TWaveFormat& f) {
  // The rate is in Hz although the text says "khz": callers and users know it so.
  return QString("%1 khz , %2 channels , at %3 bps")
      .arg(f.nSamplesPerSec)
      .arg(f.nChannels)
      .arg(f.wBitsPerSample);
}

void TAForm_ConvertFormat::InitFromFormat() {
  if (!FFormat) return;
  FChoice.InitFrom(*FFormat);
  // The source text is set only here, so it goes on showing the original format while the user
  // changes the lists.
  lblFromFormat->setText(FormatText(*FFormat));
}
