// The preset box the tool dialogs share: a sorted, editable combo box of
// the names in a preset list (optionally only some of them, as the event
// limiter shows one tool's presets), loading the preset whose name is
// chosen or typed, and saving and deleting by the box's text. The dialog
// keeps the list and writes its file on OK only, so Cancel drops whatever
// the box changed.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/edittools/presetfile.h"

template <class T>
class TToolPresetBox {
 public:
  using TFilter = std::function<bool(const T&)>;
  using TLoad = std::function<void(const T&)>;

  // The box is made editable; Filter picks the presets it shows.
  TToolPresetBox(QComboBox* Box, TPresetList<T>* List, TFilter Filter = {})
      : FBox(Box), FList(List), FFilter(std::move(Filter)) {
    FBox->setEditable(true);
    FBox->setInsertPolicy(QComboBox::NoInsert);
  }

  // Loads the preset whose name is chosen from the list or typed.
  void SetOnLoad(TLoad Load) {
    FLoad = std::move(Load);
    QObject::connect(FBox, &QComboBox::activated, FBox, [this](int) { LoadMatching(); });
    QObject::connect(FBox, &QComboBox::editTextChanged, FBox, [this](const QString&) { LoadMatching(); });
  }

  // The names again, sorted without regard to case; the text stays.
  void Refill() {
    const QString Text = FBox->currentText();
    const bool Blocked = FBox->blockSignals(true);
    FBox->clear();
    std::vector<std::pair<QString, int>> Names;
    for (Integer i = 0; i < FList->Count(); ++i)
      if (Shows(*FList->Items(i))) Names.emplace_back(AnsiToQString(FList->Items(i)->Name), i);
    std::stable_sort(Names.begin(), Names.end(), [](const auto& A, const auto& B) {
      return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& N : Names) FBox->addItem(N.first, N.second);
    FBox->setCurrentIndex(-1);
    FBox->setEditText(Text);
    FBox->blockSignals(Blocked);
  }

  // The trimmed box text cut to 64 characters.
  ShortString CurrentName() const {
    return Trim(QStringToAnsi(FBox->currentText())).substr(0, kToolPresetNameMax);
  }

  // The list index of the shown preset whose name equals Text, ignoring
  // case and blanks at either end; -1 when none.
  Integer Match(const ShortString& Text) const {
    for (Integer i = 0; i < FList->Count(); ++i)
      if (Shows(*FList->Items(i)) && SamePresetName(FList->Items(i)->Name, Text)) return i;
    return -1;
  }

  // Stores into the preset of the box's name (ignoring case), or into a new
  // one (made by Make, default-made without it) appended to the list. The
  // preset takes the name as typed. nullptr for an empty name.
  T* Save(const std::function<void(T&)>& Store, const std::function<T()>& Make = {}) {
    const ShortString Name = CurrentName();
    if (Name.empty()) return nullptr;
    const Integer I = Match(Name);
    T* P = nullptr;
    if (I >= 0) {
      P = FList->Items(I);
      Store(*P);
      P->Name = Name;
    } else {
      T Made = Make ? Make() : T();
      Store(Made);
      Made.Name = Name;
      P = FList->Add(Made);
    }
    Refill();
    return P;
  }

  // Removes the preset of exactly the box's trimmed text through Remove
  // (the file's delete); then the list is refilled, the text cleared and
  // the item before the removed one (the first when it was first) chosen
  // and loaded. False when none was removed.
  bool Delete(const std::function<bool(const ShortString&)>& Remove) {
    const ShortString Name = CurrentName();
    const int Was = FBox->findText(AnsiToQString(Name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!Remove(Name)) return false;
    FBox->setEditText(QString());
    Refill();
    if (FBox->count() > 0) {
      const int Next = std::clamp(Was - 1, 0, FBox->count() - 1);
      const bool Blocked = FBox->blockSignals(true);
      FBox->setCurrentIndex(Next);
      FBox->blockSignals(Blocked);
      LoadMatching();
    }
    return true;
  }

  QComboBox* Box() const { return FBox; }

 private:
  bool Shows(const T& P) const { return !FFilter || FFilter(P); }
  void LoadMatching() {
    const Integer I = Match(CurrentName());
    if (I >= 0 && FLoad) FLoad(*FList->Items(I));
  }

  QComboBox* FBox;
  TPresetList<T>* FList;
  TFilter FFilter;
  TLoad FLoad;
};
