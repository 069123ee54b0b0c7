// Progress of the wave editor's long operations. Core code reports through
// this small interface; the window layer installs a factory that shows a
// progress box, and without one nothing is shown and nothing is cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/base/qntypes.h"

class TWaveProgress {
public:
    virtual ~TWaveProgress() = default;
    virtual void Show() {}
    virtual void SetText(const std::string&) {}
    virtual void SetPosition(Single) {}
    virtual void SetUpdateInterval(Integer) {}
    virtual bool Cancelled() const { return false; }
    // Lets the window system handle pending events.
    virtual void ProcessMessages() {}
};

using TWaveProgressFactory = std::function<std::unique_ptr<TWaveProgress>()>;
void SetWaveProgressFactory(TWaveProgressFactory Factory);
// A progress box with Text, shown.
std::unique_ptr<TWaveProgress> MakeWaveProgress(const std::string& Text, Integer UpdateInterval = 20);
