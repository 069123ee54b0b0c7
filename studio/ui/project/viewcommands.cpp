// The project window's commands that open the song's editors: "New Track
// Editor" (and "Track Editor" when none is open yet), "Tempos", "Event Table"
// and the arrangement window "Sequencer".
#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/eventtable/eventtable.h"
#include "studio/ui/views/trackeditor.h"

void BindViewCommands(TAForm_Main* Window) {
  Window->SetCommand("CreateSequenceWindow", [Window] {
    return CreateSequenceWindow(Window, Window->Sequencer()) != nullptr;
  });
  Window->SetCommand("actViewSequencer", [Window] {
    return ShowSequenceWindow(Window, Window->Sequencer()) != nullptr;
  });
  Window->SetCommand("actNewTrackEditor", [Window] {
    return ShowTrackEditor(Window, Window->Sequencer()) != nullptr;
  });
  Window->SetCommand("actEditTempos", [Window] {
    return ShowTempoEditor(Window, Window->Sequencer()) != nullptr;
  });
  Window->SetCommand("actEventTable", [Window] {
    return ShowEventTable(Window, Window->Sequencer()) != nullptr;
  });
}
