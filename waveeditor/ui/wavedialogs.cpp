/*
 * Builds the editor's modal dialogs and hooks several of them into the editor core, which calls
 * them through the functions in WaveDialogs. A Run or Execute function makes its dialog on the
 * stack, runs it and reads the controls only after Ok. The fade and scale bars hold whole
 * thousandths, so position 1000 is a factor of 1.0 and 10000 a factor of 10. The scale dialog also
 * serves quantize and noise, chosen by its Mode, and keeps its settings for each mode in
 * VWave.Ini.
 */
#include "waveeditor/ui/wavedialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QFrame>
#include <QPolygon>
#include <QScreen>
#include <array>
#include <random>

#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/formatdialogs.h"
#include "foundation/ui/controls/labels.h"
#include "foundation/ui/controls/progressbox.h"
#include "foundation/ui/controls/qngraphics.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/wavehooks.h"
#include "foundation/ui/help/helpwindow.h"

// Can be replaced or emptied by the program. The help buttons test it before the call, since
// calling an empty std::function throws.
std::function<void(Integer Context)> WaveEditorHelpHandler = [](Integer Context) { ShowHelp(Context); };

namespace {

// Takes a percentage and not a factor: 12.5 gives "12.50 %".
QString Pct(double v) { return QString::number(v, 'f', 2) + " %"; }

// The range must be set before the position, because a new slider ends at 99 and would cut 1000
// down to that. A tick every 250 marks steps of 25 percent.
QSlider* MakeBar(QWidget* parent, const char* name, int position)
{
    auto* b = new QSlider(Qt::Horizontal, parent);
    b->setObjectName(name);
    b->setRange(0, 10000);
    b->setTickInterval(250);
    b->setTickPosition(QSlider::TicksBelow);
    b->setValue(position);
    return b;
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Gives a value from 0 up to but not including 1. The generator is seeded once, on the first call,
// and then kept.
double RandomUnit()
{
    static std::mt19937 gen(std::random_device{}());
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

}  // namespace

// ---- fade -------------------------------------------------------------------

TAForm_Fade::TAForm_Fade(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("AForm_Fade");
    setWindowTitle("Fade");
    // Builds the controls for one channel. The labels and bars come in as references to the member
    // pointers, so the lambda fills the members while Qt's parent owns the widgets.
    auto group = [this](const char* caption, const char* name, QLabel*& s, QLabel*& e, QSlider*& bs,
                        QSlider*& be, const char* ls, const char* le, const char* ts, const char* te) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(name);
        s = new QLabel("100 %", g);
        s->setObjectName(ls);
        e = new QLabel("0 %", g);
        e->setObjectName(le);
        // The bars start at 100 percent and end at 0, so the dialog opens as a full fade out.
        bs = MakeBar(g, ts, 1000);
        be = MakeBar(g, te, 0);
        auto* grid = new QGridLayout(g);
        grid->addWidget(new QLabel("Start", g), 0, 0);
        grid->addWidget(bs, 0, 1);
        grid->addWidget(s, 0, 2);
        grid->addWidget(new QLabel("End", g), 1, 0);
        grid->addWidget(be, 1, 1);
        grid->addWidget(e, 1, 2);
        return g;
    };
    gbLeft = group("Left Channel", "gbLeft", lblLeftStart, lblLeftEnd, tbLeftStart, tbLeftEnd, "lblLeftStart",
                   "lblLeftEnd", "tbLeftStart", "tbLeftEnd");
    gbRight = group("Right Channel", "gbRight", lblRightStart, lblRightEnd, tbRightStart, tbRightEnd,
                    "lblRightStart", "lblRightEnd", "tbRightStart", "tbRightEnd");
    btnOk = MakeButton(this, "&Ok", "btnOk");
    btnOk->setDefault(true);
    btnCancel = MakeButton(this, "&Cancel", "btnCancel");
    btnHelp = MakeButton(this, "&Help", "btnHelp");
    btnFadeIn = MakeButton(this, "Fade In", "btnFadeIn");
    btnFadeOut = MakeButton(this, "Fade Out", "btnFadeOut");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnFadeIn);
    buttons->addWidget(btnFadeOut);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(gbLeft);
    main->addWidget(gbRight);
    main->addLayout(buttons);

    // Connected after the first positions are set, so building the dialog does not call
    // UpdateLabels. RunFadeDialog makes that first call itself.
    for (QSlider* b : {tbLeftStart, tbLeftEnd, tbRightStart, tbRightEnd})
        connect(b, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (WaveEditorHelpHandler) WaveEditorHelpHandler(0);
    });
    // Only moves the bars to a rise from 0 to 100 percent. The labels follow through valueChanged,
    // and nothing is applied until Ok.
    connect(btnFadeIn, &QPushButton::clicked, this, [this] {
        tbLeftStart->setValue(0);
        tbRightStart->setValue(0);
        tbLeftEnd->setValue(1000);
        tbRightEnd->setValue(1000);
    });
    connect(btnFadeOut, &QPushButton::clicked, this, [this] {
        tbLeftStart->setValue(1000);
        tbRightStart->setValue(1000);
        tbLeftEnd->setValue(0);
        tbRightEnd->setValue(0);
    });
}

// Turns thousandths into a factor: 1000 gives 1.0 and 250 gives 0.25.
Single TAForm_Fade::Value(const QSlider* Bar) { return Single(Bar->value() * 0.001); }

// The factor times 100 is the percentage, so a bar at 250 shows "25.00 %".
void TAForm_Fade::UpdateLabels()
{
    lblLeftStart->setText(Pct(Value(tbLeftStart) * 100.0));
    lblLeftEnd->setText(Pct(Value(tbLeftEnd) * 100.0));
    lblRightStart->setText(Pct(Value(tbRightStart) * 100.0));
    lblRightEnd->setText(Pct(Value(tbRightEnd) * 100.0));
}

bool RunFadeDialog(Single& LeftStart, Single& LeftEnd, Single& RightStart, Single& RightEnd)
{
    TAForm_Fade f;
    f.UpdateLabels();
    // On Cancel the four arguments keep what the caller put in them; the dialog does not start
    // from those values either.
    if (f.exec() != QDialog::Accepted) return false;
    LeftStart = TAForm_Fade::Value(f.tbLeftStart);
    LeftEnd = TAForm_Fade::Value(f.tbLeftEnd);
    RightStart = TAForm_Fade::Value(f.tbRightStart);
    RightEnd = TAForm_Fade::Value(f.tbRightEnd);
    return true;
}

// ---- scale, quantize, add noise ---------------------------------------------

TAForm_Scale::TAForm_Scale(QWidget* Parent) : QDialog(Parent, Qt::Tool)
{
    setObjectName("AForm_Scale");
    lblLeft = new QLabel("Left Channel", this);
    lblRight = new QLabel("Right Channel", this);
    lblLChannelPct = new QLabel("100 %", this);
    lblLChannelPct->setObjectName("lblLChannelPct");
    lblRChannelPct = new QLabel("100 %", this);
    lblRChannelPct->setObjectName("lblRChannelPct");
    auto bar = [this](const char* name, const char* hint) {
        auto* b = new QScrollBar(Qt::Horizontal, this);
        b->setObjectName(name);
        // As with the fade bars, the range comes before the value so that 1000 is not cut off.
        b->setRange(0, 10000);
        b->setValue(1000);
        b->setToolTip(hint);
        b->setMinimumWidth(240);
        return b;
    };
    sbLChannel = bar("sbLChannel", "Percentage strength of operation for  Left channel");
    sbRChannel = bar("sbRChannel", "Percentage strength of operation for  Right channel");
    rgChannels = new QGroupBox("Channels", this);
    rgChannels->setObjectName("rgChannels");
    rbBoth = new QRadioButton("Both Channels", rgChannels);
    rbBoth->setObjectName("rbBothChannels");
    rbLeft = new QRadioButton("Left Channel", rgChannels);
    rbLeft->setObjectName("rbLeftChannel");
    rbRight = new QRadioButton("Right Channel", rgChannels);
    rbRight->setObjectName("rbRightChannel");
    // The three buttons share a parent, so Qt keeps them exclusive. Checking one here means that
    // there is a choice even if the settings hold none that is valid.
    rbBoth->setChecked(true);
    auto* rl = new QVBoxLayout(rgChannels);
    rl->addWidget(rbBoth);
    rl->addWidget(rbLeft);
    rl->addWidget(rbRight);
    cbxLockLeftRight = new QCheckBox("Lock LEFT/RIGHT", this);
    cbxLockLeftRight->setObjectName("cbxLockLeftRight");
    btnOk = MakeButton(this, "&Ok", "btnOk");
    btnOk->setDefault(true);
    btnCancel = MakeButton(this, "&Cancel", "btnCancel");
    btnHelp = MakeButton(this, "&Help", "btnHelp");
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);

    auto* grid = new QGridLayout;
    grid->addWidget(lblLeft, 0, 0);
    grid->addWidget(sbLChannel, 0, 1);
    grid->addWidget(lblLChannelPct, 0, 2);
    grid->addWidget(lblRight, 1, 0);
    grid->addWidget(sbRChannel, 1, 1);
    grid->addWidget(lblRChannelPct, 1, 2);
    auto* side = new QHBoxLayout;
    side->addWidget(rgChannels);
    side->addWidget(cbxLockLeftRight);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(side);
    main->addWidget(bevel);
    main->addLayout(buttons);

    // With the lock on, the other bar takes the same value. Moving left to 1500 sets the right
    // bar, whose own handler then sees FSyncing and only refreshes the labels instead of setting
    // the left bar back.
    connect(sbLChannel, &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncing && cbxLockLeftRight->isChecked()) {
            FSyncing = true;
            sbRChannel->setValue(v);
            FSyncing = false;
        }
        UpdateLabels();
    });
    connect(sbRChannel, &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncing && cbxLockLeftRight->isChecked()) {
            FSyncing = true;
            sbLChannel->setValue(v);
            FSyncing = false;
        }
        UpdateLabels();
    });
    // Turning the lock on makes the left value count for both. Turning it off leaves both bars
    // where they are.
    connect(cbxLockLeftRight, &QCheckBox::toggled, this, [this](bool on) {
        if (on) sbRChannel->setValue(sbLChannel->value());
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // FHelpContext is read at the click, because SetupForMode gives it its value only after the
    // constructor has run.
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        if (WaveEditorHelpHandler) WaveEditorHelpHandler(FHelpContext);
    });
}

TAForm_Scale::~TAForm_Scale() = default;

// Names the section of the settings file, so each mode remembers its own positions. Mode 0 is
// quantize, 1 is scale and any other value means noise.
const char* TAForm_Scale::Section() const
{
    return Mode == 0 ? "QUANTIZE" : Mode == 1 ? "SCALE" : "ADDNOISE";
}

// Gives 0 for both, 1 for left and 2 for right, the numbers that the settings file and the caller
// use. The -1 stands for no button checked.
Integer TAForm_Scale::ChannelIndex() const
{
    return rbLeft->isChecked() ? 1 : rbRight->isChecked() ? 2 : rbBoth->isChecked() ? 0 : -1;
}

void TAForm_Scale::SetChannelIndex(Integer Index)
{
    QRadioButton* b[3] = {rbBoth, rbLeft, rbRight};
    // A number outside 0 to 2, as a hand-edited settings file may hold, leaves the present choice
    // alone.
    if (Index >= 0 && Index < 3) b[Index]->setChecked(true);
}

// Call this after Mode and Channels are set and before exec: the caption, the help number, the
// settings section and the label format all depend on them.
void TAForm_Scale::SetupForMode()
{
    if (Mode == 0) {
        setWindowTitle("Quantize waveform data");
        FHelpContext = 1290;
        setProperty("helpContext", FHelpContext);
    } else if (Mode == 1) {
        setWindowTitle("Scale waveform data");
        FHelpContext = 1292;
        setProperty("helpContext", FHelpContext);
    } else {
        setWindowTitle("Add noise to waveform data");
        FHelpContext = 1286;
        setProperty("helpContext", FHelpContext);
    }
    LoadSettings();
    // A mono file has no right channel to set. The controls are only disabled, so the loaded right
    // position stays and is saved again.
    if (Channels == 1) {
        sbRChannel->setEnabled(false);
        rgChannels->setEnabled(false);
        cbxLockLeftRight->setEnabled(false);
    }
    // Needed even after loading, because a bar set to the value it already has sends no signal.
    // Without it quantize and noise could open with the constructor's "100 %" text.
    UpdateLabels();
}

void TAForm_Scale::LoadSettings()
{
    TIniFile ini(SystemDir + "VWave.Ini");
    // Keeps the bar handlers from copying one side to the other while the stored positions are put
    // in.
    FSyncing = true;
    sbLChannel->setValue(ini.ReadInteger(Section(), "LEFTPOS", 1000));
    sbRChannel->setValue(ini.ReadInteger(Section(), "RIGHTPOS", 1000));
    // A toggled signal would copy left to right. With 500 and 800 stored and the lock on, the
    // right bar would end at 500 and the stored 800 would be lost.
    cbxLockLeftRight->blockSignals(true);
    cbxLockLeftRight->setChecked(ini.ReadBool(Section(), "LOCKLEFTRIGHT", false));
    cbxLockLeftRight->blockSignals(false);
    SetChannelIndex(ini.ReadInteger(Section(), "CHANNELS", 0));
    FSyncing = false;
}

// Writes the same four keys that LoadSettings reads, into the section of the present Mode.
void TAForm_Scale::SaveSettings()
{
    TIniFile ini(SystemDir + "VWave.Ini");
    ini.BeginUpdate();
    ini.WriteInteger(Section(), "LEFTPOS", sbLChannel->value());
    ini.WriteInteger(Section(), "RIGHTPOS", sbRChannel->value());
    ini.WriteBool(Section(), "LOCKLEFTRIGHT", cbxLockLeftRight->isChecked());
    ini.WriteInteger(Section(), "CHANNELS", ChannelIndex());
    ini.EndUpdate();
}

// Both accept and reject end here, so the positions are remembered after Cancel as well as after
// Ok.
void TAForm_Scale::done(int Result)
{
    SaveSettings();
    QDialog::done(Result);
}

void TAForm_Scale::UpdateLabels()
{
    auto text = [this](int p) {
        // Scale shows a percentage and the other modes a plain factor, so position 1500 reads
        // "150.00 %" in the first case and "1.500" in the others.
        return Mode == 1 ? QString::number(p * 0.1, 'f', 2) + " %" : QString::number(p * 0.001, 'f', 3);
    };
    lblLChannelPct->setText(text(sbLChannel->value()));
    lblRChannelPct->setText(text(sbRChannel->value()));
}

bool RunScaleDialog(Byte Channels, Byte Mode, Single& Left, Single& Right, Byte& ChannelChoice)
{
    TAForm_Scale f;
    f.Mode = Mode;
    f.Channels = Channels;
    f.SetupForMode();
    // Set before the dialog runs, so after Cancel the caller holds factors of 1.0. ChannelChoice
    // is written only after Ok.
    Left = 1.0f;
    Right = 1.0f;
    if (f.exec() != QDialog::Accepted) return false;
    Left = Single(f.sbLChannel->value() * 0.001);
    Right = Single(f.sbRChannel->value() * 0.001);
    // The -1 for no choice becomes 0, both channels; cast straight to a Byte it would turn into
    // 255.
    ChannelChoice = Byte(std::max<Integer>(f.ChannelIndex(), 0));
    return true;
}

// ---- about ------------------------------------------------------------------

TAForm_AboutEditor::TAForm_AboutEditor(QWidget* Parent)
    : QDialog(Parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName("AForm_AboutEditor");
    setWindowTitle("About VWave ...");
    resize(420, 300);
    FadeLabel1 = new TFadeLabel(this);
    FadeLabel1->setObjectName("FadeLabel1");
    FadeLabel1->SetCaption("VWave Audio File Editor");
    QFont font = FadeLabel1->font();
    font.setBold(true);
    font.setPixelSize(32);
    FadeLabel1->setFont(font);
    QPalette pal = FadeLabel1->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    FadeLabel1->setPalette(pal);
    FadeLabel1->SetAlignment(Qt::AlignHCenter);
    FadeLabel1->SetAlignVertical(vaBottom);
    FadeLabel1->SetTextShadowColor(RGBColor(0, 0, 0));
    FadeLabel1->SetShadowAmt(8);
    FadeLabel1->SetDirection(dNorth);
    FadeLabel1->SetAmtGreen(33);
    FadeLabel1->SetAmtBlue(33);
    // Red is drawn at random from 0 to 254 while green and blue are fixed, so the tint can differ
    // each time the box opens.
    FadeLabel1->SetAmtRed(Byte(std::min(254.0, RandomUnit() * 255.0)));
    Label1 = new QLabel("Part of Vorna KQ", this);
    Label1->setObjectName("Label1");
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setAlignment(Qt::AlignCenter);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(FadeLabel1, 1);
    main->addWidget(Label1);
    // The two labels cover the whole window, since the layout has no margins, so clicks land on
    // them. The filter lets the dialog see those clicks.
    FadeLabel1->installEventFilter(this);
    Label1->installEventFilter(this);
    // Places the tip between 0.1 and 0.9: a random 0 gives 0.1 and 0.5 gives 0.5. It is chosen
    // once, so the shape keeps its proportions when the mask is made again.
    FApex = Single(0.5 + 0.4 * (2.0 * RandomUnit() - 1.0));
    // Uses the size set at the top of the constructor to centre the window, and skips the move if
    // there is no screen.
    if (QScreen* s = QApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

// Cuts the window to the triangle of three points worked out from its present rectangle. The mask
// does not follow the size by itself, so every resize has to come back here.
void TAForm_AboutEditor::ApplyRegion()
{
    std::array<QPoint, 3> pts;
    CalcWedgePoints(rect(), pts, FApex, 3);
    setMask(QRegion(QPolygon({pts[0], pts[1], pts[2]})));
}

// Also gives the window its first shape, because Qt sends a resize event before a new window is
// shown.
void TAForm_AboutEditor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    ApplyRegion();
}

bool TAForm_AboutEditor::eventFilter(QObject* Watched, QEvent* Event)
{
    // A mouse button released on either label closes the box. Returning true ends the event there,
    // so the label does not handle it as well.
    if (Event->type() == QEvent::MouseButtonRelease && (Watched == FadeLabel1 || Watched == Label1)) {
        reject();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void ShowWaveEditorAbout()
{
    TAForm_AboutEditor f;
    f.exec();
}

// ---- format launchers --------------------------------------------------------

namespace {

// The dialogs set channels, rate and bits; the rest of the record follows
// from them. A 32-bit choice keeps the record's own sample type (integer or
// float) and is float for a record that had none.
void CompleteFormat(TWaveFormat& Format, const TWaveFormat& Old)
{
    // Looks at the old record, because the dialog's choice says 32 bits but not which kind. From
    // 16-bit PCM a 32-bit choice gives float, and from 32-bit PCM it stays integer.
    const bool keepInt = Old.wBitsPerSample == 32 && Old.wFormatTag == kWaveFormatPCM;
    MakePCMFormat(Format.nChannels, Format.nSamplesPerSec, Format.wBitsPerSample, Format);
    // Comes after MakePCMFormat, which would otherwise put its own tag over the float one.
    if (Format.wBitsPerSample == 32 && !keepInt) Format.wFormatTag = kWaveFormatIEEEFloat;
}

// Both format dialogs work on a copy and hand it back completed when accepted.
template <class Dialog>
bool ExecuteFormatDialog(TWaveFormat& Format)
{
    // The dialog gets a pointer to this copy, so the copy is declared first and outlives it.
    // Format stays as it was until Ok, and CompleteFormat still needs it as the old record.
    TWaveFormat f = Format;
    Dialog d(QApplication::activeWindow());
    d.SetWaveFormat(&f);
    d.InitFromFormat();
    if (d.exec() != QDialog::Accepted) return false;
    CompleteFormat(f, Format);
    Format = f;
    return true;
}

}  // namespace

bool ExecuteConvertFormatDialog(TWaveFormat& Format) { return ExecuteFormatDialog<TAForm_ConvertFormat>(Format); }

bool ExecuteGetFormatDialog(TWaveFormat& Format) { return ExecuteFormatDialog<TAForm_GetFormatEx>(Format); }

// ---- the core's dialogs -----------------------------------------------------

namespace {

// Passes the core's progress calls on to a progress box, so the core needs no widget code of its
// own.
class TWaveProgressBox : public TWaveProgress {
public:
    void Show() override { FBox.Show(); }
    void SetText(const std::string& Text) override { FBox.SetText(QString::fromStdString(Text)); }
    void SetPosition(Single F) override { FBox.SetPosition(F); }
    void SetUpdateInterval(Integer N) override { FBox.SetUpdateInterval(N); }
    bool Cancelled() const override { return FBox.Cancelled(); }
    // The work runs on the same thread as the window, so events must be handled between steps for
    // the box to repaint and a click on its cancel button to be seen.
    void ProcessMessages() override { QApplication::processEvents(); }

private:
    TProgressBox FBox;
};

}  // namespace

// Run this before the core needs a dialog or a progress box. Calling it again simply sets the same
// hooks once more.
void InstallWaveEditorDialogs()
{
    // The factory makes a new box on each call and hands over its ownership, so no state, such as
    // an earlier cancel, carries over.
    SetWaveProgressFactory([] { return std::make_unique<TWaveProgressBox>(); });
    TWaveDialogs& d = WaveDialogs();
    d.Fade = &RunFadeDialog;
    d.ConvertFormat = &ExecuteConvertFormatDialog;
    d.SaveAs = [](std::string& FileName, const std::string& Folder) {
        // A bare name is put behind Folder and a name with a slash is used as it stands. The two
        // are joined as plain text, so Folder must end in its own slash.
        QString start = QString::fromStdString(FileName.find('/') == std::string::npos ? Folder + FileName : FileName);
        QString chosen = QFileDialog::getSaveFileName(nullptr, "Save As ...", start, "PCM Wave Files (*.wav)");
        // An empty answer means that the user cancelled; FileName is then left unchanged.
        if (chosen.isEmpty()) return false;
        // A name typed without an extension gets one: /music/take becomes /music/take.wav, while
        // /music/take.aif stays as typed.
        if (!chosen.endsWith(".wav", Qt::CaseInsensitive) && !chosen.contains('.')) chosen += ".wav";
        FileName = chosen.toStdString();
        return true;
    };
    d.YesNoCancel = [](const std::string& Text) {
        auto r = QMessageBox::question(nullptr, "Vorna KQ", QString::fromStdString(Text),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Anything but Yes or No counts as Cancel. That includes closing the box with Escape, so
        // dismissing the question never drops changes.
        return r == QMessageBox::Yes ? waYes : r == QMessageBox::No ? waNo : waCancel;
    };
}
