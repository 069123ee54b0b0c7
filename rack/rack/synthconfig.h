// A rack configuration: every card of a rack (which card, where its panel
// sits, its ID, label, parameter values, string parameters, properties and
// private state) and every link, so that the rack can be rebuilt. The same
// stream is stored in projects and, behind the signature "QVKQSYCF", in
// rack configuration files ".tcf".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"
#include "modular/kqproperties.h"

// One link, oriented from an output to an input; 10 bytes when stored.
struct TSynthConfigLink {
  SmallInt OutPort = 0;
  SmallInt OutCardID = 0;
  SmallInt InPort = 0;
  SmallInt InCardID = 0;
  SmallInt Gain = 0;  // Round(link gain x 127)
};

struct TSynthConfigParms {
  ShortString Label;
  Integer CardID = 0;
  Integer ConfigByte = 0;
  Integer Top = 0, Left = 0;
  ShortString LibraryName;
  std::vector<Integer> Values;
  std::vector<ShortString> StringParams;
  std::vector<TSynthConfigLink> InputLinks, OutputLinks;
  TSignalProcessorProperties Properties;
  std::shared_ptr<TMemoryStream> State;  // the card's private state
  // The card's extension block as read: written back as it came.
  std::vector<Byte> Extension;
  Byte Reserved[32] = {};
};

using TSynthConfig = std::vector<TSynthConfigParms>;

constexpr const char* kConfigFileExtension = ".tcf";
extern const char* const kConfigBadHeaderText;
extern const char* const kConfigDamagedText;
extern const char* const kConfigBadExtensionText;

// The stream form of a configuration (no signature). Writing answers false
// only when the stream refuses bytes.
bool WriteSynthConfig(TStream& Stream, const TSynthConfig& Config);
// Every count and length is checked against the bytes that remain and its
// field's limits; on a short or damaged stream the answer is false, Config
// is left empty and Error says what was wrong.
bool ReadSynthConfig(TStream& Stream, TSynthConfig& Config, std::string& Error);

// Links store card IDs as 16-bit numbers, so a card's ID (its port number)
// must lie in 1..32767 to survive a save.
constexpr Integer kMinCardID = 1;
constexpr Integer kMaxCardID = 32767;
extern const char* const kPortNumberRangeText;
inline bool CardIDStorable(Integer ID) { return ID >= kMinCardID && ID <= kMaxCardID; }

// The ID each record's card gets when the configuration is applied: its
// stored ID when storable and not taken by an earlier record, else the
// lowest storable ID no record keeps (older builds let a port number be
// any 32-bit value).
std::vector<Integer> StorableCardIDs(const TSynthConfig& Config);
// The record a link's 16-bit card ID stands for, or -1: a record storing
// exactly that ID, else one whose out-of-range ID was cut to it when the
// link was written.
Integer FindLinkedRecord(const TSynthConfig& Config, SmallInt LinkID);
// The ID the card a track names by its 16-bit port gets when the
// configuration is applied; the port itself when no record stands for it.
Integer AppliedCardID(const TSynthConfig& Config, SmallInt Port);

// The gain stored for a link gain, and back.
SmallInt LinkGainToStored(Single Gain);
inline Single StoredToLinkGain(SmallInt Stored) { return Stored / 127.0f; }

// The file dialogs of the ui: true with FileName set on OK. Save asks
// before overwriting.
using TSynthConfigDialogProc = bool (*)(bool Save, const std::string& Title,
                                        const std::string& StartFolder, std::string& FileName);
void SetSynthConfigDialogProc(TSynthConfigDialogProc Proc);
TSynthConfigDialogProc SynthConfigDialogProc();
