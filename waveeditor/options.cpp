/*
 * Moves the wave editor's settings between public fields and one ini file, and uses a named mutex
 * to decide when the temporary folder may be emptied. Startup settles the folder question first
 * and then loads; Shutdown saves, closes its mutex handle and cleans up if no other handle is
 * left. The single instance lives in VWaveOptions; the two module functions create and destroy it
 * but run neither Startup nor Shutdown.
 */
#include "waveeditor/options.h"

#include <cstdio>
#include <fstream>

#include "foundation/app/inifile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/workfiles.h"

// The text is the mutex's identity: programs using a different string would not see each other and
// could clear a folder that is in use.
const char* const kVWaveMutexName = "VWAVE ALREADY OPEN . YES / NO ???";
const char* const kVWaveNoteFileName = "Do not delete these files while VWAVE ACTIVE !!!.Txt";

std::unique_ptr<TVWaveOptions> VWaveOptions;

TVWaveOptions::TVWaveOptions() : FMutex(kVWaveMutexName) {}

// Joined without a separator, so SystemDir has to end in one already.
std::string TVWaveOptions::IniFileName() const { return SystemDir + "VWaveEditor.ini"; }

void TVWaveOptions::SetDisplayInterpolation(Byte Value)
{
    if (Value != FDisplayInterpolation) FDisplayInterpolation = Value;
}

// The last argument of each read is used when the key is absent, so a missing or partial file
// still fills every field. Section and key names must match those in Save.
void TVWaveOptions::Load()
{
    TIniFile ini(IniFileName());
    FDisplayInterpolation = static_cast<Byte>(ini.ReadInteger("WAVEGRAPHIC", "INTERPOLATE", 1));
    WaveColor = ini.ReadInteger("WAVEGRAPHIC", "WAVECOLOR", 0xFFFFFF);
    MajorLineColor = ini.ReadInteger("WAVEGRAPHIC", "MAJORLINECOLOR", 0xC0C0C0);
    MinorLineColor = ini.ReadInteger("WAVEGRAPHIC", "MINORLINECOLOR", 0xFFFFFF);
    BackgroundColor = ini.ReadInteger("WAVEGRAPHIC", "COLOR", 0);
    FadeColor = ini.ReadInteger("WAVEGRAPHIC", "FADECOLOR", 0x008000);
    FontColor = ini.ReadInteger("WAVEGRAPHIC", "FONTCOLOR", 0xFFFFFF);
    GraphicRes = ini.ReadInteger("WAVEGRAPHIC", "GRAPHICRES", 5);
    AllowFade = ini.ReadBool("WAVEGRAPHIC", "ALLOWFADE", true);
    // The same key name also holds the display setting; only the section keeps the two apart.
    PlayInterpolation = static_cast<Byte>(ini.ReadInteger("WAVEPLAY", "INTERPOLATE", 2));
    RecordMode = static_cast<Byte>(ini.ReadInteger("WAVEPLAY", "RECORDMODE", 0));
    NewFormat.nSamplesPerSec = static_cast<Cardinal>(ini.ReadInteger("NEW_FORMAT", "NSAMPLESPERSEC", 44100));
    NewFormat.wBitsPerSample = static_cast<Word>(ini.ReadInteger("NEW_FORMAT", "WBITSPERSAMPLE", 16));
    NewFormat.nChannels = static_cast<Word>(ini.ReadInteger("NEW_FORMAT", "NCHANNELS", 2));
    DragSelection = ini.ReadBool("MOUSE", "DRAGSELECTION", true);
}

// The writes are grouped between BeginUpdate and EndUpdate, and the caller learns only what
// EndUpdate reports.
bool TVWaveOptions::Save()
{
    TIniFile ini(IniFileName());
    ini.BeginUpdate();
    ini.WriteInteger("WAVEGRAPHIC", "INTERPOLATE", FDisplayInterpolation);
    ini.WriteInteger("WAVEGRAPHIC", "WAVECOLOR", WaveColor);
    ini.WriteInteger("WAVEGRAPHIC", "MAJORLINECOLOR", MajorLineColor);
    ini.WriteInteger("WAVEGRAPHIC", "MINORLINECOLOR", MinorLineColor);
    ini.WriteInteger("WAVEGRAPHIC", "COLOR", BackgroundColor);
    ini.WriteInteger("WAVEGRAPHIC", "FADECOLOR", FadeColor);
    ini.WriteInteger("WAVEGRAPHIC", "FONTCOLOR", FontColor);
    ini.WriteInteger("WAVEGRAPHIC", "GRAPHICRES", GraphicRes);
    ini.WriteInteger("WAVEPLAY", "INTERPOLATE", PlayInterpolation);
    ini.WriteInteger("WAVEPLAY", "RECORDMODE", RecordMode);
    ini.WriteInteger("NEW_FORMAT", "NSAMPLESPERSEC", static_cast<Integer>(NewFormat.nSamplesPerSec));
    ini.WriteInteger("NEW_FORMAT", "WBITSPERSAMPLE", NewFormat.wBitsPerSample);
    ini.WriteInteger("NEW_FORMAT", "NCHANNELS", NewFormat.nChannels);
    ini.WriteBool("MOUSE", "DRAGSELECTION", DragSelection);
    ini.WriteBool("WAVEGRAPHIC", "ALLOWFADE", AllowFade);
    return ini.EndUpdate();
}

// Changes memory only; the ini file keeps its old values until Save runs.
void TVWaveOptions::SetDefaults()
{
    FDisplayInterpolation = 1;
    WaveColor = 0xFFFFFF;
    MajorLineColor = 0xFFFFFF;
    MinorLineColor = 0x808080;
    BackgroundColor = 0;
    FadeColor = 0x008000;
    FontColor = 0xFFFFFF;
    GraphicRes = 5;
    AllowFade = true;
    PlayInterpolation = 2;
    RecordMode = 0;
    NewFormat.nSamplesPerSec = 44100;
    NewFormat.wBitsPerSample = 16;
    NewFormat.nChannels = 2;
    DragSelection = true;
}

void TVWaveOptions::ClearWorkFolder()
{
    // Only the files this program made, and the note: a program that starts
    // meanwhile keeps its own. Files that cannot be deleted stay.
    DeleteAllWaveWorkFiles();
    // With an empty folder name the path would be the bare note name, which means the current
    // directory, hence the check.
    if (!WaveTempFolder.empty()) std::remove((WaveTempFolder + kVWaveNoteFileName).c_str());
}

void TVWaveOptions::Startup()
{
    // Every program using the folder keeps a handle on the mutex; only the
    // first one clears the folder and leaves the note.
    FOwner = !FMutex.Exists();
    FMutex.Create();
    if (FOwner) {
        // No other program holds the folder: what lies there was left by
        // programs that have ended.
        if (!WaveTempFolder.empty()) DeleteFilesByMask(WaveTempFolder, "*.*");
        if (!WaveTempFolder.empty()) {
            // Written after the wipe, whose mask would take the note too. Binary mode keeps the
            // line end exactly as given.
            std::ofstream note(WaveTempFolder + kVWaveNoteFileName, std::ios::binary);
            note << "DO NOT DELETE OR EDIT ANYTHING IN THIS DIRECTORY WHILE VWAVE IS ACTIVE\r\n";
        }
    }
    Load();
}

void TVWaveOptions::Shutdown()
{
    Save();
    // Closed before the question below, or this program's own handle would count as another user.
    // FOwner plays no part: a program that started second may be the last to leave.
    FMutex.Close();
    // The last program to leave clears the folder.
    if (!FMutex.Exists()) ClearWorkFolder();
    FOwner = false;
}

void VWaveOptionsModuleStartup()
{
    if (!VWaveOptions) VWaveOptions = std::make_unique<TVWaveOptions>();
}

// Destroying the instance does not save; Shutdown has to be called before this.
void VWaveOptionsModuleShutdown() { VWaveOptions.reset(); }
