// What a rack card may tell a synth track about its parameters, for the
// track's name lists. A card offers it by also deriving from this class;
// cards that don't leave those lists empty.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

constexpr Integer kCardExtendedControllers = 512;

class TCardNameSource {
 public:
  virtual ~TCardNameSource() = default;
  // The parameter that controller 0..127 drives; false when it drives none.
  virtual bool MappedControllerName(Integer controller, std::string& name) const { return false; }
  // The same for the extended controllers 0..511.
  virtual bool MappedExtendedControllerName(Integer index, std::string& name) const { return false; }
  virtual Integer InputCount() const { return 0; }
  virtual std::string InputName(Integer index) const { return std::string(); }
  // The card's own text for a controller value; false to show the number.
  virtual bool ControllerValueText(Integer controller, Integer value, std::string& text) const { return false; }
};

// The audio-track player card: moves its first voice's read position when
// playback starts inside an audio note.
class TAudioTrackSeek {
 public:
  virtual ~TAudioTrackSeek() = default;
  virtual void SeekFirstVoice(Integer offsetMs) = 0;
};
