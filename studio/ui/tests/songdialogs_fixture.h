// The fixture of the song dialog tests: each modal dialog is answered in
// turn once its loop runs, error and information boxes are collected, and
// a dialog an answer leaves open fails the test instead of hanging it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/projecthooks.h"
#include "studio/ui/songdialogs/songdialog.h"
#include "studio/ui/tests/studiouitest.h"

class SongDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    StudioTestApp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    ProjectDialogs().ShowInfo = [this](const std::string& t) { infos.push_back(t); };
    SetSongDialogHook([this](QDialog* d) {
      ASSERT_FALSE(answers.empty()) << "unexpected dialog " << d->objectName().toStdString();
      auto a = answers.front();
      answers.pop_front();
      QTimer::singleShot(0, d, [a, d] { a(d); });
      QTimer::singleShot(5000, d, [d] {
        ADD_FAILURE() << d->objectName().toStdString() << " was left open";
        d->reject();
      });
    });
    song.NewSong();
  }
  void TearDown() override {
    SetSongDialogHook(nullptr);
    SetSongFileQuestion(nullptr);
    SetErrorMessageHandler(nullptr);
    ProjectDialogs().ShowInfo = nullptr;
    EXPECT_TRUE(answers.empty());
  }
  template <class T>
  static T* Find(QWidget* d, const char* name) {
    T* w = d->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void Click(QWidget* d, const char* name) { QTest::mouseClick(Find<QPushButton>(d, name), Qt::LeftButton); }
  // On the box's indicator: a wide box takes clicks only on its mark and text.
  static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
  static void Type(QWidget* d, const char* combo, const QString& text) { Find<QComboBox>(d, combo)->setEditText(text); }
  void Answer(std::function<void(QDialog*)> a) { answers.push_back(std::move(a)); }

  TSequencer song;
  std::deque<std::function<void(QDialog*)>> answers;
  std::vector<std::string> errors, infos;
};
