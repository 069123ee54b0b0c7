// The wave editor's connection to the sound engine: one audio player (an
// engine audio source) and one audio recorder (an audio-input destination
// for all ports), which hand every engine block to the editors of all open
// pages in page order.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "engine/recorders/soundenginerecorder.h"

class TWaveEditor;

class TWaveEngineLink {
public:
    explicit TWaveEngineLink(TSoundEngineClient* Client);
    ~TWaveEngineLink();

    // Adds the editor in page order (false when all places are taken) and
    // gives it the engine client for its recordings.
    bool Add(TWaveEditor* Editor);
    // Waits until no engine block uses the editor any more.
    void Remove(TWaveEditor* Editor);
    void SetActive(bool Value);
    bool Active() const { return FPlayer.Active(); }
    TSoundEngineClient* Client() const { return FClient; }

    static constexpr size_t kMaxEditors = 64;

private:
    static Integer OnPlay(void* Owner, void* Record);
    static Integer OnRecord(void* Owner, void* Record);

    TSoundEngineClient* FClient;
    TVSEAudioPlayer FPlayer;
    TVSEAudioRecorder FRecorder;
    std::array<std::atomic<TWaveEditor*>, kMaxEditors> FEditors{};
    std::atomic<int> FInBlock{0};
};
