// Small builders the settings dialogs share: named check boxes, number
// boxes and choice lists, and a page of rows in a page control.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include "studio/ui/songdialogs/namedwidget.h"

inline QCheckBox* NamedCheck(QWidget* Parent, const char* Name, const char* Caption) {
  return Named(new QCheckBox(QString::fromLatin1(Caption), Parent), Name);
}

inline QSpinBox* NamedSpin(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* S = Named(new QSpinBox(Parent), Name);
  S->setRange(Min, Max);
  return S;
}

inline QComboBox* NamedChoice(QWidget* Parent, const char* Name, const QStringList& Items) {
  auto* C = Named(new QComboBox(Parent), Name);
  C->addItems(Items);
  return C;
}

// A page of labelled rows added to Pages under Caption.
inline QFormLayout* AddFormPage(QTabWidget* Pages, const char* Name, const char* Caption) {
  auto* Page = Named(new QWidget(Pages), Name);
  Pages->addTab(Page, QString::fromLatin1(Caption));
  return new QFormLayout(Page);
}
