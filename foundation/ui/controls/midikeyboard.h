// The computer-keyboard piano: three octaves of note keys on the letter and
// digit rows, arrows for octave and transpose. It owns no window; the card,
// plug-in editor and panel windows feed it their key events.
#pragma once

#include <array>
#include <functional>

#include "foundation/base/qntypes.h"

class QKeyEvent;

// Virtual-key codes the piano understands beyond letters and digits (which
// are their upper-case ASCII codes).
struct TPCKey {
  static constexpr Integer Back = 8;
  static constexpr Integer Return = 13;
  static constexpr Integer Left = 37;
  static constexpr Integer Up = 38;
  static constexpr Integer Right = 39;
  static constexpr Integer Down = 40;
  static constexpr Integer Delete = 46;
  static constexpr Integer OemPlus = 187;      // =
  static constexpr Integer OemOpen = 219;      // [
  static constexpr Integer OemBackslash = 220;  // backslash
  static constexpr Integer OemClose = 221;     // ]
};

constexpr Integer kNoNoteKey = 32767;

// Semitone offset from the octave's C, or kNoNoteKey.
Integer PCKeyToNoteOffset(Integer key);
// The virtual-key code of a Qt key event (0 for keys the piano ignores).
Integer QtKeyToVirtualKey(const QKeyEvent* e);

class TauMidiKeyboard {
 public:
  using TNoteEvent = std::function<void(Integer Note, Integer Velocity)>;

  TNoteEvent OnNoteOn;
  TNoteEvent OnNoteOff;

  void KeyDown(Integer key);
  void KeyUp(Integer key);

  // Qt key events. Under X11 a held key repeats as release/press pairs
  // flagged auto-repeat; those are ignored so that one held key is one note.
  void HandleKeyPress(const QKeyEvent* e);
  void HandleKeyRelease(const QKeyEvent* e);

  ShortInt Octave() const { return FOctave; }
  ShortInt Transpose() const { return FTranspose; }
  void SetOctave(ShortInt v) { FOctave = v; }
  void SetTranspose(ShortInt v) { FTranspose = v; }
  bool Held(Integer offset) const { return offset >= 0 && offset < 36 && FHeld[offset]; }

 private:
  Integer NoteOf(Integer offset) const { return offset + 12 * FOctave + FTranspose; }

  std::array<bool, 36> FHeld{};
  ShortInt FOctave = 4;
  ShortInt FTranspose = 0;
};
