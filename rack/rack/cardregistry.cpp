/*
 * Maps library file names to built-in cards in two steps: a constant table leads from library name
 * to factory name, and a map filled at run time leads from factory name to function.
 * FindBuiltinCard joins the two, so an entry can be found while its factory is still absent. The
 * table never changes and is read without a lock; the map is shared between threads and is touched
 * only under the registry mutex. Registration has to come before the first lookup that needs the
 * factory.
 */
#include "rack/rack/cardregistry.h"

#include <iterator>
#include <mutex>
#include <unordered_map>


namespace {

// Constant-initialized, so that cards can be registered and looked up from
// other units' static initialization too.
constexpr TBuiltinCardEntry kTable[] = {
    {"ZQPSAMPLERCARDLIB.DLL", "NewCardForSampler1"},
    {"KQREVERB1LIB.DLL", "NewCardForReverb"},
    {"KQFREEVERB1LIB.DLL", "NewCardForFreeVerb"},
    {"KQECHODELAY1LIB.DLL", "NewCardForEchoDelay"},
    {"KQMULTIDELAY1LIB.DLL", "NewCardForMultiDelay"},
    {"KQMULTIFILTER1LIB.DLL", "NewCardForMultiFilter"},
    {"KQMULTISHAPER1LIB.DLL", "NewCardForMultiShaper"},
    {"KQDELAY1LIB.DLL", "NewCardForDelay2"},
    {"KQREVERB2LIB.DLL", "NewCardForReverb2"},
    {"KQXVERB1LIB.DLL", "NewCardForXVerb"},
    {"KQMODVERB1LIB.DLL", "NewCardForModVerb"},
    {"KQSURROUND1LIB.DLL", "NewCardForSurround"},
    {"KQDELAY2LIB.DLL", "NewCardForDelay"},
    {"KQDISTORSION1LIB.DLL", "NewCardForDistortion"},
    {"KQFLANGER1LIB.DLL", "NewCardForFlanger"},
    {"KQFLANGER2LIB.DLL", "NewCardForFlanger2"},
    {"KQFLANGER3LIB.DLL", "NewCardForFlanger3"},
    {"KQRKFILTER1LIB.DLL", "NewCardForRKFilter"},
    {"KQTCDESIGN1LIB.DLL", "NewCardForDesignHost"},
    {"KQFILTERDESIGNER1LIB.DLL", "NewCardForFilterDesign"},
    {"KQSUPERFM1LIB.DLL", "NewCardForFMSynth"},
    {"KQHIHAT1LIB.DLL", "NewCardForHiHat"},
    {"KQRTDRUMSYNTH1LIB.DLL", "NewCardForRTDrum"},
    {"KQ3BANDEQ1LIB.DLL", "NewCardForThreeBandEQ"},
    {"KQ5BANDEQ1LIB.DLL", "NewCardForFiveBandEQ"},
    {"KQMULTIPLEXER1LIB.DLL", "NewCardForMultiPlexer"},
    {"KQPANMOD1LIB.DLL", "NewCardForPanMod"},
    {"KQAMPMOD1LIB.DLL", "NewCardForAmpMod"},
    {"KQDISTORSION2LIB.DLL", "NewCardForDistortion2"},
    {"KQSYNTH6LIB.DLL", "NewCardForKQSynth6"},
    {"ZQPSYNTH6LIB.DLL", "NewCardForZQPSynth6"},
    {"KQFMSYNTH6LIB.DLL", "NewCardForKQFMSynth6"},
    {"KQSYNTH3LIB.DLL", "NewCardForKQSynth3"},
    {"ZQPSYNTH3LIB.DLL", "NewCardForZQPSynth3"},
    {"KQSYNTH2LIB.DLL", "NewCardForKQSynth2"},
    {"ZQPSYNTH2LIB.DLL", "NewCardForZQPSynth2"},
    {"KQSURROUND1LIB.DLL", "NewCardForSurround"},
    {"ZQPSYNTHDIST1LIB.DLL", "NewCardForFuzzSynth"},
    {"KQSYNTH1LIB.DLL", "NewCardForKQSynth1"},
    {"ZQPLITESYNTH1LIB.DLL", "NewCardForBSynth"},
    {"ZQPMONOSYNTH1LIB.DLL", "NewCardForMonoSynth"},
    {"ZQPMONOFMSYNTH1LIB.DLL", "NewCardForMonoFM"},
    {"ZQPMONOKICK1LIB.DLL", "NewCardForMonoKick"},
    {"ZQPMONONOISE1LIB.DLL", "NewCardForMonoNoise"},
    {"ZQPMONONOISE2LIB.DLL", "NewCardForMonoNoise2"},
    {"ZQPSYNTH1LIB.DLL", "NewCardForZQPSynth1"},
    {"KQREZFILTER1LIB.DLL", "NewCardForRezFilter"},
    {"KQBWFILTER1LIB.DLL", "NewCardForBWFilter"},
    {"KQREZFILTER2LIB.DLL", "NewCardForRezFilter2"},
    {"KQREZFILTER3LIB.DLL", "NewCardForScreamFilter"},
    {"KQCOMPRESSOR1LIB.DLL", "NewCardForCompressor"},
    {"KQAUDIOCARD1LIB.DLL", "NewCardForAudioCard"},
    {"KQSOUNDINCARD1LIB.DLL", "NewCardForSoundIn"},
    {"KQDELAY4TAP1LIB.DLL", "NewCardForFourTapDelay"},
    {"TestingLib.Dll", "NewCardForLimiter"},
    {"ZQPSAMPLERCARD2LIB.DLL", "NewCardForSampler2"},
    {"ZQPSAMPLERCARD3LIB.DLL", "NewCardForWaveSynth"},
    {"FFTTest1.Dll", "NewCardForFFTVocoder"},
    {"KQVOCODER1LIB.DLL", "NewCardForFFTVocoder"},
    {"KQFFT16BANDEQ1LIB.DLL", "NewCardForFFT16BandEQ"},
    {"KQFFTFILTER1LIB.DLL", "NewCardForFFTFilter"},
    {"KQ16BANDVOCODER1.DLL", "NewCardForVocoder16"},
    {"KQEQVOCODER1XLIB.DLL", "NewCardForEQVocoder"},
    {"KQCONVOLUTION1LIB.DLL", "NewCardForConvolution"},
    {"YVFMSYNTH1LIB.DLL", "NewCardForYVSynth"},
    {"KQQNFMSYNTH1LIBXVX.DLL", "NewCardForQNFMSynth"},
    {"KQQNFMSYNTH2LIBXVX.DLL", "NewCardForQNFMSynth2"},
    {"KQSTKPRCREV1LIB.DLL", "NewCardForPRCRev"},
    {"KQSTKNREV1LIB.DLL", "NewCardForNRev"},
    {"KQQNREVERB1VX14.DLL", "NewCardForQNReverb"},
    {"KQWOODWIND1LIB.DLL", "NewCardForClarinet"},
    {"KQBRASS1LIB.DLL", "NewCardForBrass"},
    {"KQWOODWIND2LIB.DLL", "NewCardForFlute"},
    {"KQPLUCKEDSTRING2LIB.DLL", "NewCardForStifKarp"},
    {"KQPLUCKEDSTRING1LIB.DLL", "NewCardForPlucked"},
    {"KQHSYNTH2LIB.DLL", "NewCardForHSynth2"},
    {"KQSTRING1LIB.DLL", "NewCardForString"},
    {"KQTUBE1LIB.DLL", "NewCardForTube"},
    {"KQMULTISTRING1LIB.DLL", "NewCardForMultistring"},
    {"KQPHASER1LIB.DLL", "NewCardForPhaser"},
    {"KQPITCHSHIFT1LIB.DLL", "NewCardForPitchShift"},
    {"KQPITCHSHIFT2LIB.DLL", "NewCardForPitchShift2"},
    {"KQFFTPITCHSCALE1LIB.DLL", "NewCardForFFTPitchScale"},
    {"KQCHORUS1LIB.DLL", "NewCardForChorus"},
    {"KQSHIFT1LIB.DLL", "NewCardForShift"},
    {"KQCHORUS2LIB.DLL", "NewCardForChorus2"},
    {"KQCHORUS3LIB.DLL", "NewCardForChorus3"},
    {"KQWURLITZER1LIB.DLL", "NewCardForWurlitzer"},
    {"KQRHODES1LIB.DLL", "NewCardForRhodesFM"},
    {"KQFMVOICES1LIB.DLL", "NewCardForFMVoices"},
    {"KQSITAR1LIB.DLL", "NewCardForSitar"},
    {"KQSAXOFONY1LIB.DLL", "NewCardForSaxofony"},
    {"KQBOWED1LIB.DLL", "NewCardForBowed"},
    {"KQHEVYMETL1LIB.DLL", "NewCardForFeedbackFM"},
    {"KQPERCFLUT1LIB.DLL", "NewCardForFMFlute"},
    {"KQMODALBAR1LIB.DLL", "NewCardForModalBar"},
    {"KQTUBEBELL1LIB.DLL", "NewCardForFMBells"},
    {"KQBLOWHOLE1LIB.DLL", "NewCardForBlowHole"},
    {"KQBLOWBOTL1LIB.DLL", "NewCardForBottle"},
    {"KQBEETHREE1LIB.DLL", "NewCardForHammondFM"},
    {"KQBANDEDWG1LIB.DLL", "NewCardForBandedWG"},
    {"KQMESH2D1LIB.DLL", "NewCardForMesh2D"},
    {"KQSTKSHAKERS1LIB.DLL", "NewCardForShakers"},
};

// The mutex and the map below are statics inside functions, so they are built on first use. A
// registration made during another unit's static initialization therefore finds them ready.
std::mutex& RegistryLock() {
  static std::mutex M;
  return M;
}

// Callers must hold RegistryLock for as long as they use the returned reference or an iterator
// into the map.
std::unordered_map<std::string, TToneCellFactory>& Factories() {
  static std::unordered_map<std::string, TToneCellFactory> F;
  return F;
}

// Compares without regard to case for the letters A to Z only and independent of the locale:
// "TestingLib.Dll" equals "TESTINGLIB.DLL", while other bytes must match exactly.
bool SameText(const std::string& A, const char* B) {
  size_t i = 0;
  for (; i < A.size() && B[i]; ++i) {
    unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  // The loop also stops when one text runs out, so both must have ended here. Otherwise "KQTUBE1"
  // would match "KQTUBE1LIB.DLL".
  return i == A.size() && B[i] == 0;
}

}  // namespace

// Copies the constant table once, on the first call, and keeps its order, so an index answered by
// FindBuiltinCard is valid in this vector too.
const std::vector<TBuiltinCardEntry>& BuiltinCardTable() {
  static const std::vector<TBuiltinCardEntry> Table(std::begin(kTable), std::end(kTable));
  return Table;
}

// Factory names are compared exactly, letter case included, unlike library names. Registering a
// name again replaces the earlier function, and removing one that was not registered does no harm
// and still answers true.
bool RegisterToneCellFactory(const std::string& FactoryName, TToneCellFactory Factory) {
  bool Known = false;
  // Checking against the table first keeps a misspelled name out of the map, where no lookup
  // through the table would reach it. One registration can serve several entries:
  // "NewCardForFFTVocoder" stands behind both "FFTTest1.Dll" and "KQVOCODER1LIB.DLL".
  for (const TBuiltinCardEntry& E : kTable)
    if (FactoryName == E.FactoryName) Known = true;
  if (!Known) return false;
  std::lock_guard<std::mutex> G(RegistryLock());
  if (Factory)
    Factories()[FactoryName] = Factory;
  else
    Factories().erase(FactoryName);
  return true;
}

// Answers nullptr for a name that is not registered. The function pointer is copied out under the
// lock, and the caller runs it after the lock is released, so a factory may itself use the
// registry without deadlock.
TToneCellFactory ToneCellFactory(const std::string& FactoryName) {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto It = Factories().find(FactoryName);
  return It == Factories().end() ? nullptr : It->second;
}

// Cuts after the last separator of either kind: "C:\Cards/KQTUBE1LIB.DLL" gives "KQTUBE1LIB.DLL".
// A name without a separator comes back whole, and one that ends in a separator gives an empty
// text, which matches no table entry.
std::string CardFileNamePart(const std::string& Name) {
  const size_t P = Name.find_last_of("/\\");
  return P == std::string::npos ? Name : Name.substr(P + 1);
}

bool IsDesignFileName(const std::string& Name) {
  const std::string File = CardFileNamePart(Name);
  // The size must exceed 4, so a file named just ".tcd" is no design, while "a.tcd" with 5
  // characters is. The test also keeps the subtraction from wrapping around on short names.
  return File.size() > 4 && SameText(File.substr(File.size() - 4), ".TCD");
}

// Callers must tell two failures apart: -1 means the name is not in the table, while an index with
// a null Factory means a built-in card whose factory is not registered. For example
// "cards\kqdelay1lib.dll" answers 7, whether or not "NewCardForDelay2" is registered.
Integer FindBuiltinCard(const std::string& Name, TToneCellFactory& Factory) {
  Factory = nullptr;
  const std::string File = CardFileNamePart(Name);
  // The first match wins, so the order of the table matters for names listed twice:
  // "KQSURROUND1LIB.DLL" stands at 11 and 36, and 11 is answered.
  for (size_t i = 0; i < std::size(kTable); ++i)
    if (SameText(File, kTable[i].LibraryName)) {
      // ToneCellFactory takes the registry mutex itself. This function must not hold it here,
      // since a std::mutex cannot be locked twice by one thread.
      Factory = ToneCellFactory(kTable[i].FactoryName);
      return static_cast<Integer>(i);
    }
  return -1;
}
