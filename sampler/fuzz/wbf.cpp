// A bank image, as a ".wbf" file or inside a ".cmw" project holds it.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/files/bankfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TSampler S;
  TMemoryStream M(std::vector<Byte>(Data, Data + Size));
  if (!ReadBank(S, M, 0, "fuzz.wbf")) {
    vornafuzz::Require(S.BankAt(0) == nullptr, "a refused image leaves the slot empty");
    return 0;
  }
  // What a read bank promises the voices: loops inside the samples, the
  // zero tail after the data and every zone's sample in the bank.
  const TSamplerBank* B = S.BankAt(0);
  for (const auto& X : B->Samples) {
    vornafuzz::Require(X->Data.size() >= size_t(X->Count) + kSampleDataPadValues, "the zero tail");
    vornafuzz::Require(X->Frames() == 0 || (X->LoopStart >= 0 && X->LoopStart < X->LoopEnd && X->LoopEnd <= X->Frames()),
                       "loops inside the sample");
  }
  for (const auto& I : B->Instruments)
    for (const auto& Z : I.Zones)
      vornafuzz::Require(Z->SampleRef == nullptr || S.FindSample(0, Z->SampleId) == Z->SampleRef, "zone samples");
  TMemoryStream Out;
  vornafuzz::Require(WriteBank(S, Out, 0), "a read bank writes");
  return 0;
}
