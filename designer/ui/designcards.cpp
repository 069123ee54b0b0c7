#include "designer/ui/designcards.h"

#include <QCoreApplication>
#include <QTimer>

#include "designer/tcdesignhost.h"

bool RegisterDesignCards() {
  const bool Ok = RegisterDesignCard();
  if (QCoreApplication* App = QCoreApplication::instance()) {
    // A switch's recompile waits at most this long; the render keeps the
    // old routing meanwhile.
    auto* T = new QTimer(App);
    T->setObjectName("tmrDesignCards");
    T->setInterval(40);
    QObject::connect(T, &QTimer::timeout, [] { ServiceDesignCards(); });
    T->start();
  }
  return Ok;
}
