// Small builders shared by the song model tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/synth.h"
#include "rack/tonecellbase.h"
#include "sequencer/song/sequencer.h"

inline TEventRecord* MakeEvent(Integer time, Byte kind = ekNoteOn, Integer d1 = 60, Integer d2 = 100,
                               Integer dur = 10) {
  TEventRecord* e = NewEventRecord();
  e->Time = time;
  e->Kind = kind;
  e->Data1 = d1;
  e->Data2 = d2;
  e->Duration = dur;
  return e;
}

inline void FillTimes(TCustomEventList& list, std::initializer_list<Integer> times) {
  for (Integer t : times) list.Add(MakeEvent(t));
}

// A card that keeps every event it is given and counts its resets.
struct EventCard : TToneCellBase {
  std::vector<TToneCellEvent> events;
  Integer resets = 0;
  Integer PostEvent(const TToneCellEvent& e) override {
    events.push_back(e);
    return 0;
  }
  Integer Reset() override {
    ++resets;
    return 1;
  }
};

// A rack that is only its card slots, keyed by card ID.
struct FakeRack : TCustomSynthMaster {
  std::map<Integer, TToneCellSlot> cardSlots;
  void Put(Integer id, TToneCell& card) { cardSlots[id].Card = card.GetHandle(); }
  TToneCellSlot* GetCardSlot(Integer port) override {
    auto it = cardSlots.find(port);
    return it == cardSlots.end() ? nullptr : &it->second;
  }
  void ResetAllCards() override {
    for (auto& [p, s] : cardSlots)
      if (TToneCell* c = CardOf(s.Card)) c->Reset();
  }
  bool ContainsCard(TToneCell* const* card) override {
    for (auto& [p, s] : cardSlots)
      if (s.Card == card) return true;
    return false;
  }
};

// Collects the error boxes shown while it lives.
struct Captured {
  std::vector<std::string> errors;
  Captured() { SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); }); }
  ~Captured() { SetErrorMessageHandler(nullptr); }
};

// A fresh home folder (VORNA_HOME) with System/Config, removed afterwards.
class TempHome {
 public:
  TempHome() {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorna_song_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ::setenv("VORNA_HOME", dir_.string().c_str(), 1);
    InitializeBaseFolders();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Config(const std::string& name) const { return SystemDir + "Config/" + name; }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// An engine that keeps what is sent and the one timer callback, which the
// test runs by hand.
struct RecordingEngine : TSequencerEngine {
  std::vector<std::pair<Integer, Cardinal>> sent;
  std::vector<std::pair<Integer, std::vector<Byte>>> longSent;
  std::vector<Cardinal> mixerValues;
  TSoundEngineCallback timer = nullptr;
  void* timerData = nullptr;
  Integer latency = 0;
  Integer pauses = 0;
  void SendShortMidi(Integer port, Cardinal message) override { sent.emplace_back(port, message); }
  bool SendLongMidiQuiet(Integer port, const Byte* data, Integer size) override {
    longSent.emplace_back(port, std::vector<Byte>(data, data + size));
    return true;
  }
  Integer MixerCount() const override { return 2; }
  Integer MixerLineCount(Integer) const override { return 4; }
  void SetMixerControlValue(Cardinal packed) override { mixerValues.push_back(packed); }
  Integer AddTimerCallback(TSoundEngineCallback callback, void* data) override {
    timer = callback;
    timerData = data;
    return 7;
  }
  void RemoveTimerCallback(Integer id) override {
    if (id == 7) timer = nullptr;
  }
  Integer OutputLatency() override { return latency; }
  void PauseClient() override { ++pauses; }
  void ResumeClient() override { --pauses; }
  // One engine timer tick of Ms milliseconds.
  void Tick(Integer ms) {
    if (!timer) return;
    TSoundEngineTimerInfo info{ms, 0};
    TSoundEngineCallbackArg arg{timerData, &info};
    timer(&arg);
  }
  // Only the messages whose status (low byte) is below 0xF0.
  std::vector<Cardinal> ChannelMessages() const {
    std::vector<Cardinal> out;
    for (auto& [p, m] : sent)
      if ((m & 0xFF) < 0xF0) out.push_back(m);
    return out;
  }
};

inline Cardinal Msg(Integer status, Integer d1 = 0, Integer d2 = 0) {
  return Cardinal(status) | (Cardinal(d1) << 8) | (Cardinal(d2) << 16);
}
