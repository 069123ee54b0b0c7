/*
 * Holds the installed progress factory and the dialog hooks in function-local statics, which are
 * built on first use and so are ready even during static initialization.
 */
#include "waveeditor/editor/progress.h"

namespace {
TWaveProgressFactory& Factory()
{
    static TWaveProgressFactory f;
    return f;
}
}  // namespace

void SetWaveProgressFactory(TWaveProgressFactory F) { Factory() = std::move(F); }

std::unique_ptr<TWaveProgress> MakeWaveProgress(const std::string& Text, Integer UpdateInterval)
{
    std::unique_ptr<TWaveProgress> p = Factory() ? Factory()() : nullptr;
    // Covers both a missing factory and one that returns null, so callers need no null check.
    if (!p) p = std::make_unique<TWaveProgress>();
    p->SetUpdateInterval(UpdateInterval);
    p->SetText(Text);
    p->Show();
    return p;
}

#include "waveeditor/editor/wavehooks.h"

TWaveDialogs& WaveDialogs()
{
    static TWaveDialogs d;
    return d;
}
