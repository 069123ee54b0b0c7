/*
 * Builds the shared parts of setup dialogs and carries a selection between a device list and a
 * list box. FillDeviceList and WriteSelection pair box rows with devices by index, so the box has
 * to be filled from the same list, in the same order, before its selection is written back.
 * Messages go through one handler held for the whole process, with a modal box when it is empty.
 */
#include "engine/ui/setupcommon.h"
#include "foundation/base/hookregistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/help/helpwindow.h"

namespace {
TSetupInfoHandler gInfo;
}

void SetSetupInfoHandler(TSetupInfoHandler Handler) { gInfo = std::move(Handler); }
VORNA_REGISTER_HOOK("SetSetupInfoHandler", Answer, gInfo);

void ShowSetupInfo(QWidget* Parent, const std::string& Text) {
  if (gInfo) {
    gInfo(Text);
    return;
  }
  QMessageBox::information(Parent, QStringLiteral("Information"), AnsiToQString(Text));
}

namespace setupui {

TAudioEdit* NumberField(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* e = new TAudioEdit(Parent);
  e->setObjectName(Name);
  e->SetAudioEditKind(aekInteger);
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  e->SetIncrement(1);
  e->SetBigIncrement(10);
  e->Loaded();
  e->setMinimumWidth(90);
  return e;
}

void AddRow(QGridLayout* Grid, const char* Caption, QWidget* Field) {
  // A new QGridLayout already reports one row, so the first pair added to it lands in row 1.
  const int row = Grid->rowCount();
  Grid->addWidget(new QLabel(QString::fromLatin1(Caption)), row, 0);
  Grid->addWidget(Field, row, 1);
}

QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption) {
  auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
  b->setObjectName(Name);
  return b;
}

void AddDialogButtons(QDialog* Dialog, QBoxLayout* Layout, bool WithCancel, std::function<void()> OnOk) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = Button(Dialog, "btnOk", "&Ok");
  row->addWidget(ok);
  // OK does not close the dialog by itself; OnOk has to do that, and it must not be empty, because
  // calling an empty std::function throws.
  QObject::connect(ok, &QPushButton::clicked, Dialog, [OnOk] { OnOk(); });
  if (WithCancel) {
    auto* cancel = Button(Dialog, "btnCancel", "&Cancel");
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
  }
  auto* help = Button(Dialog, "btnHelp", "&Help");
  row->addWidget(help);
  QObject::connect(help, &QPushButton::clicked, Dialog, [Dialog] { ShowHelpFor(Dialog); });
  Layout->addLayout(row);
}

void FillDeviceList(QListWidget* Box, TKQDEvices* List) {
  Box->clear();
  if (List == nullptr) return;
  for (Integer i = 0; i < List->DeviceCount(); ++i) {
    Box->addItem(AnsiToQString(List->Device(i)->GetName()));
    Box->item(i)->setSelected(List->Device(i)->Selected());
  }
  // A single-selection box shows the first selected device as its item.
  if (Box->selectionMode() == QAbstractItemView::SingleSelection)
    for (Integer i = 0; i < List->DeviceCount(); ++i)
      if (List->Device(i)->Selected()) {
        // Each selection in such a box replaces the one before: with devices 1 and 3 selected, the
        // loop above ends on row 3 and this moves back to row 1.
        Box->setCurrentRow(i);
        break;
      }
}

void WriteSelection(QListWidget* Box, TKQDEvices* List) {
  if (List == nullptr) return;
  // Stops at the shorter of the two, so devices without a row keep their state.
  for (Integer i = 0; i < List->DeviceCount() && i < Box->count(); ++i)
    List->Device(i)->SetSelected(Box->item(i)->isSelected());
}

bool AnySelected(QListWidget* Box) { return !Box->selectedItems().isEmpty(); }

void SelectText(QComboBox* Box, const QString& Text) { Box->setCurrentIndex(Box->findText(Text)); }

// The whole text has to be a number: "512" gives 512, while "512 samples" or an empty box gives
// Default.
int ComboInt(QComboBox* Box, int Default) {
  bool ok = false;
  const int v = Box->currentText().toInt(&ok);
  return ok ? v : Default;
}

}  // namespace setupui
