// Answers the modal dialogs a command opens, by objectName and in order,
// whether they run through the song-dialog hook or a plain exec: a timer
// looks for the newest modal window and hands it to the next answer queued
// under its name. A modal window with no answer is closed and fails the
// test rather than hang it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

class TModalDriver {
 public:
  TModalDriver() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ~TModalDriver() {
    for (const auto& [name, queue] : FAnswers)
      EXPECT_TRUE(queue.empty()) << name << " was never shown";
  }
  void On(const std::string& Name, std::function<void(QWidget*)> Answer) {
    FAnswers[Name].push_back(std::move(Answer));
  }

 private:
  void Poll() {
    QWidget* W = QApplication::activeModalWidget();
    if (!W) return;
    for (const auto& Seen : FSeen)
      if (Seen == W) return;
    FSeen.emplace_back(W);
    auto& Queue = FAnswers[W->objectName().toStdString()];
    if (Queue.empty()) {
      ADD_FAILURE() << "unexpected dialog " << W->objectName().toStdString();
      W->close();
      return;
    }
    auto A = Queue.front();
    Queue.pop_front();
    // Run once this poll has returned: an answer that opens another modal
    // dialog waits inside it, and the timer does not fire again while its
    // own call is running.
    QPointer<QWidget> P(W);
    QTimer::singleShot(0, W, [A, P] {
      if (P) A(P);
    });
  }
  QTimer FTimer;
  std::map<std::string, std::deque<std::function<void(QWidget*)>>> FAnswers;
  std::vector<QPointer<QWidget>> FSeen;
};

// A control of a dialog by objectName (a missing one fails the test).
template <class T>
T* Child(QWidget* W, const char* Name) {
  T* C = W->findChild<T*>(Name);
  EXPECT_NE(C, nullptr) << Name;
  return C;
}
inline void Press(QWidget* W, const char* Name) {
  QTest::mouseClick(Child<QPushButton>(W, Name), Qt::LeftButton);
}
