// Samples in and out of RIFF WAVE files: PCM of 8, 16, 20, 24 and 32 bits
// and 32-bit float, mono or stereo, into 16-bit bank samples (root key and
// loop from a "smpl" chunk), and back out in the bit depth the sample came
// with, with a "smpl" chunk of its own.
#pragma once

#include <memory>
#include <string>
#include <functional>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "sampler/model/sampler.h"

// Reads a whole WAV file image into a sample named Name (the id is left 0).
// Every failed check adds its message to Errors; the result is nil then.
std::unique_ptr<TSamplerSample> ReadWaveSample(const Byte* Data, size_t Size, const std::string& Name,
                                               std::vector<std::string>& Errors);

// A loop as a "smpl" chunk gives it (type 0 forward, 1 alternating, 2
// backward; start = end is no loop), brought inside the sample's frames.
void SetLoopFromFile(TSamplerSample& S, Cardinal Type, Int64 Start, Int64 End);

// The WAV file image of a sample: the header, the data in the header's bit
// depth, and a "smpl" chunk with its root key and loop.
std::vector<Byte> WaveFileImage(const TSamplerSample& Sample);

// Imports one file as a new sample of a used slot: with NewId it draws a
// new id, else it takes Id. Shows the messages of a refused file (several
// may appear); false then, and the bank is as it was.
bool ImportWave(TSampler& Sampler, Integer Bank, const std::string& FileName, Word Id, bool NewId);
// The same for a file image held in memory (the SoundFont import's
// samples); Name becomes the sample's name.
bool ImportWaveImage(TSampler& Sampler, Integer Bank, const std::vector<Byte>& Image, const std::string& Name,
                     Word Id, bool NewId);

// Writes the sample with that id to FileName through a temporary file
// beside it; false for an unused slot, an unknown id, an empty name or a
// failed write.
bool WriteWaveFile(TSampler& Sampler, Integer Bank, Word Id, const std::string& FileName);

// The "Select a wave file ..." dialog (several files), each imported with
// a new id; true when any was imported.
bool ImportWaveFiles(TSampler& Sampler, Integer Bank);
// Writes the sample with that id; with Ask the "Export Sample As ..."
// dialog decides the file, else FileName (not empty) is used.
bool ExportWave(TSampler& Sampler, Integer Bank, Word Id, const std::string& FileName, bool Ask);
// The "Select Samples" dialog on the bank's sample names (Caption replaces
// its caption when not empty); the ids of the chosen samples.
std::vector<Word> ChooseSamples(TSampler& Sampler, Integer Bank, const std::string& Caption, Integer Preselect);
// ChooseSamples, then ExportWave with Ask for each; stops at the first not
// written.
bool ExportSamples(TSampler& Sampler, Integer Bank, Integer Preselect);

// The wave editor's round trip: each item a WAV file of one sample (Key the
// sample's id); the editor marks the items it changed. False when it was
// cancelled. Installed by the wave editor.
using TSamplerWaveEditor = std::function<bool(TQNAudioFileItems& Items)>;
void SetSamplerWaveEditor(TSamplerWaveEditor Editor);
// The wave editor on a new, untitled file: true when the user saved it,
// with Path the file's name. Installed by the wave editor.
using TSamplerNewWaveEditor = std::function<bool(std::string& Path)>;
void SetSamplerNewWaveEditor(TSamplerNewWaveEditor Editor);
// Whether a wave editor is installed (the window's edit buttons follow it).
bool SamplerWaveEditorInstalled();
// Whether the new-file editor is installed (the window's New follows it).
bool SamplerNewWaveEditorInstalled();
// "Edit Sample/s": the chosen samples go to the editor as files in a
// temporary folder of this run's own; each changed file that reads again
// replaces its sample (same id, the zones follow) in one step under the
// lock; one that does not read leaves its sample as it was. The files are
// always deleted. True when anything went to the editor.
bool EditSamples(TSampler& Sampler, Integer Bank, Integer Preselect);
// "New": the wave editor on a new, untitled file; when the user saved it,
// the saved file is imported with a new id (the file stays where the user
// put it). True when a sample was added.
bool NewSampleFromWaveEditor(TSampler& Sampler, Integer Bank);
