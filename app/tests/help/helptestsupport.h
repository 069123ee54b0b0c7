// What the help tests share: the check that a context's page opens in the
// help window and is no empty page.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTextBrowser>

#include <string>

#include "foundation/ui/help/helpwindow.h"

// The page's text as the help window shows it, without markup.
inline QString ShownText() {
  THelpWindow* W = CurrentHelpWindow();
  return W ? W->Browser()->toPlainText().simplified() : QString();
}

inline void ExpectPageOpensAt(Integer Context) {
  const std::string Folder = HelpFolder();
  ASSERT_FALSE(Folder.empty()) << "no help folder";
  const QString File = QString::fromStdString(Folder + HelpPageName(Context));
  EXPECT_TRUE(QFile::exists(File)) << File.toStdString() << " is missing";
  if (!QFile::exists(File)) return;
  ASSERT_TRUE(ShowHelp(Context));
  THelpWindow* W = CurrentHelpWindow();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Context(), Context < 1 ? kHelpContents : Context);
  EXPECT_TRUE(W->Browser()->source().toLocalFile().endsWith(QString::fromStdString(HelpPageName(Context))));
  // A page says what its window is for: a title and some sentences.
  EXPECT_FALSE(W->Browser()->documentTitle().isEmpty());
  EXPECT_GT(ShownText().size(), 120) << "page too short: " << ShownText().toStdString();
}
