// The pictures on the structure editor's large nodes: a custom processor's
// own picture, or a small drawing of the module's kind.
#pragma once

#include <QImage>
#include <string>

class TKQBAse;

// The drawing for a picture name of ProcessorBitmapName ("KQ_ADD",
// "KQ_SINE", ... "DEFAULT"), on a transparent ground.
QImage NodeTypePicture(const std::string& Name);

// What the module's node shows: its type's drawing, or a custom
// processor's own picture (with the colour of its bottom-left pixel made
// see-through when its "Transparent" property is on). Null when a custom
// processor is set to use its own picture but holds none that can be read.
QImage NodePicture(const TKQBAse& Module);
