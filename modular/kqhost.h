// What a design needs of the card that hosts it in the rack. The design
// card implements it; the engine core sees only this interface.
#pragma once

#include "foundation/base/qntypes.h"

class TKQBAse;

// Card messages the master sends to its host.
constexpr Integer kHostControlsChanged = 8016;
constexpr Integer kHostDesignChanged = 8017;
constexpr Integer kHostChannelsChanged = 8020;
constexpr Integer kHostPanelControl = 8019;

class TKQHostCard {
 public:
  virtual ~TKQHostCard() = default;
  // The application lock, taken by the rack around every render.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual Integer HostSampleRate() = 0;
  virtual Byte HostBlockMs() = 0;
  virtual void HandleMessage(Integer Code) = 0;
  // The card's channel tables.
  virtual bool HasOutputChannel() = 0;
  virtual void AddOutputChannel(TKQBAse* Sum) = 0;
  virtual void AddInputChannel(TKQBAse* Sum) = 0;
  virtual void RemoveChannel(TKQBAse* Sum) = 0;
  virtual void ClearChannels() = 0;
  // An 8-byte card event delivered to the card at once.
  virtual void PostEvent(Word Kind, Word Number, Integer Value) = 0;
  // Message 8019: the user moved the panel control of Module; the card
  // takes the new value into the parameter the control stands for.
  virtual void PanelControlMoved(TKQBAse* Module) {}
  // Around a design loaded from a file: the card's rack links are kept and
  // made again on the ports of the new design.
  virtual void StoreLinks() {}
  virtual void RestoreLinks() {}
};
