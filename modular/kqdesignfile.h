// Design files (".tcd", one design) and design module files (".tci", one
// module, often a custom processor with its inner design): the header, the
// design body and the module, port, property, connection and preset
// records, with the rules by which older versions are read.
//
// Readers never trust a count: every count is checked against its limit and
// against the bytes left, and a failed read names what was damaged.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "modular/kqlist.h"

class TKQMaster;

constexpr const char* kDesignFileSignature = "QVKQTCDM";
constexpr const char* kModuleFileSignature = "QVKQTCDC";
constexpr size_t kDesignFileReserved = 1000;

// Limits of what a design may hold; a file asking for more is damaged.
// Ports are counted in a SmallInt (a multi-switch has up to 2048 inputs, a
// ramp oscillator thousands); a custom processor has up to 1025 of each
// side.
constexpr Integer kMaxStoredPorts = 32767;
constexpr Integer kMaxCustomPorts = 1025;
constexpr Integer kMaxStoredProperties = 256;
constexpr Integer kMaxStoredModules = 65536;
constexpr Integer kMaxDesignDepth = 16;

// A module that holds an inner design (the custom processor) shows the
// reader its inner level and the picture stored with it.
class TKQInnerDesignHolder {
 public:
  virtual ~TKQInnerDesignHolder() = default;
  virtual TKQList* InnerDesign() = 0;
  ShortString PictureFileName;
  std::vector<Byte> Picture;
};

// A picture module shows the writer the picture it holds: the file bytes
// and the name they came from.
class TKQPictureHolder {
 public:
  virtual ~TKQPictureHolder() = default;
  ShortString PictureFileName;
  std::vector<Byte> Picture;
};

// Where a read stands: the version governing the body, the nesting depth
// and the first error met.
struct TKQDesignReader {
  std::string Version = "1.51";
  Integer Depth = 0;
  std::string Error;
  bool Fail(const std::string& What);
};

bool WriteDesignFileHeader(TStream& Stream);
bool WriteModuleFileHeader(TStream& Stream);
// False when the signature differs or the header is short.
bool ReadDesignFileHeader(TStream& Stream, std::string& Version);
bool ReadModuleFileHeader(TStream& Stream, std::string& Version);

bool WriteDesign(TStream& Stream, TKQList& List);
bool ReadDesign(TStream& Stream, TKQList& List, TKQDesignReader& Reader);
bool WriteDesignHeader(TStream& Stream, TKQList& List);
bool ReadDesignHeader(TStream& Stream, TKQList& List, TKQDesignReader& Reader);
bool WriteProcessors(TStream& Stream, TKQList& List, bool SelectedOnly);
bool ReadProcessors(TStream& Stream, TKQList& List, TKQDesignReader& Reader);
bool WriteProcessor(TStream& Stream, TKQBAse& Module);
// The new module is in List and in Module on success; on failure nothing
// stays in List.
bool ReadProcessor(TStream& Stream, TKQBAse*& Module, TKQList& List, TKQDesignReader& Reader);
bool WriteConnections(TStream& Stream, TKQList& List);
bool ReadConnections(TStream& Stream, TKQList& List, TKQDesignReader& Reader);
bool WritePresets(TStream& Stream, TKQList& List);
bool ReadPresets(TStream& Stream, TKQList& List, TKQDesignReader& Reader);

// kDesignBody: a design body without the file header, as the design card
// keeps it in rack configurations and projects (LoadDesignBytes only).
enum : Integer { kDesignModuleFile = 0, kDesignFile = 1, kDesignBody = 2 };

// Kind 1 saves the master's design, kind 0 the first module of List (a
// list holding only the module to save). The file is written completely
// beside the old one and only then put in its place. Returns 1 on success.
Integer SaveDesignFile(TKQList& List, const std::string& FileName, TKQMaster* Master,
                       Integer Kind, std::string* Error = nullptr);
// Kind 1 replaces the master's design by the file's; kind 0 adds the file's
// module to List (Module names it). The whole file is checked before
// anything changes: a damaged file leaves the design as it was and names
// the fault in Error. Returns 1 on success.
Integer LoadDesignFile(TKQMaster& Master, TKQList* List, const std::string& FileName,
                       Integer Kind, TKQBAse** Module = nullptr, std::string* Error = nullptr);
// The folder the design (module) dialogs start in: the settings' PATHS
// value TCDFILES (TCIFILES), else the program's design folder; and the
// folder of a chosen file written back under the same key.
std::string DesignDialogFolder(Integer Kind);
void RememberDesignDialogFolder(Integer Kind, const std::string& FileName);
// The same for bytes already in memory.
Integer LoadDesignBytes(TKQMaster& Master, TKQList* List, const std::vector<Byte>& Bytes,
                        Integer Kind, TKQBAse** Module = nullptr, std::string* Error = nullptr);
