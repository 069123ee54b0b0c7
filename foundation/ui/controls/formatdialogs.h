// The small audio-format dialogs: pick a sample rate, sample size and
// channel count for a linked wave-format record, either plainly or for a
// conversion with the source format shown. They touch only the channels,
// rate and bits of the record; the caller completes the rest.
#pragma once

#include <QDialog>

#include <functional>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

class QComboBox;
class QLabel;
class QPushButton;

// Shared by both dialogs: the three lists and what OK writes back.
class TFormatChoice {
 public:
  QComboBox* cbSamplerate = nullptr;
  QComboBox* cbBitsize = nullptr;
  QComboBox* cbChannels = nullptr;

  void MakeLists(QWidget* parent);
  void InitFrom(const TWaveFormat& format);
  void WriteTo(TWaveFormat& format) const;
};

class TAForm_GetFormatEx : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_GetFormatEx(QWidget* parent = nullptr);

  void SetWaveFormat(TWaveFormat* format) { FFormat = format; }
  TWaveFormat* WaveFormat() const { return FFormat; }
  void InitFromFormat();

  QComboBox* cbSamplerate;
  QComboBox* cbBitsize;
  QComboBox* cbChannels;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  TFormatChoice FChoice;
  TWaveFormat* FFormat = nullptr;
};

class TAForm_ConvertFormat : public QDialog {
  Q_OBJECT
 public:
  static constexpr Integer kHelpContext = 1285;
  // Shows a help topic: the program's help window unless replaced. Without
  // one "&Help" does nothing.
  static std::function<void(Integer context)> HelpHandler;

  explicit TAForm_ConvertFormat(QWidget* parent = nullptr);

  void SetWaveFormat(TWaveFormat* format) { FFormat = format; }
  TWaveFormat* WaveFormat() const { return FFormat; }
  void InitFromFormat();

  // "44100 khz , 2 channels , at 16 bps"
  static QString FormatText(const TWaveFormat& format);

  QLabel* lblFromFormat;
  QComboBox* cbSamplerate;
  QComboBox* cbBitsize;
  QComboBox* cbChannels;
  QPushButton* Button1;  // "&Ok"
  QPushButton* Button2;  // "&Cancel"
  QPushButton* btnHelp;

 private:
  TFormatChoice FChoice;
  TWaveFormat* FFormat = nullptr;
};
