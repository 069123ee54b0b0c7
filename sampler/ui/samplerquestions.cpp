/*
 * Asks the user for one line of text through an installed handler or, when the handler is empty,
 * through Qt's modal input box over the active window.
 */
#include "sampler/ui/samplerquestions.h"
#include "foundation/base/hookregistry.h"

#include <QApplication>
#include <QInputDialog>

#include "foundation/ui/qnforms.h"

namespace {
TSamplerAskStringHandler& Handler() {
  // Built on first use, so code running during static initialisation already finds it constructed.
  static TSamplerAskStringHandler H;
  return H;
}
}  // namespace

void SetSamplerAskStringHandler(TSamplerAskStringHandler H) { Handler() = std::move(H); }
VORNA_REGISTER_HOOK("SetSamplerAskStringHandler", Answer, Handler());

bool SamplerAskString(const std::string& Caption, const std::string& Default, std::string& Text) {
  if (Handler()) return Handler()(Caption, Default, Text);
  bool Ok = false;
  const QString T = QInputDialog::getText(QApplication::activeWindow(), AnsiToQString(Caption), QString(),
                                          QLineEdit::Normal, AnsiToQString(Default), &Ok);
  Text = Ok ? QStringToAnsi(T) : Default;
  return Ok;
}
