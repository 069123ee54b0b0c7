// The sampler window's wave view on a 16 MB sample (8M frames): making the
// peak table once, and one paint of the view at several zoom factors,
// which reads that table instead of every frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QPixmap>
#include <QTabWidget>

#include <memory>

#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"
#include "sampler/ui/wavepeaks.h"
#include "sequencer/song/sequencer.h"

namespace {

constexpr Integer kFrames = 8 * 1024 * 1024;

std::unique_ptr<TSamplerSample> BigSample() {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign("big");
  S->Count = kFrames;
  S->Data.assign(size_t(kFrames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < kFrames; ++K) S->Data[size_t(K)] = static_cast<SmallInt>((K * 37) % 65536 - 32768);
  S->LoopMode = kLoopForward;
  S->LoopStart = kFrames / 3;
  S->LoopEnd = kFrames / 2;
  return S;
}

QApplication* BenchApp() {
  if (auto* A = qobject_cast<QApplication*>(QCoreApplication::instance())) return A;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "vorna_bench";
  static char* Argv[] = {Name, nullptr};
  return new QApplication(Argc, Argv);
}

class TFrame : public TVornaForm {
 public:
  TFrame() { setCentralWidget(new QMdiArea(this)); }
};

void BM_SamplerWavePeaks16MB(benchmark::State& State) {
  const auto S = BigSample();
  for (auto _ : State) {
    TSamplePeaks P;
    P.Follow(*S);
    benchmark::DoNotOptimize(P);
  }
  State.SetBytesProcessed(State.iterations() * int64_t(kFrames) * 2);
}
BENCHMARK(BM_SamplerWavePeaks16MB)->Unit(benchmark::kMillisecond);

// Arg: the zoom factor.
void BM_SamplerWavePaint16MB(benchmark::State& State) {
  BenchApp();
  TSampler Sampler;
  Sampler.NewBank(0);
  Sampler.AddSample(0, BigSample());
  TSequencer Song;
  Song.SetSampler(&Sampler);
  TFrame Frame;
  Frame.resize(1200, 800);
  TAForm_Sampler* W = ShowSamplerWindow(&Sampler, &Song, &Frame);
  W->showMaximized();
  W->PC_Banks->setCurrentWidget(W->PG_Samples);
  W->SetWaveXZoom(static_cast<Single>(State.range(0)));
  W->pbwave1->grab();  // the peak table is made here, once
  for (auto _ : State) benchmark::DoNotOptimize(W->pbwave1->grab());
  State.counters["width"] = W->pbwave1->width();
  State.counters["peak_builds"] = W->Peaks().Builds();
  Song.SetSampler(nullptr);
}
BENCHMARK(BM_SamplerWavePaint16MB)->Arg(1)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
