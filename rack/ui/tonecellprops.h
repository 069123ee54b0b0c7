// The card properties dialog: a card's name, caption and description and
// its named properties, edited in a properties editor.
#pragma once

#include <QDialog>
#include <QScrollArea>

#include <functional>
#include <vector>

#include "modular/kqproperties.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TToneCell;

// A scroll box with one row per property record: a check box, a number, a
// text or a choice number by the record's kind. It edits copies of the
// records; the owner copies them back.
class TKQPropertiesEditor : public QScrollArea {
  Q_OBJECT
 public:
  // Mode 1 edits a card's properties.
  TKQPropertiesEditor(QWidget* Parent, Integer Mode);
  void SetCard(TToneCell* Card) { FCard = Card; }
  // Copies the card's records and builds the rows.
  void LoadProperties();
  // The height that shows every row.
  int NeededHeight() const { return FNeededHeight; }
  TSignalProcessorProperties& Records() { return FRecords; }

 private:
  TToneCell* FCard = nullptr;
  Integer FMode;
  TSignalProcessorProperties FRecords;
  int FNeededHeight = 0;
};

class TAForm_ToneCellProperties : public QDialog {
  Q_OBJECT
 public:
  TAForm_ToneCellProperties(TToneCell* Card, QWidget* Parent = nullptr);
  void Fill();
  void OkClick();

  QWidget* pnlText;
  QLineEdit* edtName;
  QLineEdit* edtCaption;
  QPlainTextEdit* moDescription;
  QWidget* pnlProperties;
  TKQPropertiesEditor* PropertiesEditor;
  QWidget* pnlToolBar;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  TToneCell* FCard;
};

// Shows the dialog for the card; true when it was closed with "Ok".
bool EditCardProperties(TToneCell* Card, QWidget* Parent = nullptr);
// Runs inside the dialog just before its modal loop (tests answer it).
void SetCardPropertiesDialogHook(std::function<void(TAForm_ToneCellProperties*)> Hook);
