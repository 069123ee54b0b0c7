// The design card: the rack card that plays one modular design. Its ports
// are the design's channel modules, its parameters the design's panel
// controls that take part in presets (in "Control Order"), its block
// routine the design's compiled run lists, and its state in rack
// configurations and projects the design body.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modular/kqhost.h"
#include "modular/kqmaster.h"
#include "rack/effectbases/effectbases.h"

class TKQGuiControl;


class TToneCellDesignHost : public TTonecellFX, public TKQHostCard {
 public:
  TToneCellDesignHost();
  ~TToneCellDesignHost() override;

  // The designer and panel windows (the designer's ui sets them).
  void* Designer = nullptr;
  void* Panel = nullptr;
  Byte DesignerOpen = 0;
  Byte PanelOpen = 0;
  // The cell that holds the master; the designer window is given the cell.
  TKQMaster** MasterCell = nullptr;
  TKQMaster& Master() { return **MasterCell; }

  // The panel control each parameter stands for (null for 0..3). The
  // record's spare field holds the module's id.
  std::vector<TKQGuiControl*> FParameterControls;

  // ---- Card operations ----
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer HandleEvent(const TToneCellEvent& Event) override;
  bool ProcessBlock() override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
  Integer Reset() override;
  Integer DefineParameters() override;
  void BuildControllerMaps() override;
  void SetupParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;
  Byte CardKind() override;
  using TTonecellFX::PostEvent;

  // ---- Added operations ----
  virtual Integer FindParameterOfControl(TKQBAse* Module);
  virtual void ControlValueChanged(Integer Index);

  bool BuildParametersFromDesign();
  bool RunOutputChannels();
  void ShowDesigner();
  void ShowDesignPanel();
  void CloseDesignWindows();
  // Replaces the design by a stored body (message 8029). A damaged body
  // leaves the design as it was; Error names the fault.
  bool ReadState(TStream& Stream, std::string* Error = nullptr);
  bool WriteState(TStream& Stream);

  // ---- What the design needs of its card ----
  void Lock() override;
  void Unlock() override;
  Integer HostSampleRate() override;
  Byte HostBlockMs() override;
  void HandleMessage(Integer Code) override;
  bool HasOutputChannel() override;
  void AddOutputChannel(TKQBAse* Sum) override;
  void AddInputChannel(TKQBAse* Sum) override;
  void RemoveChannel(TKQBAse* Sum) override;
  void ClearChannels() override;
  void PostEvent(Word Kind, Word Number, Integer Value) override;
  void PanelControlMoved(TKQBAse* Module) override;
  void StoreLinks() override;
  void RestoreLinks() override;

 private:
  TToneCellConnections FKeptLinks;
  void TakeDesignInfo();
  void AppendControlParameter(TKQGuiControl& Control);
};

TToneCellHandle NewCardForDesignHost();

// What the designer's ui does for the card's windows: open the designer
// window or the panel window (or bring it to the front) and close them.
// ClosePanels frees every panel window on the card's design. Unset, the
// card says the window is not available.
struct TDesignWindowHooks {
  std::function<void(TToneCellDesignHost& Card)> ShowDesigner;
  std::function<void(TToneCellDesignHost& Card)> CloseDesigner;
  std::function<void(TToneCellDesignHost& Card)> ShowPanel;
  std::function<void(TToneCellDesignHost& Card)> ClosePanels;
};
TDesignWindowHooks& DesignWindowHooks();

// The GUI thread's periodic service: a switch moved from a MIDI or
// sequencer thread asked for a recompile, which is made here. Answers
// whether any design was compiled.
bool ServiceDesignCards();

// Registers the card's factory and the design's channel modules (once).
bool RegisterDesignCard();
