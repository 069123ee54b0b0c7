/*
 * Puts the rack's questions and messages to the user and supplies its small pictures and the
 * caption lookup. Each question first looks for an installed handler and lets it answer; without
 * one it runs a modal Qt dialog and turns the result into the same return value. The handlers are
 * kept in function-local statics that the setters and the hook registrations share. The pictures
 * are painted into fresh images on each call, and the lookup searches a fixed table, so neither
 * depends on the dialogs.
 */
#include "rack/ui/rackdialogs.h"
#include "foundation/base/hookregistry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>

#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"

namespace {

// The static is built on the first call, so no use can come before its construction, whatever
// order the program's globals start in. The four accessors below work the same way.
TInfoMessageHandler& InfoHandler() {
  static TInfoMessageHandler H;
  return H;
}
TAskIntegerHandler& AskIntHandler() {
  static TAskIntegerHandler H;
  return H;
}
TAskSongTimeHandler& AskTimeHandler() {
  static TAskSongTimeHandler H;
  return H;
}
TAboutCardHandler& AboutHandler() {
  static TAboutCardHandler H;
  return H;
}

TAskOkIgnoreHandler& OkIgnoreHandler() {
  static TAskOkIgnoreHandler H;
  return H;
}

}  // namespace

void SetAskOkIgnoreHandler(TAskOkIgnoreHandler Handler) { OkIgnoreHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetAskOkIgnoreHandler", Answer, OkIgnoreHandler());

TOkIgnoreAnswer AskOkIgnore(const std::string& Text) {
  if (OkIgnoreHandler()) return OkIgnoreHandler()(Text);
  QMessageBox Box(QMessageBox::Question, QStringLiteral("Vorna KQ"), AnsiToQString(Text),
                  QMessageBox::Ok | QMessageBox::Ignore);
  const int R = Box.exec();
  if (R == QMessageBox::Ok) return TOkIgnoreAnswer::Ok;
  if (R == QMessageBox::Ignore) return TOkIgnoreAnswer::Ignore;
  // A result that is neither of the two buttons counts as Cancel.
  return TOkIgnoreAnswer::Cancel;
}

void SetInfoMessageHandler(TInfoMessageHandler Handler) { InfoHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetInfoMessageHandler", Answer, InfoHandler());
void SetAskIntegerHandler(TAskIntegerHandler Handler) { AskIntHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetAskIntegerHandler", Program, AskIntHandler());
void SetAskSongTimeHandler(TAskSongTimeHandler Handler) { AskTimeHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetAskSongTimeHandler", Answer, AskTimeHandler());
void SetAboutCardHandler(TAboutCardHandler Handler) { AboutHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetAboutCardHandler", Answer, AboutHandler());

void ShowInfoMessage(const std::string& Text) {
  if (InfoHandler()) {
    InfoHandler()(Text);
    return;
  }
  QMessageBox::information(nullptr, QStringLiteral("Vorna KQ"), AnsiToQString(Text));
}

bool AskIntegerValue(const std::string& Caption, const std::string& Prompt, Integer Default,
                     Integer& Value) {
  // Set before anything is asked, so a cancelled Qt box leaves the default in Value.
  Value = Default;
  if (AskIntHandler()) {
    // The handler writes to a local copy. If it stores 7 and then returns false, the caller still
    // gets Default and not the 7.
    Integer V = Default;
    if (!AskIntHandler()(Caption, Prompt, Default, V)) {
      Value = Default;
      return false;
    }
    Value = V;
    return true;
  }
  bool Ok = false;
  // The lower limit is one above the smallest 32-bit integer, which keeps the range symmetric
  // around zero.
  const int V = QInputDialog::getInt(nullptr, AnsiToQString(Caption), AnsiToQString(Prompt), Default,
                                     -2147483647, 2147483647, 1, &Ok);
  if (Ok) Value = V;
  return Ok;
}

// An installed handler takes over completely, including what AbsTick holds when it returns false.
// The dialog leaves AbsTick untouched on Cancel.
bool AskSongTime(const std::string& Caption, const TSongTimeQuestion& Start, Integer& AbsTick) {
  if (AskTimeHandler()) return AskTimeHandler()(Caption, Start, AbsTick);
  QDialog D;
  D.setWindowTitle(AnsiToQString(Caption));
  auto* Form = new QFormLayout;
  auto* Bar = new QSpinBox(&D);
  Bar->setObjectName("aeBar");
  // The range has to be set before the value: a QSpinBox starts out with 0 to 99 and would cut bar
  // 120 down to 99.
  Bar->setRange(1, 32767);
  Bar->setValue(Start.Bar);
  auto* Beat = new QSpinBox(&D);
  Beat->setObjectName("aeBeat");
  // Beats count from 1, so a meter of 4 allows 1 to 4. The lower bound of 1 keeps the range valid
  // when BeatsPerBar is zero.
  Beat->setRange(1, std::max<Integer>(1, Start.BeatsPerBar));
  Beat->setValue(Start.Beat);
  auto* Tick = new QSpinBox(&D);
  Tick->setObjectName("aeTick");
  // Ticks count from 0, so 120 ticks per beat allow 0 to 119.
  Tick->setRange(0, std::max<Integer>(0, Start.TicksPerBeat - 1));
  Tick->setValue(Start.Tick);
  Form->addRow(QStringLiteral("Bar"), Bar);
  Form->addRow(QStringLiteral("Beat"), Beat);
  Form->addRow(QStringLiteral("Tick"), Tick);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &D);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &D, &QDialog::reject);
  auto* L = new QVBoxLayout(&D);
  L->addLayout(Form);
  L->addWidget(Buttons);
  if (D.exec() != QDialog::Accepted) return false;
  // The answer is measured from the start position in the meter found
  // there; bars before it keep their own lengths.
  const Integer PerBar = Start.TicksPerBeat * Start.BeatsPerBar;
  // How far the start lies inside its own bar. With 120 ticks per beat and 4 beats per bar, a
  // start at bar 3, beat 2, tick 30 (absolute tick 1110) gives 150.
  const Integer StartOffset = (Start.Beat - 1) * Start.TicksPerBeat + Start.Tick;
  // Continuing that example, the answer bar 5, beat 1, tick 0 gives 2 * 480 + 0 + 0 - 150 = 810,
  // and 1110 + 810 = 1920 is the absolute tick.
  const Integer Offset = (Bar->value() - Start.Bar) * PerBar + (Beat->value() - 1) * Start.TicksPerBeat +
                         Tick->value() - StartOffset;
  // An answer before the start makes Offset negative; the result stops at tick 0.
  AbsTick = std::max<Integer>(0, Start.StartTick + Offset);
  return true;
}

// A handler gets the texts but not Parent. Otherwise the dialog lives on the stack and takes its
// labels, layout and buttons with it when the call returns.
void ShowAboutCard(QWidget* Parent, const TAboutCardTexts& Texts) {
  if (AboutHandler()) {
    AboutHandler()(Texts);
    return;
  }
  QDialog D(Parent);
  D.setObjectName("TAForm_AboutCard");
  D.setWindowTitle(QStringLiteral("About"));
  D.resize(320, 220);
  auto* L = new QVBoxLayout(&D);
  // Makes a wrapping label with a name it can be found by, and returns it so that the description
  // can be adjusted further.
  auto Add = [&](const char* Name, const std::string& Text) {
    auto* Lbl = new QLabel(AnsiToQString(Text), &D);
    Lbl->setObjectName(Name);
    Lbl->setWordWrap(true);
    L->addWidget(Lbl);
    return Lbl;
  };
  Add("lblName", Texts.Name);
  Add("lblAuthor", "Author : " + Texts.Author);
  Add("lblVersion", "Version : " + Texts.Version);
  QLabel* Desc = Add("lblDescriptionText", Texts.Description);
  // Taken from the size set above, 320 - 23 = 297 pixels, so the long text wraps at a known width
  // before the dialog is first laid out.
  Desc->setFixedWidth(D.width() - 23);
  Desc->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The stretch takes the spare height and keeps the OK button at the bottom.
  L->addStretch(1);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &D);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, &QDialog::accept);
  L->addWidget(Buttons);
  D.exec();
}

// ---- Pictures ------------------------------------------------------------------

namespace {

// The pictures are drawn here rather than loaded: a 24 x 24 glyph per card
// kind on a transparent ground.
QImage KindGlyph(const QColor& Face, const QColor& Mark, int Shape) {
  QImage I(24, 24, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the ground must be cleared before anything is drawn on
  // it.
  I.fill(Qt::transparent);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing, true);
  // The outlines below use half-pixel coordinates: with antialiasing, a one-pixel pen centred on
  // 2.5 fills pixel column 2 exactly instead of smearing over two.
  P.setPen(QPen(Qt::black, 1));
  P.setBrush(Face);
  switch (Shape) {
    case 0:  // effect: a wave through a box
      P.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
      P.setPen(QPen(Mark, 2));
      P.drawLine(QPointF(5, 12), QPointF(9, 8));
      P.drawLine(QPointF(9, 8), QPointF(14, 16));
      P.drawLine(QPointF(14, 16), QPointF(19, 10));
      break;
    case 1:  // instrument: keys
      P.drawRect(QRectF(2.5, 5.5, 19, 13));
      P.setBrush(Mark);
      // The marks start at x 5.5, 11.5 and 17.5 and are 3 wide, so the last ends at 20.5, inside
      // the box that ends at 21.5.
      for (int k = 0; k < 3; ++k) P.drawRect(QRectF(5.5 + k * 6, 5.5, 3, 7));
      break;
    case 2:  // design: three connected nodes
      // The connecting lines come first, so the filled circles cover their ends.
      P.setPen(QPen(Mark, 1.5));
      P.drawLine(QPointF(6, 6), QPointF(18, 12));
      P.drawLine(QPointF(18, 12), QPointF(6, 18));
      P.setPen(QPen(Qt::black, 1));
      P.drawEllipse(QPointF(6, 6), 3.5, 3.5);
      P.drawEllipse(QPointF(18, 12), 3.5, 3.5);
      P.drawEllipse(QPointF(6, 18), 3.5, 3.5);
      break;
    case 3:  // master: a speaker
      // Drawn in Face and black alone; Mark has no effect on this shape or on the default one.
      P.drawRect(QRectF(3.5, 8.5, 6, 7));
      P.drawPolygon(QPolygonF({QPointF(9.5, 8.5), QPointF(17.5, 3.5), QPointF(17.5, 20.5), QPointF(9.5, 15.5)}));
      break;
    default:  // anything else: a plain card
      P.drawRect(QRectF(4.5, 3.5, 15, 17));
      break;
  }
  return I;
}

}  // namespace

// Kinds 1 and 3 share the wave and kinds 2 and 4 share the keys, told apart by colour. A kind
// without a case of its own, such as 6, gets the plain card.
QImage LoadCardKindBitmap(Integer Kind) {
  switch (Kind) {
    case 1: return KindGlyph(QColor(200, 220, 255), QColor(0, 0, 160), 0);
    case 2: return KindGlyph(QColor(255, 255, 255), QColor(0, 0, 0), 1);
    case 3: return KindGlyph(QColor(255, 220, 200), QColor(160, 0, 0), 0);
    case 4: return KindGlyph(QColor(255, 230, 200), QColor(160, 60, 0), 1);
    case 5: return KindGlyph(QColor(220, 255, 220), QColor(0, 120, 0), 2);
    case 7: return KindGlyph(QColor(230, 230, 230), QColor(0, 0, 0), 3);
    default: return KindGlyph(QColor(240, 240, 200), QColor(0, 0, 0), 4);
  }
}

QImage LoadLedBitmap(Integer Colour) {
  // Silver is the starting value, so an unknown number needs no check.
  QColor C(192, 192, 192);
  if (Colour == kLedYellow) C = QColor(255, 230, 0);
  if (Colour == kLedBlack) C = QColor(0, 0, 0);
  QImage I(9, 9, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(QPen(QColor(64, 64, 64), 1));
  P.setBrush(C);
  // The circle runs from 0.5 to 8.5, which lets its one-pixel outline just touch all four edges of
  // the 9 x 9 image.
  P.drawEllipse(QRectF(0.5, 0.5, 8, 8));
  return I;
}

void DrawRaisedFrame(QPainter& Canvas, const QRect& R) {
  // Rt and B are the last column and row inside the rectangle: x 10 with width 5 gives 14. Without
  // the - 1 the frame would fall one pixel outside.
  const int L = R.x(), T = R.y(), Rt = R.x() + R.width() - 1, B = R.y() + R.height() - 1;
  Canvas.setPen(ToQColor(SysColor::BtnHighlight));
  Canvas.drawLine(L, B, L, T);
  Canvas.drawLine(L, T, Rt, T);
  // Drawn second, so the top right and bottom left corner pixels, which both pairs of lines share,
  // end up in the text colour.
  Canvas.setPen(ToQColor(SysColor::BtnText));
  Canvas.drawLine(Rt, T, Rt, B);
  Canvas.drawLine(Rt, B, L, B);
}

// ---- Caption table ---------------------------------------------------------------

std::string BuiltinLibraryForCaption(const QString& Caption) {
  // Built once, on the first call. The keys must match the insert menu's captions letter for
  // letter, case included; a caption without an entry here inserts nothing.
  static const std::map<QString, std::string> kTable = {
      {"Testing", "TestingLib.Dll"},
      {"Audiocard", "KQAUDIOCARD1LIB.DLL"},
      {"SoundIn", "KQSOUNDINCARD1LIB.DLL"},
      {"Hi-Hat", "KQHIHAT1LIB.DLL"},
      {"RTDrum", "KQRTDRUMSYNTH1LIB.DLL"},
      {"MonoKick", "ZQPMONOKICK1LIB.DLL"},
      {"MonoNoise", "ZQPMONONOISE1LIB.DLL"},
      {"MonoNoise2", "ZQPMONONOISE2LIB.DLL"},
      {"Mesh2D", "KQMESH2D1LIB.DLL"},
      {"Shakers", "KQSTKSHAKERS1LIB.DLL"},
      {"BandedWG", "KQBANDEDWG1LIB.DLL"},
      {"FeedbackFM", "KQHEVYMETL1LIB.DLL"},
      {"FMBells", "KQTUBEBELL1LIB.DLL"},
      {"FMFlute", "KQPERCFLUT1LIB.DLL"},
      {"FMSynth", "KQSUPERFM1LIB.DLL"},
      {"FMVoices", "KQFMVOICES1LIB.DLL"},
      {"HammondFM", "KQBEETHREE1LIB.DLL"},
      {"MonoFM", "ZQPMONOFMSYNTH1LIB.DLL"},
      {"RhodesFM", "KQRHODES1LIB.DLL"},
      {"KQFMSynth6", "KQFMSYNTH6LIB.DLL"},
      {"YVSynth", "YVFMSYNTH1LIB.DLL"},
      {"Wurlitzer", "KQWURLITZER1LIB.DLL"},
      {"QNFMSynth", "KQQNFMSYNTH1LIBXVX.DLL"},
      {"QNFMSynth2", "KQQNFMSYNTH2LIBXVX.DLL"},
      {"Bowed", "KQBOWED1LIB.DLL"},
      {"MultiString", "KQMULTISTRING1LIB.DLL"},
      {"Plucked", "KQPLUCKEDSTRING1LIB.DLL"},
      {"StifKarp", "KQPLUCKEDSTRING2LIB.DLL"},
      {"Sitar", "KQSITAR1LIB.DLL"},
      {"String", "KQSTRING1LIB.DLL"},
      {"Brass", "KQBRASS1LIB.DLL"},
      {"Bottle", "KQBLOWBOTL1LIB.DLL"},
      {"Clarinet", "KQWOODWIND1LIB.DLL"},
      {"Flute", "KQWOODWIND2LIB.DLL"},
      {"BlowHole", "KQBLOWHOLE1LIB.DLL"},
      {"Saxofony", "KQSAXOFONY1LIB.DLL"},
      {"Tube", "KQTUBE1LIB.DLL"},
      {"Sampler1", "ZQPSAMPLERCARDLIB.DLL"},
      {"Sampler2", "ZQPSAMPLERCARD2LIB.DLL"},
      {"WaveSynth", "ZQPSAMPLERCARD3LIB.DLL"},
      {"BSynth", "ZQPLITESYNTH1LIB.DLL"},
      {"FuzzSynth", "ZQPSYNTHDIST1LIB.DLL"},
      {"HSynth2", "KQHSYNTH2LIB.DLL"},
      {"MonoSynth", "ZQPMONOSYNTH1LIB.DLL"},
      {"ZQPSynth1", "ZQPSYNTH1LIB.DLL"},
      {"ZQPSynth2", "ZQPSYNTH2LIB.DLL"},
      {"ZQPSynth3", "ZQPSYNTH3LIB.DLL"},
      {"ZQPSynth6", "ZQPSYNTH6LIB.DLL"},
      {"KQSynth3", "KQSYNTH3LIB.DLL"},
      {"Chorus", "KQCHORUS1LIB.DLL"},
      {"Chorus2", "KQCHORUS2LIB.DLL"},
      {"Chorus3", "KQCHORUS3LIB.DLL"},
      {"Flanger", "KQFLANGER1LIB.DLL"},
      {"Flanger2", "KQFLANGER2LIB.DLL"},
      {"Flanger3", "KQFLANGER3LIB.DLL"},
      {"Phaser", "KQPHASER1LIB.DLL"},
      {"Convolution", "KQCONVOLUTION1LIB.DLL"},
      {"4TapDelay", "KQDELAY4TAP1LIB.DLL"},
      // The library numbering of the two delays runs against their names.
      {"Delay", "KQDELAY2LIB.DLL"},
      {"Delay2", "KQDELAY1LIB.DLL"},
      {"EchoDelay", "KQECHODELAY1LIB.DLL"},
      {"MultiDelay", "KQMULTIDELAY1LIB.DLL"},
      {"Distortion", "KQDISTORSION1LIB.DLL"},
      {"Distortion2", "KQDISTORSION2LIB.DLL"},
      {"MultiShaper", "KQMULTISHAPER1LIB.DLL"},
      {"3BandEQ", "KQ3BANDEQ1LIB.DLL"},
      {"5BandEQ", "KQ5BANDEQ1LIB.DLL"},
      {"16BandEQ", "KQFFT16BANDEQ1LIB.DLL"},
      {"BWFilter", "KQBWFILTER1LIB.DLL"},
      {"MultiFilter", "KQMULTIFILTER1LIB.DLL"},
      {"RKFilter", "KQRKFILTER1LIB.DLL"},
      {"FFTFilter", "KQFFTFILTER1LIB.DLL"},
      {"RezFilter", "KQREZFILTER1LIB.DLL"},
      {"RezFilter2", "KQREZFILTER2LIB.DLL"},
      {"RezFilter3", "KQREZFILTER3LIB.DLL"},
      {"PitchShift", "KQPITCHSHIFT1LIB.DLL"},
      {"PitchShift2", "KQPITCHSHIFT2LIB.DLL"},
      {"Pitchscale", "KQFFTPITCHSCALE1LIB.DLL"},
      {"Freeverb", "KQFREEVERB1LIB.DLL"},
      {"ModVerb", "KQMODVERB1LIB.DLL"},
      {"NRev", "KQSTKNREV1LIB.DLL"},
      {"PRCRev", "KQSTKPRCREV1LIB.DLL"},
      {"Reverb", "KQREVERB1LIB.DLL"},
      {"Reverb2", "KQREVERB2LIB.DLL"},
      {"QNReverb", "KQQNREVERB1VX14.DLL"},
      {"XVerb", "KQXVERB1LIB.DLL"},
      {"AmpMod", "KQAMPMOD1LIB.DLL"},
      {"Compressor", "KQCOMPRESSOR1LIB.DLL"},
      {"Multiplexer", "KQMULTIPLEXER1LIB.DLL"},
      {"PanMod", "KQPANMOD1LIB.DLL"},
      {"Shift", "KQSHIFT1LIB.DLL"},
      {"Surround", "KQSURROUND1LIB.DLL"},
      {"16bandVocoder", "KQ16BANDVOCODER1.DLL"},
      {"EQVocoder", "KQEQVOCODER1XLIB.DLL"},
      {"Vocoder", "KQVOCODER1LIB.DLL"},
      {"Designer", "KQTCDESIGN1LIB.DLL"},
      {"Filter Designer", "KQFILTERDESIGNER1LIB.DLL"},
  };
  QString C = Caption;
  // A caption may carry a shortcut mark: "&Delay" has to find "Delay". The removal works on a
  // copy, so the caller's caption stays as it was.
  C.remove(QLatin1Char('&'));
  auto It = kTable.find(C);
  // The empty string is the "not built in" answer that callers test for.
  return It == kTable.end() ? std::string() : It->second;
}
