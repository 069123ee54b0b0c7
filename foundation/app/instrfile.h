// The instrument definitions ("Config/envInstr.Ins") and the port map
// ("Config/envPortMap.env") that the application object owns for the
// sequencer. The instrument file is held as its lines, written back line for
// line; the port map names one instrument per output port and channel.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TInstrFile {
public:
    TInstrFile() = default;

    // When the file does not exist, first writes the empty skeleton of the
    // six sections there; then loads every line. False when the file can be
    // neither written nor read.
    bool LoadFromFile(const std::string& FileName);
    bool SaveToFile(const std::string& FileName) const;
    bool WriteSkeleton(const std::string& FileName);

    std::vector<std::string> Lines;
};

constexpr int kPortMapPorts = 16;
constexpr int kPortMapChannels = 16;
constexpr size_t kPortMapInstrumentMax = 128;

struct TPortMapEntry {
    SmallInt Port = 0;
    Byte Channel = 0;
    ShortString Instrument;
};

class TPortMapFile {
public:
    // The file name is SystemDir + "Config/envPortMap.env"; nothing is loaded.
    TPortMapFile();

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& FileName);  // and Load
    void Load();
    bool Save() const;
    bool WriteDefaults() const;

    // Port and channel 1..16; a port outside that range counts as port 1.
    const ShortString& Instrument(Integer Port, Integer Channel) const;
    void SetInstrument(Integer Port, Integer Channel, const ShortString& Name);
    const TPortMapEntry& Entry(Integer Index) const { return FEntries[Index]; }

private:
    static int IndexOf(Integer Port, Integer Channel);
    std::string FFileName;
    TPortMapEntry FEntries[kPortMapPorts * kPortMapChannels];
};
