// The base of the panel's appearance dialogs: groups of labelled rows on a
// grid, filled one group after the other.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <initializer_list>

#include "foundation/ui/controls/audioedit.h"

class TPanelFormDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  // The rows that follow go into G.
  void BeginGroup(QGroupBox* G) {
    FGroup = G;
    FGrid = new QGridLayout(G);
    FRow = 0;
  }
  // A new group in Into; the rows that follow go there.
  QGroupBox* Group(const char* Caption, QLayout* Into) {
    auto* G = new QGroupBox(QString::fromLatin1(Caption), this);
    BeginGroup(G);
    Into->addWidget(G);
    return G;
  }
  // W with its caption on the next row of the group.
  template <class T>
  T* Row(const char* Caption, T* W, const char* Name, const char* Hint = nullptr) {
    W->setObjectName(QString::fromLatin1(Name));
    if (Hint) W->setToolTip(QString::fromLatin1(Hint));
    FGrid->addWidget(new QLabel(QString::fromLatin1(Caption), FGroup), FRow, 0);
    FGrid->addWidget(W, FRow, 1);
    ++FRow;
    return W;
  }
  QComboBox* List(const char* const* Items, int N) {
    auto* C = new QComboBox(FGroup);
    for (int i = 0; i < N; ++i) C->addItem(QString::fromLatin1(Items[i]));
    return C;
  }
  QComboBox* Choices(std::initializer_list<const char*> Items) { return List(Items.begin(), int(Items.size())); }
  // A whole number between Lo and Hi.
  TAudioEdit* Number(Double Lo, Double Hi) {
    auto* E = new TAudioEdit(FGroup);
    E->SetAudioEditKind(aekInteger);
    E->SetMinValue(Lo);
    E->SetMaxValue(Hi);
    return E;
  }

  QGridLayout* FGrid = nullptr;
  QWidget* FGroup = nullptr;
  int FRow = 0;
};
