// The settings of VSSCONFIG.INI: one table gives every key's section, stored
// form, field and default, and drives the defaults, the reader and the writer.
#include <algorithm>
#include <variant>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"

namespace {

// Upper bounds of the clock test read from the file (defaults 20 x 100 ms).
constexpr Integer kMaxSpeedTests = 100;
constexpr Integer kMaxSpeedTestLength = 1000;
// The two bounds above would together still allow 100 x 1001 ms, about 100 seconds, so the whole
// run is limited to 10 seconds as well.
constexpr Int64 kMaxSpeedTestMs = 10000;

using App = TCustomVornaApplication;
using TField = std::variant<Byte App::*, bool App::*, Word App::*, SmallInt App::*, Integer App::*,
                            Single App::*>;

// Field is a pointer to member, so the table needs no application object, and its type selects the
// matching overload in TSetDefault, TRead and TWrite. Default is a double because one column has
// to serve flags, integers and fractions; the largest default here, 16777215, is held exactly.
struct TSettingDef {
    const char* Section;
    const char* Key;
    TField Field;
    double Default;
};

// In the order the keys are written. xSuspendOnLoad stands in "App", which is
// the section APP: names are compared without regard to case.
const TSettingDef kSettings[] = {
    {"SEQ", "CTRLPRECISION", &App::CTRLPRECISION, 4},
    {"SEQ", "TEMPOPRECISION", &App::TEMPOPRECISION, 16},
    {"SEQ", "REMEMBERLAYOUT", &App::REMEMBERLAYOUT, 1},
    {"SEQ", "XZoomValue", &App::XZoomValue, 2},
    {"SEQ", "YZoomValue", &App::YZoomValue, 11},
    {"SEQ", "CtrlXZoomValue", &App::CtrlXZoomValue, 2},
    {"SEQ", "CtrlYZoomValue", &App::CtrlYZoomValue, 11},
    {"SEQ", "TempoXZoomValue", &App::TempoXZoomValue, 2},
    {"SEQ", "TempoYZoomValue", &App::TempoYZoomValue, 3},
    {"SEQ", "WaveXZoomValue", &App::WaveXZoomValue, 1.0},
    {"SEQ", "WaveYZoomValue", &App::WaveYZoomValue, 1.0},
    {"SEQ", "NSScrollBy", &App::NSScrollBy, 4},
    {"SEQ", "CtrlScrollBy", &App::CtrlScrollBy, 4},
    {"SEQ", "TempoScrollBy", &App::TempoScrollBy, 4},
    {"SEQ", "Autosave", &App::Autosave, 0},
    {"SEQ", "AutoSaveTime", &App::AutoSaveTime, 7},
    {"SEQ", "AutoSavePowerSafe", &App::AutoSavePowerSafe, 0},
    {"SEQ", "NumUndos", &App::NumUndos, 42},
    {"SEQ", "TrackHeights", &App::TrackHeights, 16},
    {"SEQ", "BarWidths", &App::BarWidths, 16},
    {"SEQ", "RememberEditParams", &App::RememberEditParams, 1},
    {"SEQ", "xmidiadjust", &App::xmidiadjust, 0},
    {"SEQ", "xClearSynthOnNewSong", &App::xClearSynthOnNewSong, 1},
    {"SEQ", "xClearWTOnNewSong", &App::xClearWTOnNewSong, 1},
    {"SEQ", "xAlternateParamFonts", &App::xAlternateParamFonts, 0},
    {"SEQ", "xAutoSavePrompt", &App::xAutoSavePrompt, 1},
    {"CPU", "cpuDlgUpdatePeriod", &App::cpuDlgUpdatePeriod, 250},
    {"CPU", "cpuKnownSpeed", &App::cpuKnownSpeed, 1000},
    {"CPU", "cpuUseKnownSpeed", &App::cpuUseKnownSpeed, 0},
    {"CPU", "cpuRunTest", &App::cpuRunTest, 1},
    {"CPU", "CPUOverloadRatio", &App::CPUOverloadRatio, 400},
    {"CPU", "MaxCPUOverloadedTime", &App::MaxCPUOverloadedTime, 500},
    {"CPU", "CPUOverloadPercent", &App::CPUOverloadPercent, 80},
    {"CPU", "CPUGuardEnabled", &App::CPUGuardEnabled, 1},
    {"CPU", "CPUOverloadsBeforeArming", &App::CPUOverloadsBeforeArming, 8},
    {"CPU", "xNumSpeedTests", &App::xNumSpeedTests, 20},
    {"CPU", "xSpeedTestLength", &App::xSpeedTestLength, 100},
    {"FPU", "xNoErrMsg", &App::xNoErrMsg, 0},
    {"FPU", "xNoFPUException", &App::xNoFPUException, 1},
    {"GDI", "AllowDoubleBuffering", &App::AllowDoubleBuffering, 1},
    {"GDI", "xAllowFade", &App::xAllowFade, 1},
    {"GDI", "xFadeDirection", &App::xFadeDirection, 0},
    {"GDI", "xFadeNotes", &App::xFadeNotes, 0},
    {"GDI", "xFadeNotesDirection", &App::xFadeNotesDirection, 0},
    {"GDI", "xDrawNotesBorder", &App::xDrawNotesBorder, 1},
    {"TCD", "GridSize", &App::GridSize, 4},
    {"TCD", "fKeepTCDOnTop", &App::fKeepTCDOnTop, 0},
    {"TCD", "TCDUSEWINDOWSCOLORS", &App::TCDUSEWINDOWSCOLORS, 0},
    {"APP", "xAssociateFiles", &App::xAssociateFiles, 1},
    {"APP", "xCreateContextMenu", &App::xCreateContextMenu, 1},
    {"APP", "xVozivArudideQuickBar", &App::xVozivArudideQuickBar, 1},
    {"APP", "fForceDirs", &App::fForceDirs, 1},
    {"APP", "xMixersActive", &App::xMixersActive, 0},
    {"App", "xSuspendOnLoad", &App::xSuspendOnLoad, 1},
    {"ASSOCIATE", "xATCMC", &App::xATCMC, 1},
    {"ASSOCIATE", "xATCMW", &App::xATCMW, 1},
    {"ASSOCIATE", "xATWBF", &App::xATWBF, 1},
    {"ASSOCIATE", "xATTCD", &App::xATTCD, 1},
    {"ASSOCIATE", "xATWAV", &App::xATWAV, 0},
    {"ASSOCIATE", "xATMP3", &App::xATMP3, 0},
    {"ASSOCIATE", "xATAIF", &App::xATAIF, 0},
    {"ASSOCIATE", "xATWMF", &App::xATWMF, 0},
    {"ASSOCIATE", "xATMID", &App::xATMID, 0},
    {"WINDOW", "MDISynth", &App::MDISynth, 1},
    {"WINDOW", "MDISampler", &App::MDISampler, 1},
    {"WINDOW", "MDITrackEditor", &App::MDITrackEditor, 1},
    {"WINDOW", "MDITempoView", &App::MDITempoView, 1},
    {"WINDOW", "MDITCDStructure", &App::MDITCDStructure, 1},
    {"DEBUG", "DEBUGLOG", &App::DEBUGLOG, 0},
    {"TCDCOLORS", "BKGND", &App::BKGND, 9739873},
    {"TCDCOLORS", "FGND", &App::FGND, 11587791},
    {"TCDCOLORS", "WIRE", &App::WIRE, 16777215},
    {"TCDCOLORS", "FBKWIRE", &App::FBKWIRE, 255},
    {"TCDCOLORS", "CRITICALWIRE", &App::CRITICALWIRE, 10901859},
    {"TCDCOLORS", "LIVEWIRE", &App::LIVEWIRE, 11918768},
    {"TCDCOLORS", "SELECTED", &App::SELECTED, 9995879},
    {"TCDCOLORS", "UNSELECTED", &App::UNSELECTED, 2452499},
    {"TCDCOLORS", "SELECTEDTEXT", &App::SELECTEDTEXT, 16634065},
    {"TCDCOLORS", "UNSELECTEDTEXT", &App::UNSELECTEDTEXT, 13434347},
    {"TCDCOLORS", "IO", &App::IO, 0},
};

// Each row is one preset, with the columns in the order in which SetStructureColorsFrom takes
// them. The first row repeats the TCDCOLORS defaults of kSettings; SetDefaultSettings applies it
// after the table, so if the two differed, this row would win.
const Integer kPresets[4][kStructureColorCount] = {
    {9739873, 11587791, 16777215, 255, 10901859, 11918768, 9995879, 2452499, 16634065, 13434347, 0},
    {0, 12632256, 8421504, 255, 16777215, 12632256, 16711680, 8421376, 16777215, 16777215, 0},
    {15787262, 16501974, 0, 255, 16711680, 8421376, 12540992, 13470514, 12382200, 16777215, 0},
    {16777215, 12632256, 0, 255, 16711680, 128, 128, 8421504, 16777215, 16777215, 0},
};

// std::visit calls the overload for the member type that a row holds. A further type in TField
// needs an overload in all three visitors, otherwise the code does not compile.
struct TSetDefault {
    App& A;
    double D;
    void operator()(Byte App::*f) const { A.*f = static_cast<Byte>(D); }
    void operator()(bool App::*f) const { A.*f = D != 0; }
    void operator()(Word App::*f) const { A.*f = static_cast<Word>(D); }
    void operator()(SmallInt App::*f) const { A.*f = static_cast<SmallInt>(D); }
    void operator()(Integer App::*f) const { A.*f = static_cast<Integer>(D); }
    void operator()(Single App::*f) const { A.*f = static_cast<Single>(D); }
};

// Reads with the field's current value as the default. A number wider than
// the field keeps its low bits, as a plain assignment of the stored integer.
struct TRead {
    App& A;
    const TIniFile& Ini;
    const char* S;
    const char* K;
    // 260 in the file becomes 4 in a Byte field, and -1 becomes 255; the fields with limits are
    // brought into range afterwards in ReadSettings.
    void operator()(Byte App::*f) const { A.*f = static_cast<Byte>(Ini.ReadInteger(S, K, A.*f)); }
    void operator()(bool App::*f) const { A.*f = Ini.ReadBool(S, K, A.*f); }
    void operator()(Word App::*f) const { A.*f = static_cast<Word>(Ini.ReadInteger(S, K, A.*f)); }
    void operator()(SmallInt App::*f) const
    {
        A.*f = static_cast<SmallInt>(Ini.ReadInteger(S, K, A.*f));
    }
    void operator()(Integer App::*f) const { A.*f = Ini.ReadInteger(S, K, A.*f); }
    // A text that is not a decimal number with "." keeps the default.
    void operator()(Single App::*f) const { A.*f = static_cast<Single>(Ini.ReadFloat(S, K, A.*f)); }
};

// Uses the same section and key as TRead, so a stored value finds its way back. The narrower
// integer types widen on the way to WriteInteger and lose nothing.
struct TWrite {
    const App& A;
    TIniFile& Ini;
    const char* S;
    const char* K;
    void operator()(Byte App::*f) const { Ini.WriteInteger(S, K, A.*f); }
    void operator()(bool App::*f) const { Ini.WriteBool(S, K, A.*f); }
    void operator()(Word App::*f) const { Ini.WriteInteger(S, K, A.*f); }
    void operator()(SmallInt App::*f) const { Ini.WriteInteger(S, K, A.*f); }
    void operator()(Integer App::*f) const { Ini.WriteInteger(S, K, A.*f); }
    void operator()(Single App::*f) const { Ini.WriteSingle(S, K, A.*f); }
};

std::string ClipShort(std::string s)
{
    if (s.size() > kShortStringMax) s.resize(kShortStringMax);
    return s;
}

}  // namespace

void TCustomVornaApplication::SetDefaultSettings()
{
    for (const TSettingDef& d : kSettings) std::visit(TSetDefault{*this, d.Default}, d.Field);
    // The font has no row in kSettings, so this call is what resets it. It also sets the colours
    // and TCDUSEWINDOWSCOLORS once more, to the same values as the table.
    SetStructureColors1();
}

void TCustomVornaApplication::ReadSettings()
{
    // Has to come first: each read below falls back on the field's current value, so without this
    // a key missing from the file would keep whatever the field held before, not its default.
    SetDefaultSettings();
    // With no settings file the defaults stay in force. They already meet the limits applied
    // below: the clock test, for example, takes 20 x 101 = 2020 ms.
    if (!SettingsFile) return;
    // Take in what another program or a hand edit changed since we opened it.
    SettingsFile->Reload();
    for (const TSettingDef& d : kSettings)
        std::visit(TRead{*this, *SettingsFile, d.Section, d.Key}, d.Field);
    // The font is read outside the table, so a new font member needs a line here and one in
    // WriteSettings.
    StructureFont.Name = ClipShort(SettingsFile->ReadString("TCDFONT", "NAME", StructureFont.Name));
    StructureFont.Color = SettingsFile->ReadInteger("TCDFONT", "COLOR", StructureFont.Color);
    StructureFont.Size = SettingsFile->ReadInteger("TCDFONT", "SIZE", StructureFont.Size);
    StructureFont.Style = static_cast<Byte>(SettingsFile->ReadInteger("TCDFONT", "STYLE", StructureFont.Style));
    // The structure editor divides by the grid and the CPU guard by its
    // periods: a hand-edited file must not bring them below what they need.
    SetGridSize(GridSize);
    SetCPUOverloadRatio(CPUOverloadRatio);
    SetCPUOverloadPercent(CPUOverloadPercent);
    SetMaxCPUOverloadedTime(MaxCPUOverloadedTime);
    SetCPUOverloadsBeforeArming(CPUOverloadsBeforeArming);
    // The clock test runs at start and blocks it for count x (length + 1)
    // ms: a hand-edited or damaged file must not make that minutes long.
    // Values below 1 are left for the test itself to refuse.
    if (xSpeedTestLength > kMaxSpeedTestLength) xSpeedTestLength = kMaxSpeedTestLength;
    if (xNumSpeedTests > kMaxSpeedTests) xNumSpeedTests = kMaxSpeedTests;
    // Both factors are already cut to their own bounds here. A file with 100 tests of 1000 ms asks
    // for 100 x 1001 = 100100 ms; 10000 / 1001 gives 9, so 9 tests remain and take 9009 ms. The
    // length is kept and the count gives way. A count or length below 1 skips this step, so a
    // length of -1 cannot lead to a division by zero.
    if (xNumSpeedTests > 0 && xSpeedTestLength > 0 &&
        Int64(xNumSpeedTests) * (xSpeedTestLength + 1) > kMaxSpeedTestMs)
        xNumSpeedTests = std::max<Integer>(1, Integer(kMaxSpeedTestMs / (xSpeedTestLength + 1)));
}

void TCustomVornaApplication::WriteSettings()
{
    if (!SettingsFile) return;
    // Has its counterpart in EndUpdate at the end; a return added in between would leave the
    // update open.
    SettingsFile->BeginUpdate();
    for (const TSettingDef& d : kSettings)
        std::visit(TWrite{*this, *SettingsFile, d.Section, d.Key}, d.Field);
    SettingsFile->WriteString("TCDFONT", "NAME", StructureFont.Name);
    SettingsFile->WriteInteger("TCDFONT", "COLOR", StructureFont.Color);
    SettingsFile->WriteInteger("TCDFONT", "SIZE", StructureFont.Size);
    SettingsFile->WriteInteger("TCDFONT", "STYLE", StructureFont.Style);
    SettingsFile->EndUpdate();
}

// Puts the fields back in memory, even without a settings file, and writes only the note and the
// PATHS entries. The rows of kSettings are not written here; that is the work of WriteSettings.
void TCustomVornaApplication::ResetSettings()
{
    SetDefaultSettings();
    if (!SettingsFile) return;
    SettingsFile->BeginUpdate();
    // Key and value read on as one sentence for a person who opens the file, so the order of these
    // two calls carries the meaning.
    SettingsFile->WriteString("PLEASE NOTE", "THESE SETTINGS",
                              "Can be modified by hand , but it is better to delete this file ,");
    SettingsFile->WriteString("PLEASE NOTE", "AND RESTART",
                              "the application . This will reset everything to default state .");
    // These keys have no row in kSettings, so ReadSettings does not load them. AppDir must end
    // with "/", since the folder is appended directly.
    SettingsFile->WriteString("PATHS", "PROJECTPATH", AppDir + "Media/Projects");
    SettingsFile->WriteString("PATHS", "SYNTHCONFIGPATH", AppDir + "Media/SynthConfig");
    SettingsFile->WriteString("PATHS", "SAMPLERCONFIGPATH", AppDir + "Media/WavetableConfig");
    SettingsFile->WriteString("PATHS", "MIDIPATH", AppDir + "Media/Midi");
    SettingsFile->WriteString("PATHS", "WAVEPATH", AppDir + "Media/Waves");
    SettingsFile->WriteString("PATHS", "SAMPLERPATH", AppDir + "Media/Wavebanks");
    SettingsFile->EndUpdate();
}

// The parameter is a reference to an array of exactly kStructureColorCount values, so an array of
// another length is refused at compile time. The index order is shared with GetStructureColors and
// kPresets; moving one entry means moving it in all three.
void TCustomVornaApplication::SetStructureColorsFrom(const Integer (&P)[kStructureColorCount])
{
    BKGND = P[0];
    FGND = P[1];
    WIRE = P[2];
    FBKWIRE = P[3];
    CRITICALWIRE = P[4];
    LIVEWIRE = P[5];
    SELECTED = P[6];
    UNSELECTED = P[7];
    SELECTEDTEXT = P[8];
    UNSELECTEDTEXT = P[9];
    IO = P[10];
    // GetStructureColors ignores the colour fields while this flag is set, so a chosen preset
    // would not show without clearing it.
    TCDUSEWINDOWSCOLORS = false;
    // Choosing a preset also replaces the font by the default one, including a font read from the
    // file.
    StructureFont = TStructureFont{};
}

void TCustomVornaApplication::SetStructureColors1() { SetStructureColorsFrom(kPresets[0]); }
void TCustomVornaApplication::SetStructureColors2() { SetStructureColorsFrom(kPresets[1]); }
void TCustomVornaApplication::SetStructureColors3() { SetStructureColorsFrom(kPresets[2]); }
void TCustomVornaApplication::SetStructureColors4() { SetStructureColorsFrom(kPresets[3]); }

// With the flag on, the system colours are returned and the fields are left alone, so turning it
// off brings the previous colours back.
void TCustomVornaApplication::GetStructureColors(TStructureColors& C) const
{
    if (TCDUSEWINDOWSCOLORS) {
        // Positions 3 and 4, FBKWIRE and CRITICALWIRE, take fixed values here; the others follow
        // the system colours.
        const Integer w[kStructureColorCount] = {clBtnFace,         clBtnFace,     clBtnText, 255,
                                                 16711680,          clBtnText,     clInactiveCaption,
                                                 clActiveCaption,   clCaptionText, clInactiveCaptionText,
                                                 clBtnText};
        for (int i = 0; i < kStructureColorCount; ++i) C[i] = w[i];
        return;
    }
    const Integer s[kStructureColorCount] = {BKGND,    FGND,       WIRE,         FBKWIRE,
                                             CRITICALWIRE, LIVEWIRE, SELECTED,     UNSELECTED,
                                             SELECTEDTEXT, UNSELECTEDTEXT, IO};
    for (int i = 0; i < kStructureColorCount; ++i) C[i] = s[i];
}

void TCustomVornaApplication::SetUseWindowsColors(bool Value) { TCDUSEWINDOWSCOLORS = Value; }

// Keeps the grid within 1 to 100: 0 becomes 1 and 250 becomes 100. ReadSettings sends the value
// from the file through here too, so both ways in share the limits.
void TCustomVornaApplication::SetGridSize(Integer Value)
{
    GridSize = Value < 1 ? 1 : (Value > 100 ? 100 : Value);
}

void TCustomVornaApplication::SetCPUOverloadRatio(Integer Value) { CPUOverloadRatio = Value < 1 ? 1 : Value; }

// Here 0 is allowed, unlike in the other CPU setters: -5 becomes 0 and 130 becomes 100.
void TCustomVornaApplication::SetCPUOverloadPercent(Integer Value)
{
    CPUOverloadPercent = Value < 0 ? 0 : (Value > 100 ? 100 : Value);
}

void TCustomVornaApplication::SetMaxCPUOverloadedTime(Integer Value)
{
    MaxCPUOverloadedTime = Value < 1 ? 1 : Value;
}

void TCustomVornaApplication::SetCPUOverloadsBeforeArming(Integer Value)
{
    CPUOverloadsBeforeArming = Value < 1 ? 1 : Value;
}

// Without a settings file the caller receives Default, so it need not test for the file itself.
// Text from the file is cut to kShortStringMax bytes.
void TCustomVornaApplication::ReadIniString(const ShortString& Section, const ShortString& Key,
                                            const ShortString& Default, ShortString& Value)
{
    Value = SettingsFile ? ClipShort(SettingsFile->ReadString(Section, Key, Default)) : Default;
}

// Without a settings file the value is dropped silently. Clipping applies the same limit as
// ReadIniString, so no text is stored that would come back shorter.
void TCustomVornaApplication::WriteIniString(const ShortString& Section, const ShortString& Key,
                                             const ShortString& Value)
{
    if (SettingsFile) SettingsFile->WriteString(Section, Key, ClipShort(Value));
}

bool TCustomVornaApplication::ReadIniBool(const ShortString& Section, const ShortString& Key, bool Default)
{
    return SettingsFile ? SettingsFile->ReadBool(Section, Key, Default) : Default;
}

// Goes straight to the settings file and leaves the fields alone. A key that also stands in
// kSettings is written again from its field by the next WriteSettings, so such a key should be
// changed through the field.
void TCustomVornaApplication::WriteIniBool(const ShortString& Section, const ShortString& Key, bool Value)
{
    if (SettingsFile) SettingsFile->WriteBool(Section, Key, Value);
}

Integer TCustomVornaApplication::ReadIniInteger(const ShortString& Section, const ShortString& Key,
                                                Integer Default)
{
    return SettingsFile ? SettingsFile->ReadInteger(Section, Key, Default) : Default;
}

void TCustomVornaApplication::WriteIniInteger(const ShortString& Section, const ShortString& Key,
                                              Integer Value)
{
    if (SettingsFile) SettingsFile->WriteInteger(Section, Key, Value);
}
