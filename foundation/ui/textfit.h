// Sizes that come from the font in use rather than from fixed pixel counts.
#pragma once

class QHeaderView;
class QLineEdit;
class QWidget;

// Widens every section of a header that is narrower than its own caption
// at the header's font; wider sections keep their width.
void WidenSectionsToHeaders(QHeaderView* Header);

// Widens a window whose caption would not fit its title bar: the caption
// at the window's font beside the frame's icon and buttons. A window that
// is wide enough keeps its size.
void WidenToCaption(QWidget* Window);

// Gives a line edit the room to show its whole text, up to MaxWidth pixels
// (a longer text scrolls as before).
void WidenToText(QLineEdit* Edit, int MaxWidth);
