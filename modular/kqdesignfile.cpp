/*
 * Converts a modular design between its live form, a TKQList of modules, and a versioned byte
 * stream, and loads or saves that stream as a file. A design body is written as header, modules,
 * connections and presets, and is read back in that order, because the header sets the version by
 * which later fields are decoded and connections need the modules to exist. A custom processor
 * holds a design of its own, so writing or reading a module can recurse into a whole design body.
 * TKQDesignReader carries the version, nesting depth and first error through a read. Saving builds
 * the bytes in memory before opening the file, and loading parses them into a scratch list before
 * touching the real design.
 */
#include "modular/kqdesignfile.h"

#include <algorithm>
#include <cstring>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "modular/kqfactory.h"
#include "modular/kqhost.h"
#include "modular/kqkeptmodule.h"
#include "modular/kqmaster.h"
#include "modular/kqportio.h"
#include "modular/panel/kqguicontrol.h"

namespace {

// Module records of this type carry a picture between their ports and their extra data, so
// WriteProcessor and ReadProcessor both branch on it.
constexpr Integer kTypePicture = 141;
// Both tags are exactly seven characters, the length that ReadTag reads and WriteDesignHeader
// writes, with no terminator stored.
constexpr const char* kInfoTag = "TCDINFO";
constexpr const char* kAppearanceTag = "KQLISTX";

// Strips spaces and control characters from both ends, so a tab after "Gain" goes too. The
// unsigned cast keeps bytes of 128 and above from comparing as negative and being cut off as
// blanks. A blank string gives an empty one, as B then meets E.
std::string Trimmed(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

// Accepts exactly four characters made of digits, '-' and '.', so "1.48" passes while "1.4" and
// "v1.4" do not. Callers replace a refused text with "1.04", which sends the read down the
// branches for old files.
bool ValidVersionText(const std::string& V) {
  return V.size() == 4 && std::all_of(V.begin(), V.end(), [](char C) {
           return (C >= '0' && C <= '9') || C == '-' || C == '.';
         });
}

// True for files older than Threshold. The answer depends on when it is asked: ReadDesignHeader
// replaces R.Version partway through, so tests before and after that point can differ.
bool Before(const TKQDesignReader& R, std::string_view Threshold) {
  return !VersionAtLeast(R.Version, Threshold);
}

// Long selects the stored form of the text. Callers derive it from the version, since these texts
// are long strings from version 1.48 on and short strings before it; the wrong form would misalign
// everything after it.
bool ReadTextField(TStream& S, std::string& Out, bool Long) {
  if (Long) return StreamReadLongString(S, Out);
  ShortString T;
  if (!StreamReadShortString(S, T)) return false;
  Out = T;
  return true;
}

// An extension is a byte count followed by that many bytes. Zero skips nothing, and a negative
// count or one beyond the end of the stream fails before the cast to size_t could turn it into a
// huge skip.
bool SkipExtension(TStream& S) {
  Integer N = 0;
  return StreamReadInteger(S, N) && N >= 0 && N <= S.Remaining() &&
         StreamSkip(S, static_cast<size_t>(N));
}

bool ReadTag(TStream& S, std::string& Tag) {
  // The buffer has no terminating zero, so the length must be passed when it is assigned to the
  // string.
  char B[7];
  if (!StreamReadBytes(S, B, 7)) return false;
  Tag.assign(B, 7);
  return true;
}

// A count that the remaining bytes can hold, each item at least MinBytes.
bool CountFits(TStream& S, Integer N, Integer Limit, Integer MinBytes) {
  // The product is taken in 64 bits so a large claimed count cannot overflow. With 16 bytes per
  // item, a claim of 1000 needs 16000 bytes left; callers test this before sizing a vector from
  // the count.
  return N >= 0 && N <= Limit && static_cast<Int64>(N) * MinBytes <= S.Remaining();
}

// Takes over the stored description and range of a port but not its running state: the value
// starts at zero and the link count is reset, ready for ReadConnections.
void CopyStoredPort(TKQIOPort& To, const TKQIOPort& From) {
  To.Name = From.Name;
  To.ShortName = From.ShortName;
  To.Description = From.Description;
  To.Disabled = From.Disabled;
  To.IsInput = From.IsInput;
  To.Active = From.Active;
  To.Minimum = From.Minimum;
  To.Maximum = From.Maximum;
  To.Default = From.Default;
  To.Step = From.Step;
  To.DisplayType = From.DisplayType;
  std::memcpy(To.Extra, From.Extra, sizeof To.Extra);
  // Links come from the connection list only.
  To.LinkCount = 0;
  To.Value = 0;
  To.Reserved1 = To.Reserved2 = 0;
}

// Smallest stored sizes, for checking counts against the bytes left.
constexpr Integer kMinPortBytes = 3 + 3 + 4 + 3 + 40 + 2 + 12 + 4;
// The sum is 24, so with 240 bytes left a claim of 11 properties needs 264 and is refused, while
// 10 still fits.
constexpr Integer kMinPropertyBytes = 3 + 3 + 2 + 12 + 4;
// The sum is 69 and covers a module without properties or ports. It must not exceed what a real
// record can take, or valid files would be refused; a new fixed field may raise it only if older
// files have that field too.
constexpr Integer kMinModuleBytes = 20 + 4 + 3 + 4 + 16 + 4 + 2 + 12 + 4;

}  // namespace

// Keeps the first message, which lies closest to the cause, and ignores later ones raised while
// the failure travels outward. The constant false lets callers report and leave in one return
// statement.
bool TKQDesignReader::Fail(const std::string& What) {
  if (Error.empty()) Error = What;
  return false;
}

// ---- File headers ---------------------------------------------------------------

namespace {

// Signature, version and a run of reserved zero bytes, in the order ReadFileHeader expects. Design
// and module files differ here just in the signature.
bool WriteFileHeader(TStream& S, const char* Signature) {
  return StreamWriteSignature(S, Signature) && StreamWriteVersion(S) &&
         StreamWriteZeros(S, kDesignFileReserved);
}

// The signature is checked first, so a file of the other kind is refused before its version is
// looked at. The reserved bytes are skipped without testing their content.
bool ReadFileHeader(TStream& S, const char* Signature, std::string& Version) {
  return StreamCheckSignature(S, Signature) && StreamReadVersion(S, Version) &&
         S.Remaining() >= static_cast<Int64>(kDesignFileReserved) &&
         StreamSkip(S, kDesignFileReserved);
}

}  // namespace

bool WriteDesignFileHeader(TStream& S) { return WriteFileHeader(S, kDesignFileSignature); }
bool WriteModuleFileHeader(TStream& S) { return WriteFileHeader(S, kModuleFileSignature); }
bool ReadDesignFileHeader(TStream& S, std::string& V) {
  return ReadFileHeader(S, kDesignFileSignature, V);
}
bool ReadModuleFileHeader(TStream& S, std::string& V) {
  return ReadFileHeader(S, kModuleFileSignature, V);
}

// ---- Design header -------------------------------------------------------------------

bool WriteDesignHeader(TStream& S, TKQList& L) {
  const TKQDesignHeader& H = L.Header;
  const TKQPanelAppearance& A = H.Appearance;
  // A list without a parent is the root design, and its appearance is stored in full whatever its
  // parent flags say.
  const bool Root = L.Parent == nullptr;
  bool Ok = StreamWriteInteger(S, L.PanelTop) && StreamWriteInteger(S, L.PanelLeft) &&
            StreamWriteInteger(S, L.PanelHeight) && StreamWriteInteger(S, L.PanelWidth) &&
            StreamWriteInteger(S, L.GetVoiceCount()) && StreamWriteByte(S, L.UseParentVoices) &&
            StreamWriteShortString(S, H.PresetsFileName) && StreamWriteVersion(S) &&
            StreamWriteInteger(S, H.PanelWindowTop) && StreamWriteInteger(S, H.PanelWindowHeight) &&
            StreamWriteInteger(S, H.PanelWindowLeft) && StreamWriteInteger(S, H.PanelWindowWidth) &&
            StreamWriteInteger(S, H.StructureWindowTop) &&
            StreamWriteInteger(S, H.StructureWindowHeight) &&
            StreamWriteInteger(S, H.StructureWindowLeft) &&
            StreamWriteInteger(S, H.StructureWindowWidth) &&
            StreamWriteByte(S, H.StructureWindowState) && StreamWriteByte(S, H.PanelLocked) &&
            StreamWriteBytes(S, H.Stored26, sizeof H.Stored26);
  if (!Ok) return false;
  // The length of the block is not known yet, so its place is remembered, a zero is written, and
  // the real value is filled in at the end.
  const Int64 LengthAt = S.Position();
  Ok = StreamWriteInteger(S, 0) && StreamWriteBytes(S, kInfoTag, 7) &&
       StreamWriteShortString(S, H.Author) && StreamWriteShortString(S, H.EMail) &&
       StreamWriteShortString(S, H.Website) && StreamWriteShortString(S, H.Caption) &&
       StreamWriteLongString(S, H.Info) && StreamWriteShortString(S, H.Info6) &&
       StreamWriteBytes(S, kAppearanceTag, 7);
  // The root has no parent to take its looks from.
  const Byte Transparent = Root ? 0 : A.Transparent;
  const Byte PBorder = Root ? 0 : A.ParentBorder, PBevel = Root ? 0 : A.ParentBevel;
  const Byte PText = Root ? 0 : A.ParentText, PSurface = Root ? 0 : A.ParentSurface;
  Ok = Ok && StreamWriteByte(S, Transparent) && StreamWriteByte(S, PBorder);
  // A set parent flag means the fields it governs are left out of the stream. ReadAppearance makes
  // the same test on the flag it has just read, so flag and fields must be changed together on
  // both sides.
  if (Ok && !PBorder) Ok = StreamWriteByte(S, A.BorderStyle) && StreamWriteByte(S, A.BorderWidth);
  Ok = Ok && StreamWriteByte(S, PBevel);
  if (Ok && !PBevel)
    Ok = StreamWriteByte(S, A.BevelOuter) && StreamWriteByte(S, A.BevelInner) &&
         StreamWriteByte(S, A.BevelWidth);
  Ok = Ok && StreamWriteByte(S, PText);
  if (Ok && !PText)
    Ok = StreamWriteFont(S, A.Font) && StreamWriteByte(S, A.TextAlign) &&
         StreamWriteByte(S, A.LabelStyle) && StreamWriteByte(S, A.TextStyle) &&
         StreamWriteSmallInt(S, A.Escapement) && StreamWriteSmallInt(S, A.TextShift) &&
         StreamWriteInteger(S, A.TextColorRaised) && StreamWriteInteger(S, A.TextColorRecessed);
  // A nested design without a web address of its own is stored with its parent's, so after loading
  // it holds that address itself.
  std::string Web = A.WebAddress;
  if (Web.empty() && L.Parent) Web = L.Parent->Header.Appearance.WebAddress;
  Ok = Ok && StreamWriteShortString(S, Web) && StreamWriteByte(S, PSurface);
  if (Ok && !PSurface)
    Ok = StreamWriteInteger(S, A.SurfaceColor) && StreamWriteByte(S, A.BrushStyle) &&
         StreamWriteSmallInt(S, A.SurfaceShape) && StreamWriteSmallInt(S, A.GradientStyle) &&
         StreamWriteInteger(S, A.GradientColor) && StreamWriteByte(S, A.PictureStyle) &&
         StreamWriteByte(S, A.PictureTransparent) &&
         StreamWritePictureBytes(S, A.PictureFileName, A.Picture);
  if (!Ok) return false;
  const Int64 End = S.Position();
  // The length counts its own four bytes. If the field sits at 200 and the block ends at 500, 300
  // is stored. The position then returns to the end so that the module list follows the block.
  return S.SetPosition(LengthAt) &&
         StreamWriteInteger(S, static_cast<Integer>(End - LengthAt)) && S.SetPosition(End);
}

namespace {

bool ReadAppearance(TStream& S, TKQList& L, TKQDesignReader& R) {
  // Fields are gathered in a local copy and moved to the header at the end, so a damaged block
  // leaves the list's previous appearance in place. Fields that a parent flag leaves out keep the
  // defaults of this copy.
  TKQPanelAppearance A;
  const bool Root = L.Parent == nullptr;
  auto Damaged = [&] { return R.Fail("The panel appearance of the design is damaged"); };
  if (!StreamReadByte(S, A.Transparent) || !StreamReadByte(S, A.ParentBorder)) return Damaged();
  if (!A.ParentBorder && (!StreamReadByte(S, A.BorderStyle) || !StreamReadByte(S, A.BorderWidth)))
    return Damaged();
  if (!StreamReadByte(S, A.ParentBevel)) return Damaged();
  if (!A.ParentBevel && (!StreamReadByte(S, A.BevelOuter) || !StreamReadByte(S, A.BevelInner) ||
                         !StreamReadByte(S, A.BevelWidth)))
    return Damaged();
  if (!StreamReadByte(S, A.ParentText)) return Damaged();
  if (!A.ParentText &&
      (!StreamReadFont(S, A.Font) || !StreamReadByte(S, A.TextAlign) ||
       !StreamReadByte(S, A.LabelStyle) || !StreamReadByte(S, A.TextStyle) ||
       !StreamReadSmallInt(S, A.Escapement) || !StreamReadSmallInt(S, A.TextShift) ||
       !StreamReadInteger(S, A.TextColorRaised) || !StreamReadInteger(S, A.TextColorRecessed)))
    return Damaged();
  ShortString Web;
  if (!StreamReadShortString(S, Web) || !StreamReadByte(S, A.ParentSurface)) return Damaged();
  A.WebAddress = Web;
  if (!A.ParentSurface) {
    // These two take two bytes each in the stream but one byte in memory, so they are read into
    // wider variables and narrowed below.
    SmallInt Shape = 0, Gradient = 0;
    ShortString PicName;
    if (!StreamReadInteger(S, A.SurfaceColor) || !StreamReadByte(S, A.BrushStyle) ||
        !StreamReadSmallInt(S, Shape) || !StreamReadSmallInt(S, Gradient) ||
        !StreamReadInteger(S, A.GradientColor) || !StreamReadByte(S, A.PictureStyle) ||
        !StreamReadByte(S, A.PictureTransparent) || !StreamReadPictureBytes(S, PicName, A.Picture))
      return Damaged();
    A.SurfaceShape = static_cast<Byte>(Shape);
    A.GradientStyle = static_cast<Byte>(Gradient);
    A.PictureFileName = PicName;
  }
  // The root has nothing to inherit from, so the flags are cleared even if the file sets them.
  // This must wait until the fields are read, because the stored flags decide which fields are
  // present.
  if (Root) {
    A.Transparent = 0;
    A.ParentBorder = A.ParentBevel = A.ParentText = A.ParentSurface = 0;
  }
  L.Header.Appearance = std::move(A);
  return true;
}

}  // namespace

bool ReadDesignHeader(TStream& S, TKQList& L, TKQDesignReader& R) {
  TKQDesignHeader& H = L.Header;
  Integer Top = 0, Left = 0, Height = 0, Width = 0, Voices = 0;
  Byte UseParent = 0;
  ShortString Presets;
  std::string Version;
  if (!StreamReadInteger(S, Top) || !StreamReadInteger(S, Left) || !StreamReadInteger(S, Height) ||
      !StreamReadInteger(S, Width) || !StreamReadInteger(S, Voices) ||
      !StreamReadByte(S, UseParent) || !StreamReadShortString(S, Presets) ||
      !StreamReadVersion(S, Version))
    return R.Fail("The design header is truncated");
  // Tested before the panel values are put into L, so a refused voice count leaves them as they
  // were.
  if (Voices < 1 || Voices > kMaxModuleVoices)
    return R.Fail("The design asks for " + std::to_string(Voices) +
                  " voices; a design has 1 to 9");
  L.PanelTop = Top;
  L.PanelLeft = Left;
  L.PanelHeight = Height;
  L.PanelWidth = Width;
  L.SetVoices(Voices);
  L.UseParentVoices = UseParent;
  H.PresetsFileName = Presets;
  // From here on the version in the design header governs the read, in place of the one the caller
  // set from the file header. Each nested design therefore follows its own version.
  R.Version = ValidVersionText(Version) ? Version : "1.04";
  Integer W[8];
  Byte State = 0, Locked = 0;
  for (Integer& V : W)
    if (!StreamReadInteger(S, V)) return R.Fail("The design header is truncated");
  if (!StreamReadByte(S, State) || !StreamReadByte(S, Locked) ||
      !StreamReadBytes(S, H.Stored26, sizeof H.Stored26))
    return R.Fail("The design header is truncated");
  // The window values are present in the stream for older versions too, so they have been read to
  // stay aligned, but before 1.08 they are discarded and the header keeps what it had. The state
  // and lock bytes below are treated alike from 1.46 and 1.47.
  if (!Before(R, kVersion1_08)) {
    H.PanelWindowTop = W[0];
    H.PanelWindowHeight = W[1];
    H.PanelWindowLeft = W[2];
    H.PanelWindowWidth = W[3];
    H.StructureWindowTop = W[4];
    H.StructureWindowHeight = W[5];
    H.StructureWindowLeft = W[6];
    H.StructureWindowWidth = W[7];
  }
  if (!Before(R, kVersion1_46)) H.StructureWindowState = State;
  if (!Before(R, kVersion1_47)) H.PanelLocked = Locked;
  Integer Length = 0;
  if (!StreamReadInteger(S, Length)) return R.Fail("The design header is truncated");
  // A zero length means that no information block follows; the texts and appearance already in the
  // header stay.
  if (Length == 0) return true;
  // Length includes its own four bytes, which are already read, so Length - 4 must still be
  // available. Subtracting after the test for at least 4 keeps the figure from going negative.
  if (Length < 4 || Length - 4 > S.Remaining())
    return R.Fail("The design information block is longer than the file");
  // P lies just past the length field, so the block ends at P + Length - 4. With the field at 200
  // and a length of 300, P is 204 and the end is 500.
  const Int64 P = S.Position();
  std::string Tag;
  if (!ReadTag(S, Tag)) return R.Fail("The design information block is truncated");
  if (Tag != kInfoTag) {
    // An unknown block is skipped whole.
    return S.SetPosition(P + Length - 4) ? true : R.Fail("The design header is truncated");
  }
  ShortString Author, EMail, Web, Caption, Info6;
  std::string Info;
  // For a known tag, the end of the block is reached by reading its fields and not by jumping with
  // Length, so this sequence must match what WriteDesignHeader puts out.
  if (!StreamReadShortString(S, Author) || !StreamReadShortString(S, EMail) ||
      !StreamReadShortString(S, Web) || !StreamReadShortString(S, Caption) ||
      !ReadTextField(S, Info, !Before(R, kVersion1_48)) || !StreamReadShortString(S, Info6))
    return R.Fail("The design information texts are damaged");
  H.Author = Author;
  H.EMail = EMail;
  H.Website = Web;
  H.Caption = Caption;
  H.Info = Info;
  H.Info6 = Info6;
  // The appearance part is optional. If its tag is not found, the stream goes back to this point,
  // since the bytes just read may belong to the module list, and the header counts as complete.
  const Int64 TagAt = S.Position();
  if (!ReadTag(S, Tag) || Tag != kAppearanceTag) return S.SetPosition(TagAt);
  return ReadAppearance(S, L, R);
}

// ---- Modules ---------------------------------------------------------------------------

bool WriteProcessor(TStream& S, TKQBAse& M) {
  // The 16 zeros and the empty extension after the module id hold the places that ReadProcessor
  // reads as reserved bytes and skips by count.
  bool Ok = StreamWriteInteger(S, M.NodeX) && StreamWriteInteger(S, M.NodeY) &&
            StreamWriteInteger(S, M.PanelX) && StreamWriteInteger(S, M.PanelY) &&
            StreamWriteInteger(S, M.TypeId) && StreamWriteLongString(S, Trimmed(M.Description)) &&
            StreamWriteShortString(S, M.Caption) && StreamWriteInteger(S, M.ModuleId) &&
            StreamWriteZeros(S, 16) && StreamWriteInteger(S, 0) &&
            StreamWriteByte(S, M.MultiVoice) && StreamWriteByte(S, M.Muted) &&
            StreamWriteInteger(S, static_cast<Integer>(M.Properties.size()));
  for (const auto& P : M.Properties) Ok = Ok && WriteProperty(S, P);
  // The count comes from InputCount while the records come from the Inputs list, so the two must
  // agree or the reader would lose its place. The same holds for outputs.
  Ok = Ok && StreamWriteInteger(S, M.InputCount);
  for (TKQIOPort* P : M.Inputs) Ok = Ok && WritePort(S, *P);
  Ok = Ok && StreamWriteInteger(S, M.OutputCount);
  for (TKQIOPort* P : M.Outputs) Ok = Ok && WritePort(S, *P);
  if (!Ok) return false;
  // The tail of a kept module is the raw end of its record, including the closing extension, so it
  // is written unchanged and nothing may follow it.
  if (const auto* K = dynamic_cast<const TKQKeptModule*>(&M))
    return K->Tail.empty() || StreamWriteBytes(S, K->Tail.data(), K->Tail.size());
  if (M.TypeId == kTypeCustomProcessor) {
    auto* H = dynamic_cast<TKQInnerDesignHolder*>(&M);
    if (!H || !H->InnerDesign()) return false;
    // The inner design is written as a complete body with its own header, connections and presets,
    // which makes this call recursive through WriteProcessors.
    Ok = StreamWritePictureBytes(S, H->PictureFileName, H->Picture) &&
         WriteDesign(S, *H->InnerDesign());
  } else if (M.TypeId == kTypePicture) {
    // Without a picture holder, an empty name and picture are still written, because the reader
    // expects them for every module of this type.
    const auto* P = dynamic_cast<const TKQPictureHolder*>(&M);
    Ok = P ? StreamWritePictureBytes(S, P->PictureFileName, P->Picture)
           : StreamWritePictureBytes(S, ShortString(), {});
  }
  // The closing zero is an empty extension, which ReadProcessor skips as the last step of the
  // record.
  return Ok && M.WriteExtraData(S) && StreamWriteInteger(S, 0);
}

namespace {

bool ReadPorts(TStream& S, std::vector<TKQIOPort>& Ports, TKQDesignReader& R, const char* What) {
  Integer N = 0;
  if (!StreamReadInteger(S, N)) return R.Fail("A module record is truncated");
  // A stored port takes at least 71 bytes, so with 700 bytes left at most 9 can be claimed. The
  // test precedes the resize, so a damaged count cannot cause a huge allocation.
  if (!CountFits(S, N, kMaxStoredPorts, kMinPortBytes))
    return R.Fail("A module stores " + std::to_string(N) + " " + What +
                  ", more than the limit of " + std::to_string(kMaxStoredPorts) +
                  " or the file holds");
  Ports.resize(static_cast<size_t>(N));
  for (TKQIOPort& P : Ports)
    if (!ReadPort(S, P, R.Version)) return R.Fail(std::string("A module's ") + What + " are damaged");
  return true;
}

}  // namespace

namespace {

// Where the record of a module of unknown type ends, from just after its
// ports: the closing extension of a plain module, or a panel control's
// appearance block and then the extension. A plain module's extension is
// empty as this program writes it, which an appearance block (its first
// field a height) is not; failing that, whichever of the two reads.
bool FindKeptTail(TStream& S, const TKQDesignReader& R, Int64& End) {
  // On success the stream is put back here, so the caller gets the tail length as End minus the
  // current position. For an empty extension that is 4 bytes, the count alone. On failure the
  // position is left wherever the attempt stopped.
  const Int64 Start = S.Position();
  Integer N = -1;
  if (StreamReadInteger(S, N) && N == 0) {
    End = S.Position();
    return S.SetPosition(Start);
  }
  if (!Before(R, "1.45")) {
    TKQControlAppearance A;
    if (S.SetPosition(Start) && ReadAppearanceBlock(S, A) && SkipExtension(S)) {
      End = S.Position();
      return S.SetPosition(Start);
    }
  }
  if (!S.SetPosition(Start) || !SkipExtension(S)) return false;
  End = S.Position();
  return S.SetPosition(Start);
}

}  // namespace

bool ReadProcessor(TStream& S, TKQBAse*& Module, TKQList& L, TKQDesignReader& R) {
  // Stays null unless the whole record is read; a module created on the way is removed again by
  // Drop.
  Module = nullptr;
  TProcessorInfo Info;
  if (!StreamReadInteger(S, Info.NodeX) || !StreamReadInteger(S, Info.NodeY) ||
      !StreamReadInteger(S, Info.PanelX) || !StreamReadInteger(S, Info.PanelY) ||
      !StreamReadInteger(S, Info.TypeId) ||
      !ReadTextField(S, Info.Description, !Before(R, kVersion1_48)))
    return R.Fail("A module record is truncated");
  ShortString Caption;
  if (!StreamReadShortString(S, Caption) || !StreamReadInteger(S, Info.ModuleId) ||
      !StreamReadBytes(S, Info.Reserved, 16) || !SkipExtension(S))
    return R.Fail("A module record is truncated");
  Info.Caption = Caption;
  Info.IsNew = 0;
  Byte MultiVoice = 0, Muted = 0;
  Integer PropCount = 0;
  if (!StreamReadByte(S, MultiVoice) || !StreamReadByte(S, Muted) ||
      !StreamReadInteger(S, PropCount))
    return R.Fail("A module record is truncated");
  if (!CountFits(S, PropCount, kMaxStoredProperties, kMinPropertyBytes))
    return R.Fail("A module stores " + std::to_string(PropCount) +
                  " properties, more than the limit of " + std::to_string(kMaxStoredProperties) +
                  " or the file holds");
  // Checked before the module is created. The inner reader gets a depth one higher, so a custom
  // processor at the limit itself is refused, while a plain module there still loads.
  if (Info.TypeId == kTypeCustomProcessor && R.Depth >= kMaxDesignDepth)
    return R.Fail("Custom processors are nested more than " + std::to_string(kMaxDesignDepth) +
                  " levels deep");
  std::string Why;
  // A type this build cannot make is kept as stored, to be written back.
  TKQKeptModule* Kept = nullptr;
  // Custom processors and pictures are left out because their records hold a design or a picture
  // after the ports, which FindKeptTail has no way to measure.
  if (ModuleTypeStatus(Info.TypeId) != TKQTypeStatus::Available && Info.TypeId != kTypeCustomProcessor &&
      Info.TypeId != kTypePicture)
    Kept = new TKQKeptModule(Info.TypeId);
  if (!L.CreateProcessor(Info, &Why, Kept)) {
    // On failure the kept module still belongs to this function. After success it belongs to the
    // list and is removed through Drop.
    delete Kept;
    return R.Fail(Why.empty() ? "A module cannot be created" : Why);
  }
  TKQBAse* M = Info.Module;
  // Undoes the creation: the module leaves the list and the host card, gives up its connections
  // while it still exists, and is then deleted. The parameter is unused; it lets R.Fail run inside
  // the call so the message is recorded first.
  auto Drop = [&](bool) {
    std::erase(L.Modules, M);
    if (L.Master && L.Master->HostCard) L.Master->HostCard->RemoveChannel(M);
    M->DisconnectAll();
    delete M;
    return false;
  };
  M->MultiVoice = MultiVoice;
  M->Muted = Muted;
  for (Integer p = 0; p < PropCount; ++p) {
    // Reading starts from the module's own property, so a part that ReadProperty does not set
    // keeps that value. If the module has 3 properties and the file 2, the third is untouched; if
    // the file has 5, the last two are consumed just to stay aligned.
    TSignalProcessorProperty P = p < static_cast<Integer>(M->Properties.size())
                                     ? M->Properties[static_cast<size_t>(p)]
                                     : EmptyProperty();
    if (!ReadProperty(S, P)) return Drop(R.Fail("A module's properties are damaged"));
    // Records beyond the module's own are read and dropped (a kept module
    // keeps them all).
    if (p < static_cast<Integer>(M->Properties.size())) M->Properties[static_cast<size_t>(p)] = P;
    else if (Kept) M->Properties.push_back(P);
  }
  // Both sides are read into temporary lists before the module's ports change, because the final
  // counts are needed at once below. Properties are in place by now, which PortsFromProperties
  // relies on.
  std::vector<TKQIOPort> In, Out;
  if (!ReadPorts(S, In, R, "inputs") || !ReadPorts(S, Out, R, "outputs")) return Drop(false);
  if (M->TypeId == kTypeCustomProcessor &&
      (In.size() > size_t(kMaxCustomPorts) || Out.size() > size_t(kMaxCustomPorts)))
    return Drop(R.Fail("A custom processor stores more than " + std::to_string(kMaxCustomPorts) +
                       " ports of a side"));
  // The counts are set first so that the module has a port for each index copied afterwards.
  if (M->TakesStoredPortCounts()) {
    M->SetPortCounts(static_cast<Integer>(In.size()), static_cast<Integer>(Out.size()));
    for (size_t i = 0; i < In.size(); ++i) CopyStoredPort(*M->Inputs[i], In[i]);
    for (size_t i = 0; i < Out.size(); ++i) CopyStoredPort(*M->Outputs[i], Out[i]);
  } else {
    // A module of fixed ports (older white noise stored other inputs, a
    // damaged file any number) keeps its own and takes the stored texts of
    // those it has.
    M->PortsFromProperties();
    // Stops at the shorter list: with 4 stored inputs and 2 in the module, the first two are taken
    // and the rest ignored.
    for (size_t i = 0; i < In.size() && i < M->Inputs.size(); ++i) CopyStoredPort(*M->Inputs[i], In[i]);
    for (size_t i = 0; i < Out.size() && i < M->Outputs.size(); ++i) CopyStoredPort(*M->Outputs[i], Out[i]);
  }
  if (Kept) {
    Int64 End = 0;
    if (!FindKeptTail(S, R, End)) return Drop(R.Fail("A module record is truncated"));
    // FindKeptTail has rewound the stream to the end of the ports, so this difference is the exact
    // tail size.
    Kept->Tail.resize(static_cast<size_t>(End - S.Position()));
    if (!StreamReadBytes(S, Kept->Tail.data(), Kept->Tail.size()))
      return Drop(R.Fail("A module record is truncated"));
    // Leaves early because the tail already contains the extra data and the closing extension that
    // the steps below would read.
    Module = M;
    return true;
  }
  if (M->TypeId == kTypeCustomProcessor) {
    auto* H = dynamic_cast<TKQInnerDesignHolder*>(M);
    if (!H || !H->InnerDesign()) return Drop(R.Fail("A custom processor cannot hold its design"));
    // A separate reader is needed because reading the inner header overwrites the version. Sharing
    // R would make the outer module's extra data, which follows the inner design, be decoded by
    // the inner version.
    TKQDesignReader Inner;
    Inner.Version = R.Version;
    Inner.Depth = R.Depth + 1;
    if (!StreamReadPictureBytes(S, H->PictureFileName, H->Picture))
      return Drop(R.Fail("A custom processor's picture is damaged"));
    const bool Ok = ReadDesign(S, *H->InnerDesign(), Inner);
    // Hands the inner message to the outer reader, so the text that reaches the user names the
    // problem at the depth where it arose.
    if (!Ok) return Drop(R.Fail(Inner.Error));
    // The stored outer ports hold the port modules' texts (a module's name
    // is not stored): the modules take them back.
    for (Integer i = 0; i < M->InputCount; ++i) M->Notify(nullptr, kqnInputToInner, 0, nullptr, 0, i);
    for (Integer o = 0; o < M->OutputCount; ++o) M->Notify(nullptr, kqnOutputToInner, 0, nullptr, 0, o);
  } else if (M->TypeId == kTypePicture) {
    ShortString Name;
    std::vector<Byte> Bytes;
    // The bytes are read whether or not the module can hold a picture, since the stream must move
    // past them.
    if (!StreamReadPictureBytes(S, Name, Bytes)) return Drop(R.Fail("A picture is damaged"));
    if (auto* P = dynamic_cast<TKQPictureHolder*>(M)) {
      P->PictureFileName = Name;
      P->Picture = std::move(Bytes);
    }
  }
  if (!M->ReadExtraData(S, R.Version))
    return Drop(R.Fail("The panel appearance of a module is damaged"));
  if (!SkipExtension(S)) return Drop(R.Fail("A module record is truncated"));
  Module = M;
  return true;
}

// The full count is written first and corrected afterwards if the selection was smaller: of 5
// modules with 2 selected, 5 is written, then overwritten with 2, and the position returns to the
// end.
bool WriteProcessors(TStream& S, TKQList& L, bool SelectedOnly) {
  const Int64 CountAt = S.Position();
  if (!StreamWriteInteger(S, L.Count())) return false;
  Integer Written = 0;
  for (TKQBAse* M : L.Modules) {
    if (SelectedOnly && !M->Selected) continue;
    if (!WriteProcessor(S, *M)) return false;
    ++Written;
  }
  if (Written == L.Count()) return true;
  const Int64 End = S.Position();
  return S.SetPosition(CountAt) && StreamWriteInteger(S, Written) && S.SetPosition(End);
}

// Stops at the first bad record but leaves the modules already read in L. Discarding them is up to
// the caller, as LoadDesignBytes does with its scratch list and with ClearDesign.
bool ReadProcessors(TStream& S, TKQList& L, TKQDesignReader& R) {
  Integer N = 0;
  if (!StreamReadInteger(S, N)) return R.Fail("The module list is truncated");
  if (!CountFits(S, N, kMaxStoredModules, kMinModuleBytes))
    return R.Fail("The design claims " + std::to_string(N) + " modules, more than the file holds");
  for (Integer k = 0; k < N; ++k) {
    TKQBAse* M = nullptr;
    if (!ReadProcessor(S, M, L, R)) return false;
  }
  return true;
}

// ---- Connections and presets ----------------------------------------------------------------

bool WriteConnections(TStream& S, TKQList& L) {
  // Gathered before writing because the count comes first in the stream. An entry is four
  // integers: target id, input index, source id, source port. So 7, 1, 3, 0 joins port 0 of module
  // 3 to input 1 of module 7.
  std::vector<Integer> Entries;
  for (TKQBAse* M : L.Modules) {
    if (M->TypeId == kTypeInputChannelSum) continue;
    for (Integer i = 0; i < M->InputCount; ++i) {
      const TKQIOPort& In = *M->Inputs[i];
      // One entry is stored per input, taken from its first link; an unconnected input adds
      // nothing.
      if (In.Links.empty() || !In.Links[0].Module) continue;
      Entries.insert(Entries.end(),
                     {M->ModuleId, i, In.Links[0].Module->ModuleId, In.Links[0].OtherPort});
    }
  }
  bool Ok = StreamWriteInteger(S, static_cast<Integer>(Entries.size() / 4));
  for (Integer V : Entries) Ok = Ok && StreamWriteInteger(S, V);
  return Ok;
}

bool ReadConnections(TStream& S, TKQList& L, TKQDesignReader& R) {
  Integer N = 0;
  if (!StreamReadInteger(S, N)) return R.Fail("The connection list is truncated");
  if (!CountFits(S, N, INT32_MAX / 16, 16))
    return R.Fail("The design claims " + std::to_string(N) + " connections, more than the file holds");
  // The whole list is read before any connection is made, so a truncated list leaves the modules
  // unconnected rather than partly wired.
  std::vector<Integer> E(static_cast<size_t>(N) * 4);
  for (Integer& V : E)
    if (!StreamReadInteger(S, V)) return R.Fail("The connection list is truncated");
  for (size_t k = 0; k < E.size(); k += 4) {
    TKQBAse* Source = L.FindProcessor(E[k + 2]);
    TKQBAse* Target = L.FindProcessor(E[k]);
    // Entries naming missing modules or ports are left out.
    if (Source && Target) Target->ConnectInput(E[k + 1], E[k + 3], Source);
  }
  return true;
}

// A preset is a name, a count of id and value pairs, the pairs, and an empty extension that
// ReadPresets skips by its count.
bool WritePresets(TStream& S, TKQList& L) {
  bool Ok = StreamWriteInteger(S, static_cast<Integer>(L.Header.Presets.size()));
  for (const TKQDesignPreset& P : L.Header.Presets) {
    Ok = Ok && StreamWriteShortString(S, P.Name) &&
         StreamWriteInteger(S, static_cast<Integer>(P.Entries.size()));
    for (const auto& [Id, Value] : P.Entries)
      Ok = Ok && StreamWriteInteger(S, Id) && StreamWriteDouble(S, Value);
    Ok = Ok && StreamWriteInteger(S, 0);
  }
  return Ok;
}

bool ReadPresets(TStream& S, TKQList& L, TKQDesignReader& R) {
  Integer N = 0;
  if (!StreamReadInteger(S, N)) return R.Fail("The preset list is truncated");
  // The 11 bytes are the least a preset can take: 3 for the name, 4 for the count and 4 for the
  // extension. Within a preset, 12 bytes are an integer id and a double.
  if (!CountFits(S, N, INT32_MAX / 11, 11))
    return R.Fail("The design claims " + std::to_string(N) + " presets, more than the file holds");
  std::vector<TKQDesignPreset> Presets(static_cast<size_t>(N));
  for (TKQDesignPreset& P : Presets) {
    ShortString Name;
    Integer Count = 0;
    if (!StreamReadShortString(S, Name) || !StreamReadInteger(S, Count))
      return R.Fail("A preset is truncated");
    if (!CountFits(S, Count, INT32_MAX / 12, 12))
      return R.Fail("A preset claims " + std::to_string(Count) + " values, more than the file holds");
    P.Name = Name;
    P.Entries.resize(static_cast<size_t>(Count));
    for (auto& [Id, Value] : P.Entries)
      if (!StreamReadInteger(S, Id) || !StreamReadDouble(S, Value))
        return R.Fail("A preset is truncated");
    if (!SkipExtension(S)) return R.Fail("A preset is truncated");
  }
  // The list replaces the header's presets once it has been read completely, so a failure leaves
  // the former ones in place.
  L.Header.Presets = std::move(Presets);
  return true;
}

// ---- Design body ----------------------------------------------------------------------------

bool WriteDesign(TStream& S, TKQList& L) {
  return WriteDesignHeader(S, L) && WriteProcessors(S, L, false) && WriteConnections(S, L) &&
         WritePresets(S, L);
}

bool ReadDesign(TStream& S, TKQList& L, TKQDesignReader& R) {
  // ReadProcessor refuses deeper nesting before it gets here; this repeats the limit for a reader
  // that arrives with a greater depth from elsewhere.
  if (R.Depth > kMaxDesignDepth)
    return R.Fail("Custom processors are nested more than " + std::to_string(kMaxDesignDepth) +
                  " levels deep");
  if (!ReadDesignHeader(S, L, R) || !ReadProcessors(S, L, R) || !ReadConnections(S, L, R) ||
      !ReadPresets(S, L, R))
    return false;
  // R.Version now comes from this design's header. Inside a nested design the trailer must be
  // consumed as well, or the outer module's remaining data would be read from the wrong place.
  if (Before(R, kVersion1_46)) {
    // The trailer of older files: 80 bytes and an extension.
    if (S.Remaining() < 80 || !StreamSkip(S, 80) || !SkipExtension(S))
      return R.Fail("The design's closing block is truncated");
    L.ApplyOldPanelDefaults();
  }
  return true;
}

// ---- Files -------------------------------------------------------------------------------------

Integer SaveDesignFile(TKQList& L, const std::string& FileName, TKQMaster* Master, Integer Kind,
                       std::string* Error) {
  // The design is serialised to memory first, so a failure while writing modules happens before
  // the target file is opened.
  TMemoryStream S;
  bool Ok = false;
  // Brackets just the serialising, and EndUpdate is reached whether or not it succeeded; no return
  // may be added between the two.
  if (Master) Master->BeginUpdate();
  if (Kind == kDesignFile) {
    Ok = WriteDesignFileHeader(S) && WriteDesign(S, L);
  } else if (!L.Modules.empty()) {
    // Kinds other than kDesignFile store the first module of the list alone. An empty list leaves
    // Ok false and is reported as a failed write.
    Ok = WriteModuleFileHeader(S) && WriteProcessor(S, *L.Modules.front());
  }
  if (Master) Master->EndUpdate();
  if (!Ok) {
    if (Error) *Error = "The design could not be written";
    return 0;
  }
  TSafeFileStream F(FileName);
  if (!F.IsOpen() || !F.WriteBuffer(S.Memory(), S.Size()) || !F.Commit()) {
    if (Error) *Error = "Cannot write \"" + FileName + "\"";
    return 0;
  }
  // Saving a single module leaves the open design's name and changed state alone, since the design
  // itself has not been saved.
  if (Master && Kind == kDesignFile) {
    Master->FileName = FileName;
    Master->Untitled = 0;
    Master->Changed = 0;
  }
  return 1;
}

namespace {

bool ParseDesignBytes(const std::vector<Byte>& Bytes, TKQList& Into, Integer Kind,
                      TKQBAse** Module, std::string& Error, std::string* BodyVersion = nullptr) {
  // Each call parses from the start of Bytes with a fresh stream, which lets LoadDesignBytes run
  // it twice over the same data.
  TMemoryStream S(Bytes);
  // A body (the design card's stored state) has no file header: the
  // version in its design header governs it.
  std::string Version(kCurrentVersion);
  const bool HeaderOk = Kind == kDesignBody   ? true
                        : Kind == kDesignFile ? ReadDesignFileHeader(S, Version)
                                              : ReadModuleFileHeader(S, Version);
  if (!HeaderOk) {
    Error = Kind == kDesignFile ? "The file is not a Tonecell design"
                                : "The file is not a Tonecell design module";
    return false;
  }
  TKQDesignReader R;
  R.Version = ValidVersionText(Version) ? Version : "1.04";
  bool Ok;
  if (Kind == kDesignFile || Kind == kDesignBody) {
    Ok = ReadDesign(S, Into, R);
  } else {
    TKQBAse* M = nullptr;
    // A module file has no design header of its own at this level, so the version from the file
    // header governs this record.
    Ok = ReadProcessor(S, M, Into, R);
    if (Ok && Module) *Module = M;
  }
  if (!Ok) Error = R.Error.empty() ? "The design is damaged" : R.Error;
  // After a design read this is the version from the design header, which may differ from the file
  // header's; UpgradeOldDesign is given this one. It is not set if the file header was refused.
  if (BodyVersion) *BodyVersion = R.Version;
  return Ok;
}

}  // namespace

Integer LoadDesignBytes(TKQMaster& Master, TKQList* List, const std::vector<Byte>& Bytes,
                        Integer Kind, TKQBAse** Module, std::string* Error) {
  std::string Why;
  {
    // A trial read into a level of its own: nothing of the design changes
    // unless the whole file reads.
    TKQList Trial(nullptr);
    Trial.SetIsRoot(1);
    if (!ParseDesignBytes(Bytes, Trial, Kind, nullptr, Why)) {
      if (Error) *Error = Why;
      return 0;
    }
    // Counts the top level alone; output modules inside custom processors do not matter here. A
    // design with none is accepted. The check runs on the trial list, so a refusal leaves the open
    // design as it was.
    if (Kind != kDesignModuleFile &&
        std::count_if(Trial.Modules.begin(), Trial.Modules.end(), [](TKQBAse* M) {
          return M->TypeId == kTypeOutputChannelSum;
        }) > 1) {
      if (Error) *Error = "The design has more than one output channel";
      return 0;
    }
  }
  if (Kind != kDesignModuleFile) {
    // No render reaches the design while it is replaced.
    Master.BeginUpdate();
    // The old design goes only after the trial has passed. Upgrading happens before EndLoad and
    // initialising after it, and EndUpdate comes last on both outcomes.
    Master.ClearDesign();
    Master.BeginLoad();
    std::string Version;
    const bool Ok = ParseDesignBytes(Bytes, *Master.Design, Kind, nullptr, Why, &Version);
    if (Ok) Master.UpgradeOldDesign(Version);
    Master.EndLoad();
    if (Ok) {
      Master.InitialiseDesign();
      Master.Untitled = 0;
    } else {
      // The second read may still fail although the trial passed. The partly filled design is then
      // cleared, so the result is an empty design and not the former one.
      Master.ClearDesign();
      if (Error) *Error = Why;
    }
    Master.EndUpdate();
    return Ok ? 1 : 0;
  }
  // Without a list the module goes into the top level of the open design.
  TKQList* Into = List ? List : Master.Design;
  TKQBAse* M = nullptr;
  Master.BeginEdit();
  const bool Ok = ParseDesignBytes(Bytes, *Into, Kind, &M, Why);
  if (Ok && M) {
    // The stored id may already be in use in the receiving list, and connections find modules by
    // id, so the new module gets a fresh one.
    M->SetModuleId(Into->NewModuleId());
    if (auto* H = dynamic_cast<TKQInnerDesignHolder*>(M))
      if (H->InnerDesign()) {
        H->InnerDesign()->RepairDuplicateIds();
        // Its controls follow those the design has already.
        H->InnerDesign()->RenumberControlOrders();
      }
  }
  Master.EndEdit();
  if (!Ok) {
    if (Error) *Error = Why;
    return 0;
  }
  // Set just for a module load that succeeded; for designs and failures the caller's pointer keeps
  // its value.
  if (Module) *Module = M;
  return 1;
}

Integer LoadDesignFile(TKQMaster& Master, TKQList* List, const std::string& FileName, Integer Kind,
                       TKQBAse** Module, std::string* Error) {
  TMemoryStream S;
  if (!S.LoadFromFile(FileName)) {
    if (Error) *Error = "Cannot read \"" + FileName + "\"";
    return 0;
  }
  const Integer R = LoadDesignBytes(Master, List, S.Data(), Kind, Module, Error);
  // The name is taken here because LoadDesignBytes sees bytes alone. Importing a module does not
  // rename the open design.
  if (R && Kind == kDesignFile) Master.FileName = FileName;
  return R;
}

// ---- Dialog folders -----------------------------------------------------------------------

namespace {

// Kinds other than kDesignFile share the second key, matching the choice of default folder below.
// Reading and remembering both go through this function, so they use the same entry.
const char* FolderKey(Integer Kind) { return Kind == kDesignFile ? "TCDFILES" : "TCIFILES"; }

}  // namespace

std::string DesignDialogFolder(Integer Kind) {
  const std::string Default = Kind == kDesignFile ? DesignsPath : DesignModulesPath;
  if (!VornaApp) return Default;
  ShortString Folder;
  VornaApp->ReadIniString("PATHS", FolderKey(Kind), Default, Folder);
  // An entry that is present but empty counts as not set and gives the default.
  return Folder.empty() ? Default : Folder;
}

// Stores the folder part of the name under the key for this kind, which DesignDialogFolder returns
// next time. Without an application object or a name, nothing is stored.
void RememberDesignDialogFolder(Integer Kind, const std::string& FileName) {
  if (VornaApp && !FileName.empty())
    VornaApp->WriteIniString("PATHS", FolderKey(Kind), ExtractFilePath(FileName));
}
