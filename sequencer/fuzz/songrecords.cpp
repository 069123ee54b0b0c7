// The song's stored records (events, meter and key changes, markers, SysEx
// banks), read one after another from a stream as the song reader does.
#include <cstdint>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "sequencer/song/events.h"
#include "sequencer/song/songrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  for (int i = 0; i < 64 && S.Remaining() > 0; ++i) {
    Byte Kind = 0;
    if (!StreamReadByte(S, Kind)) break;
    bool Ok = true;
    switch (Kind % 4) {
      case 0: {
        TEventRecord E;
        Ok = StreamReadEventRecord(S, E);
        break;
      }
      case 1: {
        TMeterKeyRecord R;
        Ok = StreamReadMeterKey(S, R);
        break;
      }
      case 2: {
        TMarkerRecord R;
        Ok = StreamReadMarker(S, R);
        break;
      }
      default: {
        TSysXBank B;
        Ok = StreamReadSysXBank(S, B);
        break;
      }
    }
    if (!Ok) break;
  }
  return 0;
}
