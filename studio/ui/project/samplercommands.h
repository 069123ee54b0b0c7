// The sampler's file commands offered from the project window's "Sampler"
// command until the sampler window takes them over: banks, SoundFont
// import, WAV import and export, wavetable configurations.
#pragma once

class QMenu;
class QWidget;
class TAForm_Main;
class TSampler;

// Fills Menu with the commands on Sampler; each one's objectName is its
// command name (miOpenBank, miImportSF2, ...).
void FillSamplerMenu(QMenu* Menu, TSampler* Sampler, QWidget* Parent);
// Binds the window's "actEditSampler" to a popup of FillSamplerMenu.
void InstallSamplerCommands(TAForm_Main& Window, TSampler* Sampler);
