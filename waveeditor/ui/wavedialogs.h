// The small dialogs of the wave editor: start and end levels of a fade, the
// left and right values of Scale, Quantize and Add noise (kept per
// operation in "VWave.Ini"), and the triangular about box.
#pragma once

#include <QDialog>
#include <functional>

#include "foundation/base/qntypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class TFadeLabel;

// Opens the wave editor's help topic (the program's help window unless
// replaced).
extern std::function<void(Integer Context)> WaveEditorHelpHandler;

class TAForm_Fade : public QDialog {
    Q_OBJECT
public:
    explicit TAForm_Fade(QWidget* Parent = nullptr);
    void UpdateLabels();
    // A bar's value: its position x 0.001 (1000 = 100 %).
    static Single Value(const QSlider* Bar);

    QGroupBox* gbLeft;
    QGroupBox* gbRight;
    QLabel* lblLeftStart;
    QLabel* lblLeftEnd;
    QLabel* lblRightStart;
    QLabel* lblRightEnd;
    QSlider* tbLeftStart;
    QSlider* tbLeftEnd;
    QSlider* tbRightStart;
    QSlider* tbRightEnd;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnFadeIn;
    QPushButton* btnFadeOut;
};

class TAForm_Scale : public QDialog {
    Q_OBJECT
public:
    explicit TAForm_Scale(QWidget* Parent = nullptr);
    ~TAForm_Scale() override;

    Byte Mode = 1;      // 0 quantize, 1 scale, 2 add noise
    Byte Channels = 2;  // of the document
    void SetupForMode();
    void LoadSettings();
    void SaveSettings();
    void UpdateLabels();
    Integer HelpContext() const { return FHelpContext; }

    QLabel* lblLeft;
    QLabel* lblRight;
    QLabel* lblLChannelPct;
    QLabel* lblRChannelPct;
    QScrollBar* sbLChannel;
    QScrollBar* sbRChannel;
    QGroupBox* rgChannels;
    QRadioButton* rbBoth;
    QRadioButton* rbLeft;
    QRadioButton* rbRight;
    QCheckBox* cbxLockLeftRight;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    Integer ChannelIndex() const;
    void SetChannelIndex(Integer Index);

protected:
    void done(int Result) override;

private:
    const char* Section() const;
    Integer FHelpContext = 0;
    bool FSyncing = false;
};

class TAForm_AboutEditor : public QDialog {
    Q_OBJECT
public:
    explicit TAForm_AboutEditor(QWidget* Parent = nullptr);
    TFadeLabel* FadeLabel1;
    QLabel* Label1;
    // Where the wedge's moving corner lies (0.1 .. 0.9).
    Single Apex() const { return FApex; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyRegion();
    Single FApex = 0.5f;
};

struct TWaveFormat;
// "Convert Sample Type" and "Format" run modally over the record; true on OK.
bool ExecuteConvertFormatDialog(TWaveFormat& Format);
bool ExecuteGetFormatDialog(TWaveFormat& Format);

bool RunFadeDialog(Single& LeftStart, Single& LeftEnd, Single& RightStart, Single& RightEnd);
bool RunScaleDialog(Byte Channels, Byte Mode, Single& Left, Single& Right, Byte& ChannelChoice);
void ShowWaveEditorAbout();
// Installs the window layer's progress box and questions for the wave
// editor's core (the fade dialog, the save dialog, Yes/No/Cancel).
void InstallWaveEditorDialogs();
