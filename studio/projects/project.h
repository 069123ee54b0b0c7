// A project of the studio. A song project bundles one song (TSequencer),
// its card rack (TSynth), its sampler (TSampler) and its project window;
// it creates them in that order and frees the window first, then the
// sequencer, the rack and the sampler.
//
// The window is reached only through TProjectWindow, made by the window
// factory the ui installs (SetProjectWindowFactory); the window takes the
// project's sequencer, rack and sampler from the project it is given.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qntypes.h"

class TProjectList;
enum class TBankSaveKind;
class TSequencer;
class TSongEngine;
class TSynth;
class TSampler;
class TVornaProject;
struct TSoundEngineClient;

// What a project needs of its window.
class TProjectWindow {
 public:
  virtual ~TProjectWindow() = default;
  // Shows the window and brings it to the front.
  virtual void BringToFront() = 0;
  // One notification record forwarded by the project (engine codes and the
  // application's 1560 and 1561).
  virtual void HandleNotification(const TQNMessage& Message) = 0;
  // The project's index in the list (-1 when none).
  virtual void SetProjectHandle(Integer Handle) = 0;
  // The song was replaced (new, loaded, imported): the views follow it.
  virtual void SongChanged() {}
  // A MIDI file was opened into this project's song (File > Open, the
  // command line): the window may offer to convert it onto cards.
  virtual void MidiFileOpened() {}
};

using TProjectWindowFactory = std::function<std::unique_ptr<TProjectWindow>(TVornaProject& Project)>;
void SetProjectWindowFactory(TProjectWindowFactory Factory);

class TProject {
 public:
  explicit TProject(TProjectList* List);
  virtual ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  TProjectList* Projects() const { return FProjects; }
  TProjectWindow* MainForm() const { return FMainForm.get(); }
  Integer ProjectHandle() const { return FHandle; }
  // Also tells the window.
  void SetProjectHandle(Integer Handle);

  virtual bool IsWaveProject() const { return false; }
  virtual bool GetPlaying() const { return false; }
  virtual std::string GetFilename() const { return std::string(); }
  virtual void BringToFront();
  virtual bool CanExportAudio() const { return false; }
  virtual void ExportAudio() {}
  virtual bool CloseQuery() { return true; }
  virtual bool Save() { return true; }
  virtual bool SaveAs() { return true; }
  virtual void Notify(const TQNMessage& Message) {}

 protected:
  TProjectList* FProjects;
  std::unique_ptr<TProjectWindow> FMainForm;
  Integer FHandle = -1;
};

// The rack and sampler are made and freed in projectrack.cpp.
struct TRackDeleter {
  void operator()(TSynth* Rack) const;
};
struct TSamplerDeleter {
  void operator()(TSampler* Sampler) const;
};

// The song, rack and sampler of a song project.
class TCustomVornaProject : public TProject {
 public:
  explicit TCustomVornaProject(TProjectList* List);
  ~TCustomVornaProject() override;

  TSequencer* Sequencer() const { return FSequencer.get(); }
  TSynth* Rack() const { return FRack.get(); }
  TSampler* Sampler() const { return FSampler.get(); }

  // A song that has no file of its own yet (the song's own mark); saving
  // it always asks for a name. Only a successful save clears the mark.
  bool Untitled() const;
  void SetUntitled(bool Value);
  // The song, a card of the rack or a sampler bank has unsaved changes.
  bool AnyModified() const;

  bool GetPlaying() const override;
  std::string GetFilename() const override;
  bool CanExportAudio() const override { return true; }
  void ExportAudio() override;
  void Notify(const TQNMessage& Message) override;

 protected:
  // Freed in this order: sequencer, rack, sampler.
  std::unique_ptr<TSampler, TSamplerDeleter> FSampler;
  std::unique_ptr<TSynth, TRackDeleter> FRack;
  std::unique_ptr<TSequencer> FSequencer;
  // The song's way to the engine (MIDI output, timer, pause).
  std::unique_ptr<TSongEngine> FSongEngine;

 private:
  // The rack's side (projectrack.cpp).
  void CreateRackAndSampler(TSoundEngineClient* Client);
  bool RackModified() const;
  bool CardsModified() const;
  bool RackCloseQuery() const;
  void NotifyRack(Integer Code);
  // The rack lets go of the song before the song goes.
  void DetachRack();

  friend class TVornaProject;
};

// A song project with its window.
class TVornaProject : public TCustomVornaProject {
 public:
  explicit TVornaProject(TProjectList* List);
  ~TVornaProject() override;

  // A new empty song (or, with AskTemplate, one from a template the user
  // picks); false when the user cancelled.
  bool NewSong(bool AskTemplate);
  bool LoadFromFile(const std::string& Path);
  bool ImportMidiFile(const std::string& Path);

  // The save question when the song, a card or a bank is modified: Yes
  // asks about each changed bank ("Save changes to sampler bank n : path
  // ?"), then saves (asking for a name when the song is untitled), No
  // leaves the song as it is, Cancel refuses. Playing or recording songs
  // refuse with a message.
  bool CloseQuery() override;
  // Saves the sampler's modified banks and the song as one: all new files
  // or, when anything fails, all old ones. An untitled song goes to SaveAs.
  bool Save() override;
  // Asks for the file name; true when a file was written.
  bool SaveAs() override;
  void Notify(const TQNMessage& Message) override;

  bool OpenSampleBank(const std::string& Path);

 private:
  bool SaveTo(const std::string& Path, TBankSaveKind Banks);
  bool SaveAs(TBankSaveKind Banks);
  void AfterSongChange();
};

// "Not during playback ..." is shown when a playing song is asked to go.
extern const char* const kNotDuringPlaybackText;
