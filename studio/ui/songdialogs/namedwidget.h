// Every control carries its component name as objectName, so that tests
// and layouts find it by that name.
#pragma once

#include <QPushButton>
#include <QString>

template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(Name);
  return Widget;
}

inline QPushButton* NamedButton(QWidget* Parent, const char* Name, const char* Caption) {
  return Named(new QPushButton(QString::fromLatin1(Caption), Parent), Name);
}
