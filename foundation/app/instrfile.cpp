#include "foundation/app/instrfile.h"

#include <fstream>

#include "foundation/app/inifile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"

namespace {
const char* const kSectionComment =
    "; ----------------------------------------------------------------------";
}

bool TInstrFile::WriteSkeleton(const std::string& FileName)
{
    Lines.clear();
    Lines.push_back("");
    Lines.push_back(kSectionComment);
    Lines.push_back(".Patch Names");
    for (const char* s : {".Note Names", ".Controller Names", ".RPN Names", ".NRPN Names",
                          ".Instrument Definitions"}) {
        Lines.push_back("");
        Lines.push_back(kSectionComment);
        Lines.push_back(s);
    }
    Lines.push_back("");
    Lines.push_back("");
    bool ok = SaveToFile(FileName);
    Lines.clear();
    return ok;
}

bool TInstrFile::LoadFromFile(const std::string& FileName)
{
    std::string path = ResolvePathNoCase(FileName);
    if (!FileExists(path)) {
        path = FileName;
        WriteSkeleton(path);
    }
    Lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(line);
    }
    return true;
}

bool TInstrFile::SaveToFile(const std::string& FileName) const
{
    std::string text;
    for (const std::string& l : Lines) text += l + "\r\n";
    return WriteFileAtomically(FileName, text);
}

TPortMapFile::TPortMapFile() : FFileName(SystemDir + "Config/envPortMap.env")
{
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c) {
            TPortMapEntry& e = FEntries[IndexOf(p, c)];
            e.Port = static_cast<SmallInt>(p);
            e.Channel = static_cast<Byte>(c);
        }
}

int TPortMapFile::IndexOf(Integer Port, Integer Channel)
{
    if (Port < 1 || Port > kPortMapPorts) Port = 1;
    if (Channel < 1) Channel = 1;
    if (Channel > kPortMapChannels) Channel = kPortMapChannels;
    return (Port - 1) * kPortMapChannels + (Channel - 1);
}

void TPortMapFile::SetFileName(const std::string& FileName)
{
    FFileName = FileName;
    Load();
}

void TPortMapFile::Load()
{
    if (!FileExists(FFileName)) WriteDefaults();
    TIniFile ini(FFileName);
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c) {
            TPortMapEntry& e = FEntries[IndexOf(p, c)];
            e.Port = static_cast<SmallInt>(p);
            e.Channel = static_cast<Byte>(c);
            e.Instrument = ini.ReadString("PORTMAP", std::to_string(p) + "/" + std::to_string(c), "");
            if (e.Instrument.size() > kPortMapInstrumentMax) e.Instrument.resize(kPortMapInstrumentMax);
        }
}

bool TPortMapFile::Save() const
{
    TIniFile ini(FFileName);
    ini.BeginUpdate();
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c)
            ini.WriteString("PORTMAP", std::to_string(p) + "/" + std::to_string(c),
                            FEntries[IndexOf(p, c)].Instrument);
    return ini.EndUpdate();
}

bool TPortMapFile::WriteDefaults() const
{
    TIniFile ini(FFileName);
    ini.BeginUpdate();
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c)
            ini.WriteString("PORTMAP", std::to_string(p) + "/" + std::to_string(c), "General Midi");
    return ini.EndUpdate();
}

const ShortString& TPortMapFile::Instrument(Integer Port, Integer Channel) const
{
    return FEntries[IndexOf(Port, Channel)].Instrument;
}

void TPortMapFile::SetInstrument(Integer Port, Integer Channel, const ShortString& Name)
{
    FEntries[IndexOf(Port, Channel)].Instrument = Name.substr(0, kPortMapInstrumentMax);
}
