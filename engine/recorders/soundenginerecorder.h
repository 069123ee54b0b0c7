// Objects that take audio or MIDI from the engine for their owner: each
// registers one callback with the engine (a MIDI-input destination, an
// audio-input destination or an audio source) while it is active and
// passes the engine's records to its data callback, from all ports or from
// one. The data callback runs on the thread that delivers the data.
#pragma once

#include "engine/engineclient.h"
#include "engine/enginetypes.h"

class TVSERecorder {
 public:
  // Owner data and the record (a TSoundEngineMidiRecord or a
  // TSoundEngineAudioBlock); the MIDI recorder returns the result.
  using TDataCallback = Integer (*)(void* Owner, void* Record);

  explicit TVSERecorder(TSoundEngineClient* Client) : fClient(Client) {}
  virtual ~TVSERecorder() = default;

  virtual bool Start() { return false; }
  virtual void Stop();

  void SetActive(bool Value);
  bool Active() const { return fActive; }
  void SetAllPorts(bool Value) { fAllPorts = Value; }
  bool AllPorts() const { return fAllPorts; }
  void SetPort(Integer Value) { fPort = Value; }
  Integer Port() const { return fPort; }
  void SetOnData(TDataCallback Callback, void* Owner) {
    fOnData = Callback;
    fOwner = Owner;
  }
  bool Registered() const { return fRegistered; }

 protected:
  bool Register(Integer (*Add)(TSoundEngineClient*, TSoundEngineCallback, void*),
                TSoundEngineCallback Entry);

  bool fAllPorts = true;
  Integer fPort = 0;
  bool fActive = false;
  Integer fEntryId = 0;
  bool fRegistered = false;
  TSoundEngineClient* fClient;
  TDataCallback fOnData = nullptr;
  void* fOwner = nullptr;
  Integer (*fRemove)(TSoundEngineClient*, Integer) = nullptr;
};

class TVSEMidiRecorder : public TVSERecorder {
 public:
  using TVSERecorder::TVSERecorder;
  ~TVSEMidiRecorder() override { Stop(); }
  bool Start() override;
  // The engine's entry: passes a record of the watched port on.
  static void Entry(TSoundEngineCallbackArg* Arg);
};

class TVSEAudioRecorder : public TVSERecorder {
 public:
  using TVSERecorder::TVSERecorder;
  ~TVSEAudioRecorder() override { Stop(); }
  bool Start() override;
  static void Entry(TSoundEngineCallbackArg* Arg);
};

class TVSEAudioPlayer : public TVSERecorder {
 public:
  using TVSERecorder::TVSERecorder;
  ~TVSEAudioPlayer() override { Stop(); }
  bool Start() override;
  static void Entry(TSoundEngineCallbackArg* Arg);
};
