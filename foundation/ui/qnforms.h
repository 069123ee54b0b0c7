// Base forms of the studio's windows and the ui side of the error box,
// question and modal lock hooks of the base library.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"

class QMdiArea;
class TFadeLabel;

// Base form: an owner notification and a handler for application messages.
class TQNForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TQNForm(QWidget* Parent = nullptr);
  ~TQNForm() override;

  // Called with the form by NotifyOwner when assigned.
  std::function<void(TQNForm* Sender)> OnNotifyOwner;

  virtual void NotifyOwner();
  // The base does nothing and answers true.
  virtual bool HandleAppMessage(const TQNMessage& Message);
};

// Base of the studio windows. A form with a QMdiArea as its central widget
// is an MDI frame; its MDI children are TVornaForms owned by it.
class TVornaForm : public TQNForm {
  Q_OBJECT
 public:
  explicit TVornaForm(QWidget* Owner = nullptr);
  ~TVornaForm() override;

  // -1: the window belongs to no project.
  Integer ProjectIndex() const { return FProjectIndex; }
  void SetProjectIndex(Integer Index) { FProjectIndex = Index; }

  // The form that owns this one (an MDI child's frame), or nullptr.
  TVornaForm* OwnerForm() const { return FOwnerForm.data(); }
  void SetOwnerForm(TVornaForm* Owner) { FOwnerForm = Owner; }

  // Empty in the base; called by the creator after construction and before
  // showing the window.
  virtual void InitializeForm();

  // The MDI area when this form is an MDI frame, else nullptr.
  QMdiArea* MDIClient() const;
  // The widget of the active (current) MDI child, or nullptr (also when the
  // form is not an MDI frame).
  QWidget* ActiveMDIChild() const;
  Integer MDIChildCountOwned() const;
  // The Index-th (from 0, in the area's order) child owned by this form.
  TVornaForm* MDIChildOwnedAt(Integer Index) const;

 private:
  Integer FProjectIndex = -1;
  QPointer<TVornaForm> FOwnerForm;
};

// Installs the Qt handlers of ShowErrorMessage, ShowConfirmation, ModalLock
// and BrowseForDirectory. Call once on the GUI thread after QApplication
// exists. An error box raised on another thread is handed to the GUI
// thread with a queued call and the caller returns at once.
void InstallQtMessageHandlers();
// Restores the base library's defaults.
void RemoveQtMessageHandlers();

// The windows the first modal lock disabled (tests and the progress box).
std::vector<QPointer<QWidget>> ModalLockDisabledWindows();

// Texts of the stored files are Windows-1252; the ui shows UTF-8.
QString AnsiToQString(const std::string& S);
std::string QStringToAnsi(const QString& S);

// A stored file filter, "Name|*.a;*.b|Other|*.c", as Qt's file dialogs take
// it: "Name (*.a *.b);;Other (*.c)". A text without a bar passes unchanged.
QString QtFileFilter(const std::string& Filter);

// A picture for the stored picture block, held as a QImage.
class TQNPicture : public TStreamPicture {
 public:
  QImage Image;
  bool LoadFromBytes(const std::vector<Byte>& Data, const std::string& Ext) override;
  bool SaveToBytes(std::vector<Byte>& Data, const std::string& Ext) override;
};

// The shaped splash window shown while the program starts: fading labels
// with "Initializing ..." and the program name and version, in a window
// region of ellipses with sine rows of small bubbles along the bottom.
class TAForm_VornaSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TAForm_VornaSplash(QWidget* Parent = nullptr);
  ~TAForm_VornaSplash() override;

  // Builds the region and the caption; run by the constructor.
  void FormCreate();
  // Nothing to free: the window owns its region.
  void FormDestroy();

  // The shape for a W x H form; the bubble rows are random.
  static QRegion BuildSplashRegion(int W, int H);
  QRegion WindowRegion() const { return FRegion; }

 private:
  TFadeLabel* lblCaption;
  TFadeLabel* lblInitializing;
  QRegion FRegion;
};
