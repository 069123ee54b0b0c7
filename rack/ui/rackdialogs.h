// Small pieces the rack's windows share: the information box, the integer
// and song-time questions, the card about box, the pictures of card kinds
// and activity LEDs, the raised panel frame, and the table that turns a
// menu caption into a built-in card's library name.
//
// The questions are hooks so that a window test can answer them without a
// modal loop; the defaults show Qt dialogs.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>

#include "foundation/base/qntypes.h"

class QPainter;
class QRect;
class QWidget;

// Shows Text with the information icon and OK.
void ShowInfoMessage(const std::string& Text);
using TInfoMessageHandler = std::function<void(const std::string& Text)>;
// An empty handler restores the Qt box.
void SetInfoMessageHandler(TInfoMessageHandler Handler);

// Modal integer question: true on OK with Value set; false leaves Value =
// Default.
bool AskIntegerValue(const std::string& Caption, const std::string& Prompt, Integer Default,
                     Integer& Value);
using TAskIntegerHandler = std::function<bool(const std::string& Caption, const std::string& Prompt,
                                              Integer Default, Integer& Value)>;
void SetAskIntegerHandler(TAskIntegerHandler Handler);

// Modal song-time question starting at bar, beat and tick (bar and beat
// from 1). TicksPerBeat and BeatsPerBar turn the answer into an absolute
// tick. True on OK.
struct TSongTimeQuestion {
  Integer Bar = 1, Beat = 1, Tick = 0;
  Integer TicksPerBeat = 120, BeatsPerBar = 4;
  Integer StartTick = 0;  // the absolute tick of Bar, Beat and Tick
};
bool AskSongTime(const std::string& Caption, const TSongTimeQuestion& Start, Integer& AbsTick);
using TAskSongTimeHandler =
    std::function<bool(const std::string& Caption, const TSongTimeQuestion& Start, Integer& AbsTick)>;
void SetAskSongTimeHandler(TAskSongTimeHandler Handler);

// The about box of a card: name, "Author : ...", "Version : ..." and the
// description, shown modally.
struct TAboutCardTexts {
  std::string Name, Author, Version, Description;
};
void ShowAboutCard(QWidget* Parent, const TAboutCardTexts& Texts);
using TAboutCardHandler = std::function<void(const TAboutCardTexts& Texts)>;
void SetAboutCardHandler(TAboutCardHandler Handler);

// A question with OK and Ignore buttons (the card window's preset import
// of a plug-in card): what the user chose, or Cancel when the box was
// closed otherwise.
enum class TOkIgnoreAnswer { Ok, Ignore, Cancel };
TOkIgnoreAnswer AskOkIgnore(const std::string& Text);
using TAskOkIgnoreHandler = std::function<TOkIgnoreAnswer(const std::string& Text)>;
void SetAskOkIgnoreHandler(TAskOkIgnoreHandler Handler);

// The picture of a card kind: 1 effect, 2 instrument, 3 VST effect, 4 VST
// instrument, 5 design, 7 master, anything else the default picture.
QImage LoadCardKindBitmap(Integer Kind);
// The activity LED: 80 silver (idle), 81 yellow (sounding), 82 black
// (disabled); any other value gives silver.
constexpr Integer kLedSilver = 80;
constexpr Integer kLedYellow = 81;
constexpr Integer kLedBlack = 82;
QImage LoadLedBitmap(Integer Colour);
// One-pixel raised frame: bottom and right in the button-text colour, left
// and top in the highlight-text colour.
void DrawRaisedFrame(QPainter& Canvas, const QRect& Rect);

// The library name of the built-in card a rack-window menu caption stands
// for ("&" removed first); empty when the caption is no built-in card.
std::string BuiltinLibraryForCaption(const QString& Caption);
