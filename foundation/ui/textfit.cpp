#include "foundation/ui/textfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {
// What a window manager's title bar takes beside the caption: the icon and
// three buttons.
constexpr int kTitleBarButtons = 100;
}  // namespace

void WidenSectionsToHeaders(QHeaderView* Header) {
  if (!Header) return;
  for (int i = 0; i < Header->count(); ++i) {
    if (Header->isSectionHidden(i)) continue;
    const int Need = Header->sectionSizeHint(i);
    if (Need > Header->sectionSize(i)) Header->resizeSection(i, Need);
  }
}

void WidenToCaption(QWidget* Window) {
  if (!Window) return;
  const int Need = QFontMetrics(Window->font()).horizontalAdvance(Window->windowTitle()) + kTitleBarButtons;
  if (Window->layout()) Window->layout()->activate();
  // A window not yet sized by anyone comes up at its size hint.
  const QSize Now = Window->testAttribute(Qt::WA_Resized) || Window->isVisible()
                        ? Window->size()
                        : Window->sizeHint().expandedTo(Window->minimumSizeHint());
  if (Now.width() >= Need) return;
  Window->resize(std::min(Need, Window->maximumWidth()), Now.height());
}

void WidenToText(QLineEdit* Edit, int MaxWidth) {
  if (!Edit) return;
  QStyleOptionFrame O;
  O.initFrom(Edit);
  O.lineWidth = Edit->hasFrame() ? Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &O, Edit) : 0;
  const QMargins M = Edit->textMargins();
  // The frame on both sides and the edit's own two pixels each side.
  const int Need = Edit->fontMetrics().horizontalAdvance(Edit->text()) + 2 * O.lineWidth + 4 + M.left() + M.right() + 1;
  Edit->setMinimumWidth(std::min(std::max(Need, Edit->minimumWidth()), MaxWidth));
}
