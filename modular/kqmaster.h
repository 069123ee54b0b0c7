// The master of one design: owns the root level, compiles the design into
// run lists whenever its structure, voices, switches or sample rate change,
// silences the card while it is rebuilt, routes notes, controllers, pitch
// bend, tempo and meter to the event modules and runs the card's periodic
// chores (voice reduction, meters).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "dsp/base/dspbase.h"
#include "modular/kqlist.h"

class TKQHostCard;
class TKQVoices;
struct TKQNoteEvent;

enum class TKQSaveAnswer { Yes, No, Cancel };

// What the master asks of the user. The ui installs the dialogs; without
// them every question is cancelled, so nothing is lost or overwritten.
struct TKQDesignDialogs {
  std::function<TKQSaveAnswer(const std::string& Text)> AskSaveChanges;
  // Kind: kDesignFile or kDesignModuleFile. The chosen file, or empty.
  std::function<std::string(Integer Kind, const std::string& Folder)> AskOpenFileName;
  std::function<std::string(Integer Kind, bool SaveAs, const std::string& Folder,
                            const std::string& Proposed)>
      AskSaveFileName;
  std::function<void(const std::string& Text)> ShowError;
};
TKQDesignDialogs& KQDesignDialogs();
void ResetKQDesignDialogs();

class TKQMaster : public TDSPBaseControl {
 public:
  explicit TKQMaster(TKQHostCard* Host = nullptr);
  ~TKQMaster() override;
  TKQMaster(const TKQMaster&) = delete;
  TKQMaster& operator=(const TKQMaster&) = delete;

  Integer LoadCount = 0;
  Integer EditCount = 0;
  Byte FeedbackUndenormalization = 0;
  Byte FeedbackMethod = 1;
  void (TKQMaster::*VoiceReductionChore)() = &TKQMaster::DoNothing;
  SmallInt VoiceReductionCounter = 0;
  SmallInt VoiceReductionCount = 0;
  tKQArray VoiceReducers;
  void (TKQMaster::*MeterChore)() = &TKQMaster::DoNothing;
  SmallInt MeterCounter = 0;
  SmallInt MeterCount = 0;
  tKQArray Meters;
  signed char ControllerValues[128] = {};
  Byte ControllerFlags[128] = {};
  // Present only while the design has RPN (NRPN) modules.
  std::vector<Byte> RPNFlags, NRPNFlags;
  std::vector<SmallInt> RPNValues, NRPNValues;
  Single PitchBend = 0;
  Single TickLength = 5;
  Single Tempo = 100;
  Single SongTempo = 100;
  Single BeatsPerMeasure = 4;
  Single BeatValue = 4;
  Single KeyValue = 0;
  Byte Changed = 0;
  Byte Untitled = 1;
  TKQList* Design = nullptr;
  TKQHostCard* HostCard = nullptr;
  std::vector<TKQVoices*> VoiceLists;
  std::string FileName = "Untitled.tcd";
  std::atomic<Byte> ProcessingLocked{0};
  SmallInt UpdateCount = 0;
  // Gate 54, note pitch 58, tempo 70, beat value 68, beats per measure 67,
  // note velocity 55, tick length 66, type 71.
  tKQArray EventModules[8];
  tKQArray ControllerModules, RPNModules, NRPNModules, PitchBendModules;

  // ---- Designs ----
  void NewDesign();
  void ClearDesign();
  void InitialiseDesign();
  // Asks to save the changes, then lets the user pick a design; 1 when one
  // was opened. A cancelled or failed open leaves the design as it was (a
  // failure with a message).
  Integer OpenDesign();
  // The same without the question and the dialog; 0 with the reason in
  // Error when the file cannot be read.
  Integer LoadDesign(const std::string& FileName, std::string* Error = nullptr);
  // Saves under FileName (an untitled design asks for a name). True only
  // when the file was written.
  bool SaveDesign();
  // Asks for a name; a cancelled dialog is no save: the design stays
  // modified and the answer is false.
  bool SaveDesignAs();
  // A module alone (a custom processor with its design) as a design
  // module file, through "Save Tonecell Design Module As"; true when the
  // file was written.
  bool SaveModuleAs(TKQBAse& Module);
  // A design module file picked in "Open Tonecell Design Module", added to
  // Into; the new module, or null when cancelled or refused.
  TKQBAse* InsertDesignModule(TKQList& Into);
  // "Save changes to Tonecell Design - ..." when the design changed: Yes
  // saves, No goes on, Cancel refuses.
  bool QuerySave();
  // Designs older than 1.07 had no control orders: they are numbered in
  // list order.
  void UpgradeOldDesign(const std::string& Version);
  // Keeps the preset control's "Control Order" unique and inside the
  // number of preset controls, moving the others towards the free one.
  void AssignControlOrder(TKQBAse* Module);

  // ---- Brackets ----
  // Locks the host, silences the design and waits until no render is inside
  // it. GUI thread (or any thread that is not a render).
  void BeginUpdate();
  void EndUpdate();
  void BeginEdit();
  void EndEdit();
  void ApplyEdit();
  void BeginLoad() { ++LoadCount; }
  void EndLoad() { if (LoadCount > 0) --LoadCount; }
  bool IsLoading() const { return LoadCount > 0; }
  void Recompile();
  bool NeedsSave() const { return Changed || Untitled; }

  // The render side of the bracket: a block routine runs the design only
  // between a true EnterRender and its LeaveRender. Never waits.
  bool EnterRender();
  void LeaveRender();
  // Runs every output channel sum's list, then TickVoices and the chores:
  // the design card's block routine. False when the design was silenced.
  bool RenderBlock();

  // A recompile asked for from a thread that must not compile (a MIDI or
  // sequencer callback moving a switch): only a flag is set there. The
  // GUI thread's periodic service compiles and swaps the lists in.
  void RequestRecompile();
  bool RecompilePending() const { return RecompileRequested.load(); }
  bool ServicePendingRecompile();
  // A switch position changed (notify 29).
  void SwitchChanged() { RequestRecompile(); }

  void Compile();
  void CollectEventModules();
  void CollectMonitors();

  // ---- Host messages ----
  void NotifyControlsChanged();
  void NotifyDesignChanged();
  void NotifyHostChannelsChanged();

  // ---- Events from the card ----
  void NoteOn(const TKQNoteEvent& Event);
  void NoteOff(const TKQNoteEvent& Event);
  void AllNotesOff();
  void TickVoices(SmallInt Elapsed);
  void ControllerChanged(Integer Number);
  void RPNChanged(Integer Number);
  void NRPNChanged(Integer Number);
  // A controller, RPN or NRPN message arrived: its value goes into the
  // table the controller modules read, then those modules are evaluated.
  // Values are kept in 0..127 (controllers) and 0..16383 (parameters).
  void SetControllerValue(Integer Number, Integer Value);
  void SetRPNValue(Integer Number, Integer Value);
  void SetNRPNValue(Integer Number, Integer Value);
  virtual void SetTickLength(Single Value);
  virtual void SetTempo(Single Value);
  virtual void SetSongTempo(Single Value);
  virtual void SetBeatsPerMeasure(Single Value);
  virtual void SetBeatValue(Single Value);
  virtual void SetTransportValue(Single Value);
  virtual void SetPitchBend(Single Value);
  void EvaluateModules(const tKQArray& Modules);
  void KeyboardKeyDown(Integer Key, Integer Velocity);
  void KeyboardKeyUp(Integer Key);

  // ---- Chores ----
  virtual void CheckVoiceReduction();
  virtual void UpdateMeters();
  void DoNothing() {}

  // The shared constant blocks that unfed inputs read hold a fixed number
  // of samples: a block length that would read past them is shortened to
  // the longest that fits (at least 1 ms).
  static Byte FittingBlockMs(Integer SampleRate, Byte BlockMs);
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetFeedbackMethod(Byte Value) { FeedbackMethod = Value; }
  void SetFeedbackUndenormalization(Byte Value) { FeedbackUndenormalization = Value; }
  TKQMaster* GetMaster() { return this; }

 private:
  std::atomic<bool> RecompileRequested{false};
  std::atomic<Integer> RendersInside{0};
  // What the last compile replaced; freed once the bracket is closed.
  std::vector<TRTProcsList> RetiredLists;
  void FreeRetired();
  void EvaluateByType(Integer Slot);
  void StoreAndEvaluate(Single& Field, Single Value, Integer Slot);
  void EvaluateFlagged(const tKQArray& Modules, const std::vector<Byte>& Flags, Integer Number);
};
