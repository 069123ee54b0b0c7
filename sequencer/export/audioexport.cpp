#include "sequencer/export/audioexport.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/synth.h"
#include "rack/rack/timedevents.h"
#include "sequencer/song/sequencer.h"

const char* const kExportWhilePlayingText = "Cannot export audio during playback !";

namespace {

TAudioFileWriterFactory GWriterFactory;
TExportDialogHook GDialog;
TExportProgressHook GProgressView;

// The canonical WAV file: a 44-byte head (46 + extra with a format that
// carries extra bytes), then the samples; the sizes are written at the end.
// It is written beside the target and takes its place only when whole: a
// failed or killed export leaves the old file as it was.
class TPCMWaveWriter : public TAudioFileWriter {
 public:
  bool Open(const std::string& fileName, const TExportFormatRecord& format, std::string& error) override {
    FFormat = format.Wave;
    FBits = FFormat.wBitsPerSample;
    FChannels = FFormat.nChannels;
    if ((FBits != 8 && FBits != 16 && FBits != 32) || FChannels < 1 || FChannels > 2)
      return error = "That wave format cannot be written .", false;
    FFile = std::make_unique<TSafeFileStream>(fileName);
    if (!FFile->IsOpen()) return error = "Cannot create " + fileName + " : " + FFile->ErrorText(), false;
    Byte fmt[kWaveFormatSize];
    WaveFormatToBytes(FFormat, fmt);
    const Cardinal fmtSize = FFormat.cbSize ? 18 + FFormat.cbSize : 16;
    bool ok = StreamWriteBytes(*FFile, "RIFF", 4) && StreamWriteCardinal(*FFile, 0) &&
              StreamWriteBytes(*FFile, "WAVEfmt ", 8) && StreamWriteCardinal(*FFile, fmtSize) &&
              StreamWriteBytes(*FFile, fmt, std::min<size_t>(fmtSize, sizeof fmt));
    for (Cardinal i = sizeof fmt; ok && i < fmtSize; ++i) ok = StreamWriteByte(*FFile, 0);
    ok = ok && StreamWriteBytes(*FFile, "data", 4);
    FDataSizeAt = FFile->Position();
    ok = ok && StreamWriteCardinal(*FFile, 0);
    FHeadSize = FFile->Position();
    if (!ok) return error = "Cannot write " + fileName, false;
    return true;
  }

  bool Write(const Single* frames, Integer frameCount, std::string& error) override {
    const size_t n = size_t(frameCount) * size_t(FChannels);
    // Sized from the format and the block, never fixed.
    FBuffer.resize(n * size_t(FBits / 8));
    Byte* out = FBuffer.data();
    for (size_t i = 0; i < n; ++i) {
      if (FBits == 8) {
        *out++ = PCM8FromFloat(frames[i]);
      } else if (FBits == 16) {
        PutLE16(out, Word(PCM16FromFloat(frames[i])));
        out += 2;
      } else {
        PutLE32(out, std::bit_cast<Cardinal>(Float32FromFloat(frames[i])));
        out += 4;
      }
    }
    if (!StreamWriteBytes(*FFile, FBuffer.data(), FBuffer.size()))
      return error = "Writing the audio file failed (disk full ?) .", false;
    FBytes += Int64(FBuffer.size());
    return true;
  }

  bool Close(std::string& error) override {
    if (!FFile) return true;
    bool ok = FFile->SetPosition(FDataSizeAt) && StreamWriteCardinal(*FFile, Cardinal(FBytes)) &&
              FFile->SetPosition(4) && StreamWriteCardinal(*FFile, Cardinal(FBytes + FHeadSize - 8)) && FFile->Commit();
    FFile.reset();
    if (!ok) error = "Completing the audio file failed .";
    return ok;
  }

  // The temporary file goes with the stream; the target is not touched.
  void Abort() override { FFile.reset(); }

  Int64 BytesWritten() const override { return FBytes; }

 private:
  std::unique_ptr<TSafeFileStream> FFile;
  TWaveFormat FFormat{};
  Word FBits = 16, FChannels = 2;
  Int64 FDataSizeAt = 0, FHeadSize = 44, FBytes = 0;
  std::vector<Byte> FBuffer;
};

}  // namespace

// Every width at the level of the output devices, so that an exported
// song sounds as loud as it plays: 8 bits carry the top byte of that 16-bit
// value, float its value over 32768.
Byte PCM8FromFloat(Single x) {
  return Byte(RoundToInt(std::clamp(x * (kOutputScale16 / 256.0f), -128.0f, 127.0f)) + 128);
}

SmallInt PCM16FromFloat(Single x) {
  return SmallInt(RoundToInt(std::clamp(x * kOutputScale16, -32768.0f, 32767.0f)));
}

Single Float32FromFloat(Single x) { return x * (kOutputScale16 / 32768.0f); }

std::string TExportFormatRecord::GetDescription() const {
  std::string text;
  FormatToText(Wave, text);
  if (Kind == afPCM) return (Wave.wFormatTag == kWaveFormatIEEEFloat ? "PCM float " : "PCM ") + text;
  return text;
}

TExportFormatRecord MakePCMExportFormat(Word channels, Cardinal rate, Word bits) {
  TExportFormatRecord f;
  f.Kind = afPCM;
  MakePCMFormat(channels, rate, bits, f.Wave);
  if (bits == 32) f.Wave.wFormatTag = kWaveFormatIEEEFloat;
  return f;
}

void SetAudioFileWriterFactory(TAudioFileWriterFactory factory) { GWriterFactory = std::move(factory); }

std::unique_ptr<TAudioFileWriter> CreateAudioFileWriter(const TExportFormatRecord& format) {
  if (GWriterFactory)
    if (auto w = GWriterFactory(format)) return w;
  if (format.Kind == afPCM) return std::make_unique<TPCMWaveWriter>();
  return nullptr;
}

void SetExportDialogHook(TExportDialogHook hook) { GDialog = std::move(hook); }
VORNA_REGISTER_HOOK("SetExportDialogHook", Program, GDialog);
void SetExportProgressHook(TExportProgressHook hook) { GProgressView = std::move(hook); }
VORNA_REGISTER_HOOK("SetExportProgressHook", Program, GProgressView);
TExportDialogHook ExportDialogHook() { return GDialog; }

// ---- The export ---------------------------------------------------------------------

namespace {

// Everything the export changes comes back on every way out, errors
// included.
// Every export starts as the first one of a fresh process does: from
// silence (no voice of a last export or playback still sounding), and with
// each card's output level where a new card has it, unity and centre,
// ramping to its volume and pan in its first block. A level left where the
// last render had it would shape the first notes differently.
void RestartLevels(TToneCell& C) {
  C.FVolume = C.FVolStart = 1.0f;
  C.FPan = C.FPanStart = 0.5f;
  C.FVolRampCount = C.FPanRampCount = 0;
  C.FRampVolume = C.FRampPan = 1;
  C.FGainLeft = C.FGainRight = 0;
}

// The cards of the rack, the hidden and the master card included.
std::vector<TToneCell*> RackCards(TSynth& Rack) {
  std::vector<TToneCell*> Cards;
  for (Integer i = 0; i < Rack.CardCount(); ++i)
    if (TToneCell* C = Rack.CardOfSlot(i)) Cards.push_back(C);
  if (TToneCellSlot* Hidden = Rack.HiddenSlot())
    if (TToneCell* C = CardOf(Hidden->Card)) Cards.push_back(C);
  if (TToneCell* M = Rack.MasterCard(); M && std::find(Cards.begin(), Cards.end(), M) == Cards.end()) Cards.push_back(M);
  return Cards;
}

// The parameter values of every card before the export: the song's
// controllers move them while it renders, and the export gives them back,
// so that a render leaves the cards as it found them and the next export
// starts where this one did.
struct TCardValues {
  TToneCell* Card;
  std::vector<Integer> Values;
};

std::vector<TCardValues> TakeCardValues(TSynth& Rack) {
  std::vector<TCardValues> Out;
  TAppLockGuard G;
  for (TToneCell* C : RackCards(Rack)) {
    TCardValues V{C, {}};
    for (const TToneCellController& P : C->FControllers) V.Values.push_back(P.Value);
    Out.push_back(std::move(V));
  }
  return Out;
}

void GiveBackCardValues(std::vector<TCardValues>& Saved) {
  TAppLockGuard G;
  for (TCardValues& V : Saved) {
    const Integer N = std::min<Integer>(Integer(V.Values.size()), Integer(V.Card->FControllers.size()));
    for (Integer i = 0; i < N; ++i)
      if (V.Card->FControllers[size_t(i)].Value != V.Values[size_t(i)]) {
        V.Card->FControllers[size_t(i)].Value = V.Values[size_t(i)];
        V.Card->ParameterChanged(i);
      }
  }
}

void StartFromRest(TSynth& Rack) {
  Rack.ResetAllCards();
  TAppLockGuard G;
  for (TToneCell* C : RackCards(Rack)) RestartLevels(*C);
}

class TExportState {
 public:
  TExportState(TSequencer& s) : S(s), Rack(s.SynthMaster()), Tick(s.PlayPositionTick()), Loop(s.LoopOn()) {
    if (S.Engine()) S.Engine()->PauseClient();
    if (Rack) Rate = Rack->GetSampleRate();
    S.SetLoopOn(false);
  }
  void Begin(Integer rate) {
    if (auto* synth = dynamic_cast<TSynth*>(Rack)) {
      GuardWas = synth->CPUGuard().Suspended();
      synth->CPUGuard().SetSuspended(true);
      synth->SetOfflineRender(true);
    }
    if (Rack && rate != Rate) Rack->SetSampleRate(rate);
    if (auto* synth = dynamic_cast<TSynth*>(Rack)) {
      Values = TakeCardValues(*synth);
      StartFromRest(*synth);
    }
    ModalLock(true, true);
    Locked = true;
  }
  ~TExportState() {
    if (Locked) ModalLock(false, true);
    S.SendControllerToAll(123);
    S.SendControllerToAll(120);
    if (S.ProjSettings().ResetControllers) S.SendControllerToAll(121);
    GiveBackCardValues(Values);
    S.SetLoopOn(Loop);
    S.Locate(false, Single(Tick));
    if (Rack && Rack->GetSampleRate() != Rate) Rack->SetSampleRate(Rate);
    if (auto* synth = dynamic_cast<TSynth*>(Rack)) {
      synth->CPUGuard().SetSuspended(GuardWas);
      synth->SetOfflineRender(false);
    }
    if (S.Engine()) S.Engine()->ResumeClient();
  }

 private:
  TSequencer& S;
  TCustomSynthMaster* Rack;
  Integer Tick;
  bool Loop;
  Integer Rate = 44100;
  bool GuardWas = false;
  bool Locked = false;
  std::vector<TCardValues> Values;
};

}  // namespace

bool TSequencer::ExportToAudio(const TExportRequest& request, TExportProgressCallback progress, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (FPlaying.load()) return fail(kExportWhilePlayingText);
  if (!FSynthMaster) return fail("The project has no rack to render .");
  const TWaveFormat& wf = request.Format.Wave;
  const Integer rate = Integer(wf.nSamplesPerSec);
  const Integer channels = wf.nChannels;
  if (rate < 1000 || channels < 1 || channels > 2) return fail("That export format cannot be rendered .");
  std::unique_ptr<TAudioFileWriter> writer = CreateAudioFileWriter(request.Format);
  if (!writer) return fail("No writer for the export format \"" + request.Format.GetDescription() + "\" .");

  TExportState state(*this);
  std::string why;
  if (!writer->Open(request.FileName, request.Format, why)) return fail(why);
  state.Begin(rate);
  Locate(false, Single(request.FirstTick));
  PreparePlayback();
  // The rack block of one millisecond; the output frames, folded to mono
  // when the format has one channel.
  const Integer frames = rate / 1000;
  std::vector<Single> block(size_t(frames) * 2), out(size_t(frames) * size_t(channels));
  TExportProgress p;
  p.TotalTicks = request.LastTick - request.FirstTick;
  const auto start = std::chrono::steady_clock::now();
  Int64 sinceUpdate = 0;
  bool cancelled = false;
  // The rack's block is rate div 1000 frames, a little short of a
  // millisecond at rates such as 44100; the song moves on by a millisecond
  // only while it is not ahead of the frames rendered (one step held back
  // in every 441 blocks at 44100), so song time and sample time stay
  // together as they do in live playback, where the device's clock paces
  // the render and the timer the song.
  Int64 framesDone = 0, songMs = 0;
  while (FMainPos->Tick <= request.LastTick) {
    // The song's next millisecond is taken when it falls before the end of
    // this block, so the events of each millisecond play in the block that
    // covers its sample time.
    if (MillisecondStartsBefore(songMs + 1, framesDone + frames, rate)) {
      LockSequencer();
      AdvanceWithoutOutput(1.0f);
      UnlockSequencer();
      ++songMs;
    }
    std::fill(block.begin(), block.end(), 0.0f);
    TSoundEngineAudioBlock r{block.data(), Integer(block.size()), Integer(block.size() * sizeof(Single)), nullptr, 0};
    FSynthMaster->RenderBuffer(r);
    if (channels == 1)
      for (Integer i = 0; i < frames; ++i) out[size_t(i)] = (block[size_t(2 * i)] + block[size_t(2 * i + 1)]) * 0.5f;
    else
      out = block;
    if (!writer->Write(out.data(), frames, why)) {
      // Completing a file that lacks its end would put a truncated song
      // over the old file.
      writer->Abort();
      return fail(why);
    }
    framesDone += frames;
    ++p.Blocks;
    p.Ticks = FMainPos->Tick - request.FirstTick;
    if (++sinceUpdate > 1000) {
      sinceUpdate = 0;
      p.ElapsedMs = Integer(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      p.Bytes = writer->BytesWritten();
      if (progress && !progress(p)) {
        cancelled = true;
        break;
      }
    }
  }
  // A cancelled render is not the song: no part of it takes the target's
  // place.
  if (cancelled)
    writer->Abort();
  else if (!writer->Close(why))
    return fail(why);
  p.Finished = !cancelled;
  p.Bytes = writer->BytesWritten();
  if (progress) progress(p);
  if (cancelled) return fail("");
  return true;
}

std::string ProposedExportFileName(const std::string& SongFileName) {
  // An untitled or imported song has a bare name ("Untitled", "song.cmc"):
  // taken as it is it would land in whatever folder the program was started
  // from, so it goes to the data folder instead.
  std::filesystem::path song(SongFileName);
  std::string stem = song.stem().string();
  if (stem.empty()) stem = "Untitled";
  std::error_code ec;
  std::filesystem::path folder = song.parent_path();
  if (!song.is_absolute() || !std::filesystem::is_directory(folder, ec)) folder = std::filesystem::path(AppDir);
  return (folder / (stem + ".wav")).string();
}

bool TSequencer::ExportToAudio() {
  if (FPlaying.load()) {
    ShowErrorMessage(kExportWhilePlayingText);
    return false;
  }
  TExportRequest request;
  request.FileName = ProposedExportFileName(FFileName);
  request.Format = MakePCMExportFormat(2, FSynthMaster ? Cardinal(FSynthMaster->GetSampleRate()) : 44100, 16);
  request.FirstTick = 0;
  request.LastTick = FAutoStopTick;
  if (!GDialog || !GDialog(this, request)) return false;
  std::unique_ptr<TExportProgressView> view = GProgressView ? GProgressView(this, request) : nullptr;
  TExportProgressCallback progress;
  if (view) progress = [&view](const TExportProgress& p) { return view->Update(p); };
  std::string error;
  const bool done = ExportToAudio(request, progress, &error);
  view.reset();
  if (!done) {
    if (!error.empty()) ShowErrorMessage(error);
    return false;
  }
  return true;
}
