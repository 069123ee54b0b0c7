/*
 * Passes each engine block to the editors held in a fixed table of atomic slots. The two static
 * callbacks get the link back through Owner and walk the table without a lock. FInBlock counts the
 * callbacks under way, which lets Remove wait until an editor is out of use.
 */
#include "waveeditor/editor/enginelink.h"

#include <thread>

#include "waveeditor/editor/waveeditor.h"

TWaveEngineLink::TWaveEngineLink(TSoundEngineClient* Client) : FClient(Client), FPlayer(Client), FRecorder(Client)
{
    FPlayer.SetAllPorts(true);
    FRecorder.SetAllPorts(true);
    FPlayer.SetOnData(&TWaveEngineLink::OnPlay, this);
    FRecorder.SetOnData(&TWaveEngineLink::OnRecord, this);
}

// Deactivates first, because the callbacks use FEditors and FInBlock, which are destroyed before
// the player and recorder.
TWaveEngineLink::~TWaveEngineLink() { SetActive(false); }

void TWaveEngineLink::SetActive(bool Value)
{
    FPlayer.SetActive(Value);
    FRecorder.SetActive(Value);
}

bool TWaveEngineLink::Add(TWaveEditor* Editor)
{
    // Set before the editor enters a slot, since a callback may use it from that moment.
    Editor->SetEngineClient(FClient);
    for (auto& slot : FEditors) {
        TWaveEditor* empty = nullptr;
        if (slot.compare_exchange_strong(empty, Editor)) return true;
    }
    return false;
}

// Clears the slots first and waits second, so later blocks no longer find the editor. Calling it
// from inside a callback would wait forever on that callback's own count.
void TWaveEngineLink::Remove(TWaveEditor* Editor)
{
    for (auto& slot : FEditors) {
        // Renewed for each slot, as a failed exchange overwrites it with the slot's content.
        TWaveEditor* e = Editor;
        slot.compare_exchange_strong(e, nullptr);
    }
    // A block that picked the editor up before it left ends within a slice.
    while (FInBlock.load() != 0) std::this_thread::yield();
}

Integer TWaveEngineLink::OnPlay(void* Owner, void* Record)
{
    auto* self = static_cast<TWaveEngineLink*>(Owner);
    auto* block = static_cast<TSoundEngineAudioBlock*>(Record);
    // Must precede the first slot load, or Remove could see zero while an editor is about to be
    // used.
    ++self->FInBlock;
    for (auto& slot : self->FEditors)
        if (TWaveEditor* e = slot.load()) e->RenderPlayback(*block);
    --self->FInBlock;
    return 0;
}

Integer TWaveEngineLink::OnRecord(void* Owner, void* Record)
{
    auto* self = static_cast<TWaveEngineLink*>(Owner);
    auto* block = static_cast<TSoundEngineAudioBlock*>(Record);
    ++self->FInBlock;
    for (auto& slot : self->FEditors)
        if (TWaveEditor* e = slot.load()) e->WriteRecordedBlock(*block);
    --self->FInBlock;
    return 0;
}
