// Song markers and SysEx banks.
#pragma once

#include <string>

#include "sequencer/song/events.h"
#include "sequencer/song/songrecords.h"

class TMarkers : public TSequencerList {
 public:
  explicit TMarkers(TSequencer* sequencer) : TSequencerList(sequencer) {}
  ~TMarkers() override;
  void Clear() override;
  TMarkerRecord* GetMarker(Integer index) const { return static_cast<TMarkerRecord*>(Get(index)); }
  bool DeleteMarker(Integer index);
};

TMarkerRecord* AddMarkerRecord(Integer tick, const ShortString& name, TMarkers* list);
void SortMarkers(TMarkers* list);
void CopyMarkersInRange(TMarkers* destination, Integer fromTick, Integer toTick, const TMarkers* markers);
void DeleteMarkersInRange(Integer fromTick, Integer toTick, TMarkers* markers);
void ShiftMarkers(Integer fromTick, Integer toTick, Integer offset, TMarkers* markers);
void ScaleMarkerTimes(Integer oldTPQN, Integer newTPQN, TMarkers* markers);

class TSysXBanks : public TSequencerList {
 public:
  explicit TSysXBanks(TSequencer* sequencer) : TSequencerList(sequencer) {}
  ~TSysXBanks() override;
  void Clear() override;
  TSysXBank* GetBank(Integer index) const { return static_cast<TSysXBank*>(Get(index)); }
  TSysXBank* FindBank(Integer number) const;
  TSysXBank* AddBank(const TSysXBank& bank);
  bool DeleteBank(Integer number);
  void SortByNumber();
  void CopyFrom(const TSysXBanks* source);
  // The bank's bytes as one long message to its port; a bank without bytes
  // or a song without an engine sends nothing (false).
  bool SendBank(Integer number);
  void SendAllBanks();
};
