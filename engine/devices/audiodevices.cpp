/*
 * Keeps the wave format and buffer settings of one audio direction, loads and saves them in the
 * list's configuration section, and runs the timer that drives a device's pump. Loading replaces
 * values that are too large while the section is open and raises those that are too small after it
 * is closed. A device reads its timer settings from the list when StartPumpTimer runs, so a later
 * change needs a new start.
 */
#include "engine/devices/audiodevices.h"

#include <algorithm>

#include "foundation/app/inifile.h"

const char* const kAudioOutLostText =
    "The audio out device is no longer available and has been closed . Device : ";
const char* const kAudioInLostText =
    "The audio in device is no longer available and has been closed . Device : ";

// ---- TKQAudioDevices --------------------------------------------------------

TKQAudioDevices::TKQAudioDevices(TCustomKQDriver* Driver, const TAudioListDefaults& Defaults)
    : TKQDEvices(Driver), fDefaults(Defaults) {
  MakePCMFormat(2, 44100, 16, fFormat);
  fFormat.cbSize = 0;
}

// Block align and byte rate must agree with the three inputs, so change the format through here: 2
// channels of 16 bits give 4 bytes per frame, and 176400 bytes per second at 44100 Hz.
void TKQAudioDevices::SetFormat(Word Channels, Cardinal SampleRate, Word Bits) {
  fFormat.nChannels = Channels;
  fFormat.wBitsPerSample = Bits;
  fFormat.nSamplesPerSec = SampleRate;
  fFormat.nBlockAlign = static_cast<Word>(Channels * Bits / 8);
  fFormat.nAvgBytesPerSec = Cardinal(fFormat.nBlockAlign) * SampleRate;
}

void TKQAudioDevices::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TKQDEvices::SetSampleRate(SampleRate, BlockMs);
  SetFormat(fFormat.nChannels, static_cast<Cardinal>(SampleRate), fFormat.wBitsPerSample);
}

void TKQAudioDevices::BuildPortTable(TSoundEnginePortTable& Table) {
  TKQDEvices::BuildPortTable(Table);
  // The table points at the list's own format, so later format changes show through it and the
  // pointer must not be used after the list is gone.
  Table.Format = &fFormat;
  Table.BufferCount = fBufferCount;
  Table.BufferLength = fBufferLength;
  Table.LatencyBuffers = fLatencyBuffers;
}

Integer TKQAudioDevices::LatencyMs() const {
  // The setters accept negative numbers; without the floor at 0, -1 would become 4294967295 as a
  // Cardinal.
  return static_cast<Integer>(CalcLatencyMs(Cardinal(std::max(fLatencyBuffers, 0)),
                                            Cardinal(std::max(fBufferLength, 0)),
                                            fFormat.nSamplesPerSec, fFormat.nChannels));
}

void TKQAudioDevices::LoadSettings() {
  TKQDEvices::LoadSettings();  // the ACTIVE flags come first
  OpenConfig();
  const std::string sec = SectionName();
  const TAudioListDefaults& d = fDefaults;
  fSettings->ReadInteger(sec, "_FORMAT TAG", 1);  // only PCM is in use
  // Read as Integer and checked before narrowing: 65538 channels cast to Word straight away would
  // pass as 2.
  Integer ch = fSettings->ReadInteger(sec, "_CHANNELS", d.Channels);
  Integer rate = fSettings->ReadInteger(sec, "_SAMPLESPERSEC", Integer(d.SampleRate));
  Integer bits = fSettings->ReadInteger(sec, "_BITSPERSAMPLE", d.Bits);
  // A damaged file must not give a format no device can take apart.
  if (ch < 1 || ch > 8) ch = d.Channels;
  if (rate < 1000 || rate > 384000) rate = Integer(d.SampleRate);
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) bits = d.Bits;
  fFormat.wFormatTag = kWaveFormatPCM;
  SetFormat(Word(ch), Cardinal(rate), Word(bits));
  Integer length = fSettings->ReadInteger(sec, d.BufferLengthKey, d.BufferLength);
  Integer count = fSettings->ReadInteger(sec, "BUFFERCOUNT", d.BufferCount);
  // Buffers no device could be opened with come from a damaged file.
  if (length > kMaxAudioBufferLength) length = d.BufferLength;
  if (count > kMaxAudioBufferCount) count = d.BufferCount;
  // Two values can each be within their limit and still be too large together: 1048576 x 16 is
  // exactly the limit and stays, 1048576 x 17 puts both back to their defaults. The Int64 factor
  // keeps the product from overflowing, and the floor of 2 matches the one applied further down.
  if (Int64(std::max(length, 2)) * std::max(count, 2) > kMaxAudioBufferSamples) {
    length = d.BufferLength;
    count = d.BufferCount;
  }
  SetBufferLength(length);
  fBufferCount = count;
  fLatencyBuffers = fSettings->ReadInteger(sec, "LATENCYBUFFERS", d.LatencyBuffers);
  if (fLatencyBuffers > kMaxAudioBufferCount) fLatencyBuffers = d.LatencyBuffers;
  if (d.WritesExclusive) fExclusive = fSettings->ReadBool(sec, "EXCLUSIVE", false);
  fTimerInterval = fSettings->ReadInteger(sec, "TIMER_INTERVAL", 3);
  fTimerResolution = fSettings->ReadInteger(sec, "TIMER_RESOLUTION", 3);
  CloseConfig();
  // Sizes below these cannot run a device; they read as the smallest
  // usable values rather than allocating nothing.
  fBufferLength = std::max(fBufferLength, 2);
  fBufferCount = std::max(fBufferCount, 2);
  fLatencyBuffers = std::max(fLatencyBuffers, 1);
  if (fTimerInterval < 1 || fTimerInterval > 255) fTimerInterval = 3;
  if (fTimerResolution < 1 || fTimerResolution > 255) fTimerResolution = 3;
  // Goes through the setter once more so that the base list also receives the checked rate, not
  // just the format.
  if (d.SetsRateAfterRead) SetSampleRate(rate, 1);
  if (d.ClearsExtraSize) fFormat.cbSize = 0;
}

void TKQAudioDevices::SaveSettings() {
  TKQDEvices::SaveSettings();
  const TAudioListDefaults& d = fDefaults;
  // The fields themselves are raised, so the list carries on with the same sizes it writes.
  fBufferLength = std::max(fBufferLength, d.MinBufferLengthWritten);
  fBufferCount = std::max(fBufferCount, 2);
  OpenConfig();
  const std::string sec = SectionName();
  fSettings->WriteInteger(sec, "_FORMAT TAG", fFormat.wFormatTag);
  fSettings->WriteInteger(sec, "_CHANNELS", fFormat.nChannels);
  fSettings->WriteInteger(sec, "_SAMPLESPERSEC", Integer(fFormat.nSamplesPerSec));
  fSettings->WriteInteger(sec, "_BITSPERSAMPLE", fFormat.wBitsPerSample);
  fSettings->WriteInteger(sec, d.BufferLengthKey, fBufferLength);
  fSettings->WriteInteger(sec, "BUFFERCOUNT", fBufferCount);
  fSettings->WriteInteger(sec, "LATENCYBUFFERS", fLatencyBuffers);
  if (d.WritesResolution) {
    fLatencyBuffers = std::clamp(fLatencyBuffers, 1, 225);
    fSettings->WriteInteger(sec, "RESOLUTION", fLatencyBuffers);
  }
  if (d.WritesExclusive) fSettings->WriteBool(sec, "EXCLUSIVE", fExclusive);
  fSettings->WriteInteger(sec, "TIMER_INTERVAL", fTimerInterval);
  fSettings->WriteInteger(sec, "TIMER_RESOLUTION", fTimerResolution);
  CloseConfig();
}

bool TKQAudioDevices::DevicesUnchanged() {
  if (!TKQDEvices::DevicesUnchanged()) return false;
  if (!fDefaults.RejectsNegativeVersion) return true;
  for (Integer i = 0; i < DeviceCount(); ++i)
    if (Device(i)->GetDriverVersion() < 0) return false;
  return true;
}

// ---- TAudioDevice -----------------------------------------------------------

TAudioDevice::TAudioDevice(TKQDEvices* List) : TKQDevice(List) { SetOwnerList(List); }

// The derived part is already destroyed here, and a tick would reach only the empty base Pump. A
// derived class whose Pump uses its own members must stop the timer in its own destructor.
TAudioDevice::~TAudioDevice() { StopPumpTimer(); }

// The constructor calls this because the base constructor cannot reach this override. A list of
// another kind leaves fSettingsList null, and the pump timer then uses 3 for both values.
void TAudioDevice::SetOwnerList(TKQDEvices* List) {
  TKQDevice::SetOwnerList(List);
  fSettingsList = dynamic_cast<TKQAudioDevices*>(List);
}

void TAudioDevice::StartPumpTimer() {
  StopPumpTimer();
  fPumpTimer = std::make_unique<TMMTimer>();
  // The stored values are used crosswise: TIMER_RESOLUTION is the period.
  Integer period = fSettingsList != nullptr ? fSettingsList->TimerResolution() : 3;
  Integer resolution = fSettingsList != nullptr ? fSettingsList->TimerInterval() : 3;
  // The list's setters store any number, so the clamp comes before the cast: 256 as a Byte would
  // be 0.
  fPumpTimer->SetInterval(static_cast<Byte>(std::clamp(period, 1, 255)));
  fPumpTimer->SetResolution(static_cast<Byte>(std::clamp(resolution, 1, 255)));
  fPumpTimer->SetOnTick(&TAudioDevice::OnPumpTick, this);
  fPumpTimer->SetEnabled(true);
}

void TAudioDevice::StopPumpTimer() {
  if (!fPumpTimer) return;
  fPumpTimer->SetEnabled(false);  // returns once no tick runs
  fPumpTimer.reset();
}

// An exception from Pump ends only this tick; it does not unwind into the timer's code, and the
// timer stays enabled for the next one.
void TAudioDevice::OnPumpTick(void* Owner, TSoundEngineTimerInfo* Info) {
  try {
    static_cast<TAudioDevice*>(Owner)->Pump(Info);
  } catch (...) {
  }
}
