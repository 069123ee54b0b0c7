// The wave editor's options (display, playback, record mode, the format of
// new files, mouse behaviour) kept in SystemDir + "VWaveEditor.ini", and the
// guard of its temporary folder: only the program holding the named mutex
// clears that folder, at start and at exit.
#pragma once

#include <memory>
#include <string>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "platform/instance/namedmutex.h"

extern const char* const kVWaveMutexName;
extern const char* const kVWaveNoteFileName;

class TVWaveOptions {
public:
    TVWaveOptions();

    void Load();
    bool Save();
    void SetDefaults();
    // Deletes the files this program made in the temporary folder and the
    // note; other programs' files stay.
    void ClearWorkFolder();
    // Takes the folder's mutex unless another program holds it (then the
    // folder is left alone), then loads the options.
    void Startup();
    // Saves, gives the mutex up and clears the folder when no other program
    // keeps a handle on it.
    void Shutdown();

    std::string IniFileName() const;
    bool OwnsWorkFolder() const { return FOwner; }

    Byte GetDisplayInterpolation() const { return FDisplayInterpolation; }
    void SetDisplayInterpolation(Byte Value);

    Integer WaveColor = 0x00FF00;
    Integer MajorLineColor = 0xC0C0C0;
    Integer MinorLineColor = 0x808000;
    Integer BackgroundColor = 0;
    Integer FadeColor = 0;
    Integer FontColor = 0;
    Integer GraphicRes = 0;
    bool AllowFade = false;
    Byte PlayInterpolation = 2;
    Byte RecordMode = 0;  // 0 insert, 1 replace, 2 mix
    TWaveFormat NewFormat;  // channels, rate and bits of new files
    bool DragSelection = false;

private:
    Byte FDisplayInterpolation = 0;
    bool FOwner = false;
    TNamedMutex FMutex;
};

// The one instance, made at the wave editor module's start.
extern std::unique_ptr<TVWaveOptions> VWaveOptions;
void VWaveOptionsModuleStartup();
void VWaveOptionsModuleShutdown();
