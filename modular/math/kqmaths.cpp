/*
 * Builds the math modules by pairing each one with a per-voice kernel and its display texts. Base
 * constructors set up the ports, then ApplyMathText overlays the module's own texts;
 * KQ_MATH_DEFINE writes that constructor and a one-line CreateKernel for nearly all classes. When
 * a module is not critical, a changed input or a full evaluation runs the kernel through
 * ComputeStatic and pushes the result out of output 0. The multi-input modules also keep their
 * port list and the kernels' input count in step with a property. The constant has no kernel and
 * sends one value to all voices.
 */
#include "modular/math/kqmaths.h"

#include <charconv>

#include "dsp/math/mathoperators.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqmodulehelp.h"

namespace {

// A null text means "not given" and leaves what the base constructor put in the field.
void SetIf(std::string& Field, const char* Text) {
  if (Text) Field = Text;
}

constexpr const char* kMultiInputText = "Input for a signal . Disconnected inputs are counted as zero .";

}  // namespace

// Expects the ports to exist already, so it runs in the derived constructor, after the base has
// made and labelled them. Name and Description are assigned without a null test, so each caller
// supplies both. For TKQPower the short names X and Y from the base become B and E, while the
// output keeps O because OutShort is null.
void ApplyMathText(TKQBAse& M, const TKQMathText& T) {
  M.Name = T.Name;
  M.Caption = T.Caption ? T.Caption : T.Name;
  M.HelpId = T.Help;
  M.Description = T.Description;
  // The port counts are tested because the same routine serves modules with one input and with
  // two; a one-operand module has no Inputs[1] to write to.
  if (M.InputCount > 0) {
    SetIf(M.Inputs[0]->Name, T.In0Name);
    SetIf(M.Inputs[0]->ShortName, T.In0Short);
    SetIf(M.Inputs[0]->Description, T.In0Desc);
  }
  if (M.InputCount > 1) {
    SetIf(M.Inputs[1]->Name, T.In1Name);
    SetIf(M.Inputs[1]->ShortName, T.In1Short);
    SetIf(M.Inputs[1]->Description, T.In1Desc);
  }
  if (M.OutputCount > 0) {
    SetIf(M.Outputs[0]->Name, T.OutName);
    SetIf(M.Outputs[0]->ShortName, T.OutShort);
    SetIf(M.Outputs[0]->Description, T.OutDesc);
  }
}

// ---- Bases -----------------------------------------------------------------------

void TKQMathModule::ComputeStatic(Integer Voice) {
  // Works on a single voice: load the operands, let the kernel compute its block, take the first
  // sample as the value and pass it on. Voice indexes Kernels unchecked, so callers keep it below
  // VoiceCount.
  TDSPControl* K = Kernels[Voice];
  // A voice without a kernel sends nothing on, so whatever is connected downstream keeps its
  // earlier value.
  if (!K) return;
  // The operands first, so that the kernel's guards (a zero divisor, a
  // logarithm of a value at or below 0) see the values it will compute.
  if (auto* One = dynamic_cast<TDSPMathControlOneOperand*>(K)) One->FA = K->FInputs[0][0];
  // FInputs[1] is read only once the cast has shown that the kernel takes a second operand. A
  // kernel that matches neither cast gets no operand here and relies on its block routine to read
  // its inputs.
  if (auto* Two = dynamic_cast<TDSPMathControlTwoOperands*>(K)) Two->FB = K->FInputs[1][0];
  // Coefficients may depend on the operands, so this comes after they are loaded and before the
  // block is computed.
  if (UpdatesCoefficients) K->UpdateCoefficients();
  if (K->FBlockProc) K->FBlockProc();
  // The block routine delivers into FOutBuf, so the single value has to be copied from there.
  // Without a buffer FOut stands as the kernel left it.
  if (K->FOutBuf) K->FOut = K->FOutBuf[0];
  Request.Voice = static_cast<Byte>(Voice);
  Request.Value = K->FOut;
  // Goes out for this voice only, unlike the constant, which uses PropagateValueAllVoices.
  PropagateValue(Request, 0);
}

// The base handles the change first, so that its work on the input is done before ComputeStatic
// reads the kernel's inputs.
void TKQMathModule::InputChanged(TKQValueRequest& R) {
  TKQBAse::InputChanged(R);
  // A critical module is left alone here because its value comes from per-sample processing, not
  // from change events. The voice test also protects the unchecked index in ComputeStatic.
  if (Critical || !Enabled || R.Voice >= VoiceCount) return;
  // Only the voice that changed is recomputed; the other voices keep their results.
  ComputeStatic(R.Voice);
}

// Recomputes each voice from the values now at its inputs, without waiting for a change to arrive.
// Modules without kernels have nothing to compute here.
void TKQMathModule::EvaluateStatic() {
  if (Critical || !UsesKernels) return;
  for (Integer v = 0; v < VoiceCount; ++v) ComputeStatic(v);
}

// The labels set here are defaults: a derived constructor runs later and may replace them through
// ApplyMathText.
TKQMathOneOperand::TKQMathOneOperand() {
  SetPortCounts(1, 1);
  Inputs[0]->ShortName = "X";
  Outputs[0]->ShortName = "O";
}

// X is input 0 and becomes FA, Y is input 1 and becomes FB. The order matters for modules such as
// TKQSubtract and TKQDivide, whose result changes when the operands are swapped.
TKQMathTwoOperands::TKQMathTwoOperands() {
  SetPortCounts(2, 1);
  Inputs[0]->ShortName = "X";
  Inputs[1]->ShortName = "Y";
  Outputs[0]->ShortName = "O";
}

TKQMultiOp::TKQMultiOp() {
  UpdatesCoefficients = 0;
  // Has to be the first property and be added before ResizeInputs runs, because WantedInputs reads
  // the count from property index 0.
  AddIntProperty(*this, "Input Count", 2, "Number of inputs");
  // Starts with no inputs so that ResizeInputs creates them all and gives them the same numbered
  // labels and help text. With the default of 2 the module ends up with X1 and X2.
  SetPortCounts(0, 1);
  ResizeInputs();
}

Integer TKQMultiOp::WantedInputs() const {
  // A damaged design must not ask for more inputs than a kernel can take.
  Integer N = PropInt(*this, 0);
  // A stored count of -3 gives 0, and a count above DSPInputCount gives DSPInputCount.
  return N < 0 ? 0 : N > DSPInputCount ? DSPInputCount : N;
}

// Brings the ports to the wanted number by adding or removing at the end, so the inputs that stay
// keep their index. It touches only the ports; the kernels learn of the new count in
// KernelsCreated.
void TKQMultiOp::ResizeInputs() {
  const Integer Want = WantedInputs();
  // The limited value is written back so that the property shows the number of inputs that really
  // exist.
  if (!Properties.empty()) Properties[0].IntValue = Want;
  while (InputCount > Want) DeleteInput(InputCount - 1);
  while (InputCount < Want) {
    TKQIOPort* P = NewInputPort();
    P->Name.clear();
    // InputCount is still the old count here, so with two inputs present the new port is labelled
    // X3.
    P->ShortName = "X" + std::to_string(InputCount + 1);
    P->Description = kMultiInputText;
    Inputs.push_back(P);
    // The port was pushed onto Inputs directly, so the count has to be raised by hand. It also
    // ends the loop.
    ++InputCount;
  }
}

// Runs for new kernels and again from PropertiesChanged when the input count may differ. It covers
// the whole Kernels array, the slot at kMaxModuleVoices included, and skips empty slots. The cast
// is unchecked, so a class derived from TKQMultiOp must create kernels derived from TDSPMultiOp.
void TKQMultiOp::KernelsCreated() {
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (auto* K = static_cast<TDSPMultiOp*>(Kernels[v])) {
      // The count is set before the inputs are filled, and SetKernelInput later checks its index
      // against the kernel's FInputCount.
      K->SetInputCount(static_cast<SmallInt>(InputCount));
      // Disconnected inputs count as zero for sums and products alike.
      for (Integer i = 0; i < InputCount; ++i) K->SetMultiInput(i, ZeroBlock);
    }
}

// The order matters: the ports are resized first, then KernelsCreated hands the new InputCount to
// the kernels. That step also points each kernel input at ZeroBlock again, so addresses set
// earlier through SetKernelInput have to be set anew.
void TKQMultiOp::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  ResizeInputs();
  KernelsCreated();
}

// Routes a source's sample buffer to one input of one voice's kernel. A missing kernel or an index
// out of range is reported with the module's caption and changes nothing.
void TKQMultiOp::SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) {
  // The range test comes first so that a bad voice number never indexes Kernels; it ends up as a
  // null kernel and takes the same error path.
  auto* K = (Voice >= 0 && Voice <= kMaxModuleVoices) ? static_cast<TDSPMultiOp*>(Kernels[Voice])
                                                        : nullptr;
  if (!K) {
    ShowErrorMessage("Error connecting voice IO pointer(Multi-OP) : Voice not assigned .\r\nCaption : " +
                     Caption);
    return;
  }
  if (InputIndex >= 0 && InputIndex < K->FInputCount) {
    // A null address means the input is being disconnected. ZeroBlock takes its place, so the
    // kernel can read each input without a null test.
    K->SetMultiInput(InputIndex, Address ? Address : ZeroBlock);
    return;
  }
  ShowErrorMessage("Error connecting voice IO pointer (Multi-0P) : IPX not found .\r\nCaption : " +
                   Caption);
}

// ---- Modules ------------------------------------------------------------------------

#define KQ_MATH_DEFINE(Class, Kernel, ...)                                   \
  Class::Class() { ApplyMathText(*this, TKQMathText{__VA_ARGS__}); }          \
  void Class::CreateKernel(Integer Voice) { Kernels[Voice] = new Kernel(); }

// clang-format off
KQ_MATH_DEFINE(TKQMultiply2, TDSPMultiply2, "Mul2", nullptr, 1089,
  "Multiplies the input values . Disconnected inputs are counted as 1 . The output is the product of the inputs .")
KQ_MATH_DEFINE(TKQSubtract, TDSPSubtract, "Sub2", nullptr, 1087,
  "The second input value is subtracted from the first input value and the output is the result.")
KQ_MATH_DEFINE(TKQSubtract2, TDSPSubtract2, "Sub2", nullptr, 1090,
  "Subtracts the signal at the second input from the signal at the first input . The difference is passed to the output .")
KQ_MATH_DEFINE(TKQDivide, TDSPDivide, "FDiv", nullptr, 1088,
  "The first input value is divided by the second input value and the output is the quotient of the division",
  nullptr, nullptr, "Numerator", nullptr, nullptr, "Denominator", nullptr, nullptr, "Quotient")
KQ_MATH_DEFINE(TKQMin, TDSPMin, "Min", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQMax, TDSPMax, "Max", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQPower, TDSPPower, "Power", "X^Y", 1118,
  "Raises the value of the signal at X to the power of the value of the signal at Y",
  nullptr, "B", "Base", nullptr, "E", "Exponent")
KQ_MATH_DEFINE(TKQLogN, TDSPLogN, "LogN", nullptr, 1189,
  "The output value is the Log Base N of the input value .",
  nullptr, nullptr, nullptr, nullptr, "N", "Log Base N", nullptr, nullptr, "The log base N of the input value")
KQ_MATH_DEFINE(TKQSampleAndHold, TDSPSampleAndHold, "SampleAndHold", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQFMop, TDSPFMOp, "FMOperator", "", 1090, "")
KQ_MATH_DEFINE(TKQFMop6ThOrder, TDSPFMOp6thOrder, "FMOp6thOrder", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQFMSineop, TDSPFMSineOp, "FMSinOperator", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQMultiAdd, TDSPMultiAdd, "MultiAdd", "+", 1086,
  "All input values are added together and the output value is the result . (Disconnected inputs are counted as 0)")
KQ_MATH_DEFINE(TKQMultiMultiply, TDSPMultiMultiply, "MultiMultiply", "*", 1187,
  "All input values are multiplied together and the output value is the result . (Disconnected inputs are counted as 0)")
KQ_MATH_DEFINE(TKQSine, TDSPSine, "Sin", nullptr, 1112, "The output value is the sine of the input value")
KQ_MATH_DEFINE(TKQCosine, TDSPCosine, "Cosin", "Cos(X)", 1115, "The output value is the cosine of the input value",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Cosine", "O", "The output value is the cosine of the input value")
KQ_MATH_DEFINE(TKQTan, TDSPTan, "Tan", "Tan(X)", 1116, "Output is the input signal value applied to the Tan function",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Tangent", "O", "The output value is the tangent of the input value")
KQ_MATH_DEFINE(TKQCotan, TDSPCotan, "Cotan", nullptr, 1114,
  "The output value is the cotangent of the input value . ( cotangent(X) = 1 / Tan(X) )",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Co-Tangent", "O", "The cotangent of the input value")
KQ_MATH_DEFINE(TKQArctan, TDSPArctan, "ArcTan", nullptr, 1119, "The output value is the Arc-tangent of the input value")
KQ_MATH_DEFINE(TKQArcSine, TDSPArcSine, "ArcSin", "Arcsine(X)", 1125,
  "The output value is the \"Arcsine\" of the input value . Arcsine is inverse sine ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "O", "Arcsine(X)")
KQ_MATH_DEFINE(TKQArcCos, TDSPArcCosine, "ArcCos", "Arccos(X)", 1121, "The output value is the Arc-Cosine of the input value",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Arccosine of X", "O", "ArcCos(X)")
KQ_MATH_DEFINE(TKQSquareRoot, TDSPSquareRoot, "SquareRoot", "Sqrt(X)", 1111, "The output value is the square root of the input value")
KQ_MATH_DEFINE(TKQSquare, TDSPSquare, "Square", "Sqr(X)", 1120,
  "The output value is the square of the input value . (Output = input * input)",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Square Of X", "O", "X*X")
KQ_MATH_DEFINE(TKQFloor, TDSPFloor, "Floor", "Floor(X)", 1122,
  "The output value is the floor of the input value . Floor is the value rounded towards zero .(Floor(1.2) = 1 , Floor(-1.2) = -1)",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Floor Of X", "O", "Floor(X)")
KQ_MATH_DEFINE(TKQCeil, TDSPCeil, "Ceil", "Ceil(X)", 1123,
  "The output value is the Ceil of the input value . Ceil is the value rounded away from zero ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Ceil Of X", "O", "Ceil(X)")
KQ_MATH_DEFINE(TKQRound, TDSPRound, "Round", "round(X)", 1124,
  "The output value is the input value rounded to the closest whole number",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "O", "round")
KQ_MATH_DEFINE(TKQFrac, TDSPFrac, "Frac", "Frac(X)", 1188, "The output value is the fractional part of the input value . ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Frac Out", "O", "Frac(X)")
KQ_MATH_DEFINE(TKQAbs, TDSPAbs, "Abs", "Abs(X)", 1126,
  "The output value is the absolute value of X . The absolute value of a number is the number without its sign , therefore the number is always positive . For example (abs(-2)=2 and abs(2)=2) ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "O", "Abs(X)")
KQ_MATH_DEFINE(TKQSign, TDSPSign, "Sign", "Sign(X)", 1117,
  "The output value is the sign of the input value . If the input is less than zero then the result is -1 , otherwise the result 1",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Sign", "O", "The output value is the sign of the input value")
KQ_MATH_DEFINE(TKQInvert, TDSPInvert, "Invert", nullptr, 1128, "The output value is the inverse of the input value ",
  nullptr, nullptr, "Input signal to be inverted", nullptr, nullptr, nullptr, nullptr, "Inv", "The inverse of the input value")
KQ_MATH_DEFINE(TKQExp, TDSPExp, "Exp", "Exp(X)", 1191, "The output value is the exponential of the input value ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "The exponential of the input value")
KQ_MATH_DEFINE(TKQLn, TDSPLn, "Ln", "Ln(X)", 1190, "The output value is the natural log of the input value ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "The ln of the input value")
KQ_MATH_DEFINE(TKQLog2, TDSPLog2, "Log2", nullptr, 1113, "The output value is the Log Base 2 of the input value ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Log2", "O", "The log2 of the input value")
KQ_MATH_DEFINE(TKQLog10, TDSPLog10, "Log10", "Log10(X)", 1127, "The output value is the Log Base 10 of the input value ",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "The log10 of the input value")
KQ_MATH_DEFINE(TKQWrap, TDSPWrap, "Wrap", nullptr, 1090, "",
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", "O")
KQ_MATH_DEFINE(TKQPhase, TDSPPhase, "Phase", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQParabolicSine, TDSPParabolicSine, "ParabolicSine", nullptr, 1131, "")
KQ_MATH_DEFINE(TKQ4ThOrderSine, TDSP4ThOrderSine, "Sin4th", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQ6ThOrderSine, TDSP6ThOrderSine, "Sin6th", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQ8ThOrderSine, TDSP8ThOrderSine, "Sin8th", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQCycleToRad, TDSPCycleToRad, "CycleToRad", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQDegToRad, TDSPDegToRad, "", "", 1090, "")
KQ_MATH_DEFINE(TKQGradToRad, TDSPGradToRad, "GradToRad", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQRadToCycle, TDSPRadToCycle, "RadToCycle", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQRadToDeg, TDSPRadToDeg, "RadToDeg", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQRadToGrad, TDSPRadToGrad, "RadToGrad", nullptr, 1090, "")
KQ_MATH_DEFINE(TKQUnDenormalize, TDSPUnDenormalize, "Undenormalize", "Undenormal(X)", 1200,
  "Undenormalizes a signal by detecting denormals and making them equal to zero if found .",
  nullptr, nullptr, "Signal to be undenormailzed", nullptr, nullptr, nullptr, nullptr, nullptr, "The undenormalized signal")
KQ_MATH_DEFINE(TKQUnDenormalize2, TDSPUnDenormalize2, "", "Undenormal2(X)", 1201,
  "Undenormalizes a signal by adding a minute amount of noise to a signal",
  nullptr, nullptr, "Signal to be undenormailzed", nullptr, nullptr, nullptr, nullptr, nullptr, "The undenormalized signal")
// clang-format on

TKQAdd2::TKQAdd2() {
  ApplyMathText(*this, {"Add2", nullptr, 1186,
                        "Adds the input values . Disconnected inputs are counted as 0 . The output "
                        "is the sum of the inputs ."});
}

// Add2 is written out by hand because the class also overrides GetValue, which KQ_MATH_MODULE does
// not declare.
void TKQAdd2::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPAdd2(); }

// Answers a reader that asks for one value at a time. The sum is formed only at tick 0 and kept in
// FOut, so reads at later ticks get the same result. With FA = 2 and FB = 3 at tick 0 the reader
// gets 5, and a change of FA shows only at the next tick 0.
void TKQAdd2::GetValue(TKQValueRequest& R) {
  // The voice is compared with VoiceCount before Kernels is indexed; an unknown voice or one
  // without a kernel reads as 0.
  if (R.Voice >= VoiceCount || !Kernels[R.Voice]) {
    R.Value = 0;
    return;
  }
  auto* K = static_cast<TDSPAdd2*>(Kernels[R.Voice]);
  CurrentKernel = K;
  if (K->FTick == 0) K->FOut = K->FA + K->FB;
  R.Value = K->FOut;
  // Moves on after the value is taken, so the tick tested above belongs to the current read.
  K->AdvanceTick();
}

// ---- Constant ------------------------------------------------------------------------

TKQConstant::TKQConstant() {
  Name = "Constant";
  Caption = "1";
  HelpId = 1108;
  Description = "Output is a constant value set in the properties";
  NodeStyle = 2;
  ShowVoiceLed = 0;
  // The value is the same for each voice, so no kernels are made. TKQMathModule's static path
  // would have nothing to run, and the class brings its own EvaluateStatic.
  UsesKernels = 0;
  SetPortCounts(0, 1);
  Outputs[0]->ShortName = "O";
  Outputs[0]->OutputFlag = 1;
  AddFloatProperty(*this, "Constant Value", 1.0,
                   "A value which stays the same during the synthesis process , normally used "
                   "when adding custom formulae to a design");
}

// Narrowed to Single here, so the output, the block buffer and the caption all use the same
// rounded value.
Single TKQConstant::ConstantValue() const {
  return Properties.empty() ? 0.0f : static_cast<Single>(Properties[0].FloatValue);
}

void TKQConstant::GetValue(TKQValueRequest& R) { R.Value = ConstantValue(); }

// Serves both kinds of reader: the block buffer is filled for those that read samples, and the
// value is propagated for those that wait for changes. The buffer is optional.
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
  // ConstantValue returns a Single, so the shortest text is found for that precision: 0.1 shows as
  // 0.1, where the same number widened to double would need many more digits.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, ConstantValue());
  // to_chars writes no terminating zero, so the end of the text has to come from R.ptr.
  Caption.assign(Buf, R.ptr);
}
