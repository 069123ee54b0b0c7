// A modeless progress window with a cancel button for long operations. The
// owner creates a TProgressBox, sets its text, shows it, feeds it the
// fraction done, checks Cancelled, and frees it at the end; while it is
// shown the other windows are disabled through the modal lock.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

#include "foundation/base/qntypes.h"

class QProgressBar;
class QPushButton;
class TProgressBox;

class TAForm_Progress : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_Progress(TProgressBox* box);

  QProgressBar* ProgressBar1;
  QPushButton* Button1;  // "---": minimises the application
  QPushButton* Button2;  // "Cancel"

  bool AllowClose() const { return FAllowClose; }
  void SetAllowClose(bool b) { FAllowClose = b; }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool FAllowClose = false;
  TProgressBox* FBox;
};

class TProgressBox : public QObject {
  Q_OBJECT
 public:
  explicit TProgressBox(QObject* parent = nullptr);
  ~TProgressBox() override;

  void Show();
  void SetPosition(Single fraction);
  void SetText(const QString& text);
  void SetUpdateInterval(Integer n) { FUpdateInterval = n; }
  void SetAllowClose(bool b);
  void SetCancelled(bool b) { FCancelled = b; }

  bool Cancelled() const { return FCancelled; }
  bool AllowClose() const { return FAllowClose; }
  Integer UpdateInterval() const { return FUpdateInterval; }
  Single Position() const { return FPosition; }
  QString Text() const { return FText; }
  TAForm_Progress* Window() const { return FWindow; }

  // "<text> :- 42.50 % done"
  static QString CaptionFor(const QString& text, Single fraction);

 private:
  void Refresh();

  bool FCancelled = false;
  bool FAllowClose = false;
  bool FShown = false;
  Integer FUpdateInterval = 20;
  Integer FCounter = 0;
  Single FPosition = 0;
  QString FText;
  TAForm_Progress* FWindow;
};
