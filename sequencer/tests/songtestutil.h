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

// A rack that is only its card slots, keyed by port.
struct FakeRack : TCustomSynthMaster {
  std::map<Integer, TCardSlot> slots;
  TCardSlot* GetCardSlot(Integer port) override {
    auto it = slots.find(port);
    return it == slots.end() ? nullptr : &it->second;
  }
  bool ContainsCard(const TSequencerCard* card) override {
    for (auto& [p, s] : slots)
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
