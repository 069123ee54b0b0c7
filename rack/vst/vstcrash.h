// Plug-ins that brought the studio down. Loading a plug-in runs its code
// inside this process, where a crash cannot be caught: before every call
// into a plug-in while it loads, a marker naming it is written (and made
// durable); it is removed once the plug-in came back. A marker found later
// means that plug-in ended the program: it is remembered, and a project
// that uses it keeps its card without loading it, until the user inserts
// that plug-in again from a menu.
#pragma once

#include <string>

// Writes the marker for Path for the guard's life (nothing without a
// system folder).
class TVSTLoadMarker {
 public:
  explicit TVSTLoadMarker(const std::string& Path);
  ~TVSTLoadMarker();
  TVSTLoadMarker(const TVSTLoadMarker&) = delete;
  TVSTLoadMarker& operator=(const TVSTLoadMarker&) = delete;

 private:
  bool FWritten = false;
};

// Whether the plug-in at Path ended the program while it loaded, in this
// run or an earlier one (a marker left behind is taken in first).
bool VSTPluginCrashedBefore(const std::string& Path);
// The user asked for it again: the next load tries it.
void ForgetVSTCrash(const std::string& Path);
// The message for a card kept unloaded for that reason.
std::string VSTCrashedText(const std::string& Path);
