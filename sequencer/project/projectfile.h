// The project file (".cmc", ".cmw"): a 17-byte head, then one zlib stream
// of the body (header, song texts, settings, repository, tracks, tempo map,
// meter and key changes, markers, SysEx banks, sampler, rack configuration,
// SoundFont slots). The TSequencer operations that read and write it are
// declared with the sequencer; this header holds the encodings they use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "sequencer/song/events.h"

class TSampler;

constexpr size_t kProjectHeadSize = 17;
constexpr size_t kProjectHeaderSize = 136;
// The largest body a project file holds: a ".cmw" carries its sample banks,
// a ".cmc" only the song (10 million events come to about 120 MB). A save
// beyond it is refused, and so is a file whose body would unpack beyond it,
// before anything is unpacked into memory.
constexpr Int64 kMaxProjectBody = Int64(512) * 1024 * 1024;
constexpr Int64 kMaxSongBody = Int64(256) * 1024 * 1024;
// The limit for a file of this name (".cmw" or not).
Int64 ProjectBodyLimit(const std::string& fileName);
// Data bytes of one event (meta texts, bytes for a card).
constexpr Integer kMaxEventDataBytes = 16 * 1024 * 1024;

// One size byte (0, 1, 2 or 4), then that many bytes of a signed value.
bool WritePackedInt(TStream& stream, Integer value);
// A size byte other than 0, 1, 2 or 4 reads nothing further and leaves
// Value unchanged.
bool ReadPackedInt(TStream& stream, Integer& value);
bool WritePackedEvent(TStream& stream, const TEventRecord& event);
// False with Error set for a short stream, a kind outside 0..255, a channel
// outside 16 bits or a data count beyond what remains.
bool ReadPackedEvent(TStream& stream, TEventRecord& event, std::string& error);

// zlib level 9 with header and checksum.
bool CompressBody(const std::vector<Byte>& body, std::vector<Byte>& packed);
// False for a damaged stream or one that inflates beyond the limit (which
// is found before the body takes its memory).
bool DecompressBody(const Byte* packed, size_t size, std::vector<Byte>& body, Int64 limit = kMaxProjectBody);

// The sampler's part of a project: bank references in a ".cmc" (u16 count,
// then per used slot u16 slot and the path as a short-string field), whole
// banks in a ".cmw". The bank file reader and writer belong to the sampler;
// it installs them here. Without a loader a referenced bank keeps only its
// path, so the reference survives the next save.
struct TSamplerBankIO {
  // Loads the bank file into the slot; false when it cannot.
  std::function<bool(TSampler& sampler, Integer slot, const std::string& path)> LoadBankFile;
  // The complete bank image of a used slot, and back.
  std::function<bool(TSampler& sampler, Integer slot, TStream& stream)> WriteBankImage;
  std::function<bool(TSampler& sampler, Integer slot, const std::string& name, TStream& stream)> ReadBankImage;
};
void SetSamplerBankIO(TSamplerBankIO io);
const TSamplerBankIO& SamplerBankIO();

// The days since 30 December 1899 of now (the stored times); tests fix it.
Double ProjectNow();
void SetProjectClock(std::function<Double()> clock);

// Messages of the reader.
extern const char* const kInvalidProjectText;  // follows the file name
extern const char* const kNotAProjectText;
