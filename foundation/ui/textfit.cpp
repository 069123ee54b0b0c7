#include "foundation/ui/textfit.h"

#include <QHeaderView>

void WidenSectionsToHeaders(QHeaderView* Header) {
  if (!Header) return;
  for (int i = 0; i < Header->count(); ++i) {
    if (Header->isSectionHidden(i)) continue;
    const int Need = Header->sectionSizeHint(i);
    if (Need > Header->sectionSize(i)) Header->resizeSection(i, Need);
  }
}
