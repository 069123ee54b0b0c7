/*
 * Turns computer key events into note-on and note-off callbacks. A Qt event becomes a virtual-key
 * code, which the key table maps to a semitone offset from 0 to 35. Arrow keys are not in the
 * table; they move the octave and transposition that NoteOf adds to the offset. Held flags,
 * indexed by offset, stop a repeating press from starting its note again.
 */
#include "foundation/ui/controls/midikeyboard.h"

#include <QKeyEvent>

Integer PCKeyToNoteOffset(Integer key) {
  // The index is the semitone: Z gives 0, Q 12 and I 24, up to Delete at 35. Moving an entry
  // retunes its key.
  static const Integer map[36] = {
      'Z', 'S', 'X', 'D', 'C', 'V', 'G', 'B', 'H', 'N', 'J', 'M',
      'Q', '2', 'W', '3', 'E', 'R', '5', 'T', '6', 'Y', '7', 'U',
      'I', '9', 'O', '0', 'P', TPCKey::OemOpen, TPCKey::OemPlus, TPCKey::OemClose, TPCKey::OemBackslash, TPCKey::Return, TPCKey::Back,
      TPCKey::Delete};
  for (Integer i = 0; i < 36; ++i)
    if (map[i] == key) return i;
  return kNoNoteKey;
}

Integer QtKeyToVirtualKey(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;  // same codes as the virtual keys
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
  switch (k) {
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return TPCKey::OemOpen;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return TPCKey::OemClose;
    case Qt::Key_Equal: case Qt::Key_Plus: return TPCKey::OemPlus;
    case Qt::Key_Backslash: case Qt::Key_Bar: return TPCKey::OemBackslash;
    case Qt::Key_Return: case Qt::Key_Enter: return TPCKey::Return;
    case Qt::Key_Backspace: return TPCKey::Back;
    case Qt::Key_Delete: return TPCKey::Delete;
    case Qt::Key_Left: return TPCKey::Left;
    case Qt::Key_Right: return TPCKey::Right;
    case Qt::Key_Up: return TPCKey::Up;
    case Qt::Key_Down: return TPCKey::Down;
    default: return 0;
  }
}

void TauMidiKeyboard::KeyDown(Integer key) {
  Integer offset = PCKeyToNoteOffset(key);
  if (offset == kNoNoteKey) {
    // Each test allows one step past its number, so the transposition stays within -12 to 12 and
    // the octave within -2 to 10.
    switch (key) {
      case TPCKey::Left: if (FTranspose >= -11) --FTranspose; break;
      case TPCKey::Right: if (FTranspose < 12) ++FTranspose; break;
      case TPCKey::Up: if (FOctave < 10) ++FOctave; break;
      case TPCKey::Down: if (FOctave >= -1) --FOctave; break;
      default: return;
    }
    // At the lowest octave a downward transpose would leave the MIDI range.
    if ((key == TPCKey::Left || key == TPCKey::Down) && FOctave == -2 && FTranspose < 0) FTranspose = 0;
    return;
  }
  if (FHeld[offset]) return;  // the keyboard's own auto-repeat
  FHeld[offset] = true;
  if (OnNoteOn) OnNoteOn(NoteOf(offset), 100);
}

void TauMidiKeyboard::KeyUp(Integer key) {
  Integer offset = PCKeyToNoteOffset(key);
  if (offset == kNoNoteKey) return;
  FHeld[offset] = false;
  if (OnNoteOff) OnNoteOff(NoteOf(offset), 0);
}

// Repeated presses are let through: KeyDown drops them for note keys by the held flag, while a
// held arrow goes on stepping.
void TauMidiKeyboard::HandleKeyPress(const QKeyEvent* e) {
  if (Integer vk = QtKeyToVirtualKey(e)) KeyDown(vk);
}

void TauMidiKeyboard::HandleKeyRelease(const QKeyEvent* e) {
  if (e->isAutoRepeat()) return;
  if (Integer vk = QtKeyToVirtualKey(e)) KeyUp(vk);
}
