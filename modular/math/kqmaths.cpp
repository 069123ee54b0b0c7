#include "modular/math/kqmaths.h"

#include <charconv>

#include "dsp/math/mathoperators.h"

TKQMathTwoOperands::TKQMathTwoOperands() {
  SetPortCounts(2, 1);
  Inputs[0]->ShortName = "X";
  Inputs[1]->ShortName = "Y";
  Outputs[0]->ShortName = "O";
}

TKQMultiply2::TKQMultiply2() {
  Name = Caption = "Mul2";
  HelpId = 1089;
  Description =
      "Multiplies the input values . Disconnected inputs are counted as 1 . The output is the "
      "product of the inputs .";
}

void TKQMultiply2::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPMultiply2(); }

TKQAdd2::TKQAdd2() {
  Name = Caption = "Add2";
  HelpId = 1186;
  Description =
      "Adds the input values . Disconnected inputs are counted as 0 . The output is the sum of "
      "the inputs .";
}

void TKQAdd2::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPAdd2(); }

void TKQAdd2::GetValue(TKQValueRequest& R) {
  if (R.Voice >= VoiceCount || !Kernels[R.Voice]) {
    R.Value = 0;
    return;
  }
  auto* K = static_cast<TDSPAdd2*>(Kernels[R.Voice]);
  CurrentKernel = K;
  if (K->FTick == 0) K->FOut = K->FA + K->FB;
  R.Value = K->FOut;
  K->AdvanceTick();
}

TKQConstant::TKQConstant() {
  Name = "Constant";
  Caption = "1";
  HelpId = 1108;
  Description = "Output is a constant value set in the properties";
  NodeStyle = 2;
  ShowVoiceLed = 0;
  UsesKernels = 0;
  SetPortCounts(0, 1);
  Outputs[0]->ShortName = "O";
  Outputs[0]->OutputFlag = 1;
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign("Constant Value");
  P.Hint.Assign(
      "A value which stays the same during the synthesis process , normally used when adding "
      "custom formulae to a design");
  P.Kind = kPropertyFloat;
  P.FloatValue = 1.0;
  Properties.push_back(P);
}

Single TKQConstant::ConstantValue() const {
  return Properties.empty() ? 0.0f : static_cast<Single>(Properties[0].FloatValue);
}

void TKQConstant::GetValue(TKQValueRequest& R) { R.Value = ConstantValue(); }

void TKQConstant::EvaluateStatic() {
  Request.Value = ConstantValue();
  if (OutputBuffer0)
    for (Integer i = 0; i < FBlockSize; ++i) OutputBuffer0[i] = Request.Value;
  PropagateValueAllVoices(Request, 0);
}

void TKQConstant::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // The node shows the value: shortest text that reads back the same.
  char Buf[32];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, ConstantValue());
  Caption.assign(Buf, R.ptr);
}
