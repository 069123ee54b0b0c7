// Sizes that come from the font in use rather than from fixed pixel counts.
#pragma once

class QHeaderView;

// Widens every section of a header that is narrower than its own caption
// at the header's font; wider sections keep their width.
void WidenSectionsToHeaders(QHeaderView* Header);
