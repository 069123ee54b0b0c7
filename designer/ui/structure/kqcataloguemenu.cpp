// The structure editor's context menu: the catalogue of modules by
// category, the design-module library, the colour presets and the edit
// command; over a wire, only the wire's delete item.
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <filesystem>

#include "designer/kqchoicelists.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/qnforms.h"
#include "modular/kqlist.h"

namespace fs = std::filesystem;

namespace {

// A table row is either a module or a submenu, told apart by the sign of TypeId. The last two
// fields have defaults, so a module row gives just three values. The rows hold plain pointers,
// which stay valid because the tables and strings are static.
struct TCatalogueItem {
  const char* Caption;
  Integer TypeId;  // -1: a submenu, filled from Children
  const char* Hint;
  const TCatalogueItem* Children = nullptr;
  size_t ChildCount = 0;
};

// Taking the array by reference lets the compiler supply N, so the child count cannot drift from
// the table. The child table has to be declared above the one that names it, as kArithmetic and
// kTrig are above kMath.
template <size_t N>
constexpr TCatalogueItem Sub(const char* Caption, const char* Hint, const TCatalogueItem (&Items)[N]) {
  return {Caption, -1, Hint, Items, N};
}

constexpr TCatalogueItem kArithmetic[] = {
    {"Abs", 46, "Absolute value - (eg abs(2) = 2 and abs(-2) = 2)"},
    {"Ceil", 42, "Calculate the Ceiling of a signal"},
    {"Exp", 129, "Calculate exponential of a signal"},
    {"Frac", 132, "Calculate the fractional part of a signal"},
    {"Floor", 41, "Calculate the Floor of a signal"},
    {"Log2", 47, "Log2"},
    {"Log10", 48, "Log10"},
    {"Ln", 130, "Calculate the natural log of a signal"},
    {"LogN", 131, "Calculate the log base N of a signal"},
    {"Power", 38, "Power Of X"},
    {"Round", 43, "Round a signal"},
    {"Square Root", 39, "Calculate the Square Root of a signal"},
};
constexpr TCatalogueItem kTrig[] = {
    {"Arccos", 45, "Arccos"},
    {"Arctan", 35, "Apply the Arctan function to a signal"},
    {"Cotan", 37, "Apply the Cotan function to a signal"},
    {"Cos", 34, "Cos"},
    {"Sin", 33, "Sin"},
    {"Tan", 36, "Apply the tan function to a signal"},
};
constexpr TCatalogueItem kMath[] = {
    {"Constant", 28, "Define a Constant value signal"},
    {"Add", 30, "Add two or more signals"},
    {"Add2", 127, "Add two signals"},
    {"Divide", 31, "Divide a signal by another signal"},
    {"Multiply", 128, "Multiply 2 or more signals"},
    {"Multiply2", 27, "Multiply 2 signals"},
    {"Subtract", 32, "Subtract a signal from another signal"},
    Sub("Arithmetic", "Arithmetic functions", kArithmetic),
    Sub("Trig", "Trigonometry functions", kTrig),
};
// Fader and Knob share type 26, so the id alone does not tell them apart; the click handler
// receives the whole action and can read the caption too. This table also feeds
// BuildPanelControlMenu, so a change here shows in both menus.
constexpr TCatalogueItem kPanelControls[] = {
    {"Fader", 26, "Fader control"},
    {"Knob", 26, "Knob control"},
    {"Switch", 29, "Switch control"},
    {"MultiSwitch", 89, "Switch Control with multiple sections."},
    {"Label", 50, "Label control"},
    {"Picture", 141, "Place pictures in panels"},
    {"Meter", 149, "VU meter"},
};
constexpr TCatalogueItem kMidi[] = {
    {"Gate", 54, "Get the Gate signal for a voice"},
    {"Note Pitch", 58, "Get the Midi Pitch of a voice"},
    {"Note Velocity", 55, "Get the Note Velocity"},
    {"Pitch Bend", 56, "Midi Pitch Bend"},
    {"Midi Controller", 57, "Access a midi Controller Value for a specified Midi Controller number"},
    {"RPN Controller", 59, "Access a RPN Controller"},
    {"NRPN Controller", 60, "Access a NRPN Controller"},
    {"Tick Length", 66, "Create a signal that is the Tick Length in milliseconds"},
    {"Beats Per Measure", 67, "Beats Per Measure of song at current position"},
    {"Beat Value", 68, "Beat Value of Bar at current position in song"},
    {"Samplerate", 69, "Samplerate of wave-out device of the synthesizer"},
    {"Tempo", 70, "Tempo at current position in song"},
};
constexpr TCatalogueItem kOscillators[] = {
    {"Ramp", 174, "Ramp oscillator"},
    {"Sine", 92, "Sine wave generator"},
    {"Parabola", 125, "Parabola generator - similar to sine"},
    {"SineFM", 106, "Sinewave generator with FM and sync"},
    {"Triangle", 163, "Triangle waveform generator"},
    {"TriangleFM", 107, "Triangle generator with FM and sync"},
    {"TrianglePW", 124, "Triangle waveform generation with adjustable pulsewidth"},
    {"Sawtooth", 126, "Sawtooth generator"},
    {"SawtoothAA", 122, "Antialiasing sawtooth oscillator"},
    {"SawtoothFM", 164, "Bandlimited Sawtooth generator with FM and sync"},
    {"Pulse", 123, "Square waveform generation with adjustable pulsewidth"},
    {"PulseFM", 165, "Pulse generator with FM and sync , as well as pulsewidth modulation"},
    {"Whitenoise", 93, "Whitenoise generator"},
    {"Noise2", 108, "Noise generation with frequency control"},
};
constexpr TCatalogueItem kEnvelopes[] = {
    {"Envelope", 173, "Multi section Envelope"},
    {"A", 62, "Attack Envelope"},
    {"AD", 63, "Attack,Decay Envelope"},
    {"ADR", 64, "Attack,Decay,Release Envelope"},
    {"ADSR", 65, "Attack,Decay,Sustain,Release Envelope"},
    {"DSR", 74, "Decay,Sustain,Release Envelope"},
    {"D", 76, "Decay Envelope"},
    {"DR", 75, "Decay,Release Envelope"},
    {"DBDR", 166, "Decay,Break,Decay and Release Envelope"},
};
constexpr TCatalogueItem kDelay[] = {
    {"Delay", 95, "Integer length delay in a tapped delay"},
    {"Comb", 10, "Comb filter delay"},
    {"Comb2", 159, "Alternative Comb Filter"},
    {"Allpass", 11, "Allpass Filter Delay line"},
    {"Allpass2", 158, "Alternative allpass filter"},
    {"Waveguide", 101, "Waveguide delay for physical modelling synthesis"},
    {"Waveguide2", 102, "Waveguide delay for physical modelling synthesis with probability factor"},
    {"FMWaveguide", 103, "Waveguide delay for physical modelling synthesis that includes modulation"},
    {"FMWaveguide2", 104, "Waveguide delay for physical modelling synthesis that includes modulation"},
};
constexpr TCatalogueItem kFilter[] = {
    {"24 DB Lowpass", 109, "24 DB Resonant Lowpass filter"},
    {"24 DB Highpass", 110, "24 DB Highpass filter"},
    {"24 DB Bandpass", 111, "24 DB Bandpass filter"},
    {"ButterworthLP", 142, "Butterworth lowpass resonant filter"},
    {"ButterworthHP", 143, "Butterworth highpass resonant filter"},
    {"Butterworth2LP", 144, "Butterworth lowpass filter"},
    {"Butterworth2HP", 145, "Butterworth highpass filter"},
    {"Butterworth2BP", 146, "Butterworth bandpass filter"},
    {"Butterworth2BR", 147, "Butterworth band release filter"},
    {"3BandEQ", 150, "3 Band Equalizer"},
};
constexpr TCatalogueItem kDistortion[] = {{"Distortion1", 88, "Distort a signal"}};
// This table holds only submenus, so its modules sit two levels below the category: Effects,
// Delay, Comb. A single entry such as Distortion1 still gets a submenu of its own.
constexpr TCatalogueItem kEffects[] = {
    Sub("Delay", "Delay Effects", kDelay),
    Sub("Filter", "Filter Effects", kFilter),
    Sub("Distortion", "Distortion Effects", kDistortion),
};
constexpr TCatalogueItem kUtilities[] = {
    {"Diatonic Tuner", 87, "Tune a pitch or signal diatonically or normally"},
    {"Frequency Slider", 78,
     "Slide from a start frequency to an end frequency over time , nice for kick drums and tom-toms"},
    {"One Sample Delay", 170, "Make one sample at a time style feedback"},
    {"Relay", 90, "Relay with multiple sections and controllable threshhold"},
    {"Smoother", 77, "Smooth a signal over time"},
    {"Undenormalize", 139, "Detect and zap denormal numbers"},
};
constexpr TCatalogueItem kVoices[] = {
    {"Voice Combiner", 61,
     "Combine a multi voice process into a single voice signal , you have to use this for synths "
     "with more than one voice"},
    {"Voice Reduction", 105, "Reduce CPU overload by using voice reduction ."},
};
// The IO category picks this table or kInnerIO and passes a literal count of 2 for either. Both
// must keep exactly two rows unless that count is changed with them.
constexpr TCatalogueItem kCardIO[] = {
    {"Card Input", 2,
     "Processor for Tonecell input , creates a new channel for the tonecell input channels"},
    {"Card Output", 1,
     "Processor for Tonecell output , creates a new channel for the tonecell output channels"},
};
constexpr TCatalogueItem kInnerIO[] = {
    {"Processor Input", 4, "Processor for Processor input , creates a new input"},
    {"Processor Output", 3, "Processor for Processor output , creates a new output"},
};
constexpr TCatalogueItem kCustom[] = {
    {"Custom Processor", 25, "Design Custom Signal Processors that can be re-used in multiple designs"},
};

// Component names from the caption: letters and digits only.
QString ItemName(const char* Prefix, const QString& Caption) {
  // Spaces and punctuation drop out: "24 DB Lowpass" with prefix "mi" becomes "mi24DBLowpass". The
  // prefix keeps the Delay submenu (mnDelay) apart from the Delay module inside it (miDelay).
  QString N = QString::fromLatin1(Prefix);
  for (QChar C : Caption)
    if (C.isLetterOrNumber()) N += C;
  return N;
}

QMenu* AddSubmenu(QMenu* Into, const QString& Caption, const QString& Hint) {
  QMenu* M = Into->addMenu(Caption);
  M->setObjectName(ItemName("mn", Caption));
  // A submenu's own action carries -1, the same mark as in the tables, so it cannot be taken for a
  // module id. Qt menus hide tool tips by default, so they are switched on here for the entries of
  // this submenu.
  M->menuAction()->setData(-1);
  M->menuAction()->setToolTip(Hint);
  M->setToolTipsVisible(true);
  return M;
}

void FillItems(QMenu* Into, const TCatalogueItem* Items, size_t N,
               const std::function<void(QAction*)>& OnClick) {
  // Entries appear in table order, and a submenu is filled completely, by recursion, before the
  // next row is added. Into is not cleared first, so the caller decides whether the items join
  // existing ones.
  for (size_t i = 0; i < N; ++i) {
    const TCatalogueItem& I = Items[i];
    if (I.TypeId < 0) {
      FillItems(AddSubmenu(Into, I.Caption, I.Hint), I.Children, I.ChildCount, OnClick);
      continue;
    }
    // The caption goes to the factory as the catalogue name: no accelerators.
    QAction* A = Into->addAction(QString::fromLatin1(I.Caption).replace('&', "&&"));
    A->setObjectName(ItemName("mi", I.Caption));
    A->setData(I.TypeId);
    // The data number alone does not identify a module, because other entries carry numbers too:
    // "Default Colors 1" holds 1, which is also the type id of Card Output, and the wire's delete
    // item holds 70, the id of Tempo. This property marks the entries whose data is a type id.
    A->setProperty("catalogue", true);
    A->setToolTip(I.Hint);
    A->setStatusTip(I.Hint);
    // The handler is copied into each connection, since the menu is clicked long after this call
    // has returned. Whatever OnClick captured must therefore live as long as the menu's actions.
    QObject::connect(A, &QAction::triggered, [OnClick, A] { OnClick(A); });
  }
}

}  // namespace

void BuildPanelControlMenu(QMenu* Menu, const std::function<void(QAction*)>& OnClick) {
  FillItems(Menu, kPanelControls, std::size(kPanelControls), OnClick);
}

QMenu* BuildAutoCaptionMenu(QMenu* Owner, const std::function<void(const QString&)>& OnPick) {
  QMenu* Auto = Owner->addMenu(QStringLiteral("Auto-caption"));
  Auto->setObjectName("miautocaption");
  Auto->menuAction()->setObjectName("miautocaption");
  Auto->menuAction()->setData(-1);
  Auto->menuAction()->setToolTip(QStringLiteral("Select a caption from a list of captions"));
  // The running number gives the entries distinct names, miautocaptionsub0 and up, whatever their
  // captions contain.
  int Index = 0;
  for (const std::string& C : AutoCaptions()) {
    QAction* A = Auto->addAction(QString::fromStdString(C));
    A->setObjectName(QStringLiteral("miautocaptionsub%1").arg(Index++));
    // All entries hold the same number, so a pick is told by its caption, which each connection
    // keeps as its own copy.
    A->setData(20);
    QObject::connect(A, &QAction::triggered, [OnPick, Caption = A->text()] { OnPick(Caption); });
  }
  return Auto;
}

bool AddLibraryFolder(const std::string& Folder, QMenu* Menu, Integer& Count,
                      const std::function<void(const std::string&)>& OnClick) {
  // With an error code, a missing or unreadable folder makes the test false instead of throwing,
  // and the menu simply gets no entries.
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec)) return false;
  bool Any = false;
  std::vector<fs::path> Files;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    if (E.is_directory(Ec)) {
      // The submenu is a child of Menu from the start but is not shown until addMenu. If the call
      // below returns false, no module was found or counted, so deleting it leaves Count correct.
      auto* Sub = new QMenu(AnsiToQString(E.path().filename().string()), Menu);
      Sub->setObjectName(ItemName("mnLib", Sub->title()));
      // Kept only when the folder holds a module somewhere below.
      if (AddLibraryFolder(E.path().string(), Sub, Count, OnClick)) {
        Menu->addMenu(Sub);
        Any = true;
      } else {
        delete Sub;
      }
    } else if (E.path().extension() == ".tci" && !E.path().stem().empty()) {
      // Files are only collected here and added after the loop, so they come below all the
      // subfolders. The extension must match exactly, in lower case.
      Files.push_back(E.path());
    }
  }
  // A directory is listed in no guaranteed order, so the files are sorted by path. Subfolders stay
  // in the order in which they were met.
  std::sort(Files.begin(), Files.end());
  for (const fs::path& F : Files) {
    QAction* A = Menu->addAction(AnsiToQString(F.stem().string()));
    A->setObjectName(ItemName("miLib", A->text()));
    A->setData(1);
    A->setToolTip(AnsiToQString(F.string()));
    // Files is gone once the function returns, so each connection keeps its own copy of the path.
    // The menu shows the bare name, "Bass" for Bass.tci, while the click passes on the full path.
    const std::string Path = F.string();
    QObject::connect(A, &QAction::triggered, [OnClick, Path] { OnClick(Path); });
    ++Count;
    Any = true;
  }
  return Any;
}

// The menu is emptied and built anew at each call. With WireHit set, SelectedWire must have both
// its ends, as their captions are read without a test. The search for old submenus takes direct
// children only: nested ones are deleted with their parents, and a list that included them would
// lead to a second delete.
void TKQStructureEditor::BuildContextMenu(bool WireHit) {
  // The submenus belong to the menu as children: clear() alone keeps them.
  for (QMenu* Sub : ContextMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete Sub;
  ContextMenu->clear();
  if (WireHit) {
    // A wire from Sine to Card Output reads "delete Sine:->>Card Output". The return below keeps
    // the catalogue and all other commands out of the wire's menu.
    const QString Caption = "delete " + AnsiToQString(SelectedWire.Source->Caption) + ":->>" +
                            AnsiToQString(SelectedWire.Target->Caption);
    QAction* A = ContextMenu->addAction(Caption);
    A->setObjectName("miDeleteWire");
    A->setData(70);
    A->setToolTip("Delete this wire");
    connect(A, &QAction::triggered, this, [this] { DeleteWire(); });
    return;
  }
  // FillItems copies this handler into every catalogue entry. It holds a bare pointer to the
  // editor, so the menu must not be used after the editor is gone.
  const auto Add = [this](QAction* A) { AddModuleFromMenu(A); };
  // The root level offers card inputs and outputs, an inner level those of its processor. An
  // editor without a list counts as an inner level.
  const bool Root = List && List->IsRoot;
  struct TCategory {
    const char* Caption;
    const char* Hint;
    const TCatalogueItem* Items;
    size_t N;
  };
  // The array lives only for this call, which is enough: it points to static tables, and the
  // finished actions keep nothing of it. Its order is the order of the categories in the menu.
  const TCategory Categories[] = {
      {"Math", "Math functions which can be applied to signals", kMath, std::size(kMath)},
      {"Panel Controls", "Panel Control Objects like faders and switches", kPanelControls,
       std::size(kPanelControls)},
      {"Midi", "Midi Signal Processors", kMidi, std::size(kMidi)},
      {"Oscillators", "Oscillator Processors", kOscillators, std::size(kOscillators)},
      {"Envelopes", "Envelope Processors", kEnvelopes, std::size(kEnvelopes)},
      {"Effects", "Effects for modifying signals", kEffects, std::size(kEffects)},
      {"Utilities", "Utility controls for conversions etc ...", kUtilities, std::size(kUtilities)},
      {"Voices", "Voice controllers", kVoices, std::size(kVoices)},
      {"IO", "Input/Output", Root ? kCardIO : kInnerIO, 2},
      {"Custom", "", kCustom, std::size(kCustom)},
  };
  for (const TCategory& C : Categories) FillItems(AddSubmenu(ContextMenu, C.Caption, C.Hint), C.Items, C.N, Add);

  // The folder is read again at each build, so a module saved there appears the next time the menu
  // is built. The result is not tested: without any modules the Library submenu stays, but empty.
  QMenu* Library = AddSubmenu(ContextMenu, "Library", "");
  Integer Count = 0;
  AddLibraryFolder((fs::path(AppDir) / "Media" / "Synth" / "Designs").string(), Library, Count,
                   [this](const std::string& F) { AddLibraryModule(F); });

  QAction* Open = ContextMenu->addAction("Open...");
  Open->setObjectName("miOpenModule");
  Open->setData(-1);
  Open->setToolTip("Open a custom tonecell design module and use it like a normal signal processor");
  connect(Open, &QAction::triggered, this, [this] { OpenDesignModule(); });

  QMenu* Options = AddSubmenu(ContextMenu, "Options", "");
  QAction* Colors = Options->addAction("Colors");
  Colors->setObjectName("miColors");
  connect(Colors, &QAction::triggered, this, [this] { ShowStructureColors(); });
  // The loop counter is captured by value, so each entry applies its own preset, 1 to 4; a
  // reference would refer to a variable that no longer exists at the click.
  for (int i = 1; i <= 4; ++i) {
    QAction* A = Options->addAction(QStringLiteral("Default Colors %1").arg(i));
    A->setObjectName(QStringLiteral("miDefaultColors%1").arg(i));
    A->setData(i);
    connect(A, &QAction::triggered, this, [this, i] { ApplyStructureColorPreset(i); });
  }
  QMenu* Edit = AddSubmenu(ContextMenu, "Edit", "");
  QAction* Clear = Edit->addAction("Clear Descriptions");
  Clear->setObjectName("miClearDescriptions");
  Clear->setToolTip("Clear unwanted description text from all processors");
  connect(Clear, &QAction::triggered, this, [this] { ClearDescriptions(); });
}
