/*
 * Writes and reads one port record as a fixed sequence of fields, so the order in WritePort and
 * ReadPort must stay the same. WritePort uses the long description form, which ReadPort expects
 * only from version 1.48 on. ReadPort gathers the whole record in locals and assigns the port
 * after the last check has passed. The port's current Value is not part of the record, and reading
 * leaves it alone.
 */
#include "modular/kqportio.h"

namespace {

std::string Cut(const std::string& S, size_t Max) {
  return S.size() > Max ? S.substr(0, Max) : S;
}

}  // namespace

// Stops at the first failed write, so a false result can leave part of a record in the stream. The
// closing 0 says that no extension bytes follow.
bool WritePort(TStream& S, const TKQIOPort& P) {
  return StreamWriteShortString(S, Cut(P.Name, kPortNameMax)) &&
         StreamWriteShortString(S, Cut(P.ShortName, kPortNameMax)) &&
         StreamWriteLongString(S, P.Description) &&
         StreamWriteByte(S, P.Disabled) && StreamWriteByte(S, P.IsInput) &&
         StreamWriteByte(S, P.Active) && StreamWriteExtended(S, P.Minimum) &&
         StreamWriteExtended(S, P.Maximum) && StreamWriteExtended(S, P.Default) &&
         StreamWriteExtended(S, P.Step) && StreamWriteSmallInt(S, P.DisplayType) &&
         StreamWriteBytes(S, P.Extra, sizeof P.Extra) && StreamWriteInteger(S, 0);
}

bool ReadPort(TStream& S, TKQIOPort& Port, const std::string& Version) {
  ShortString Name, ShortName, Desc;
  std::string LongDesc;
  Byte Disabled = 0, IsInput = 0, Active = 0;
  Single Min = 0, Max = 0, Def = 0, Step = 0;
  SmallInt Display = 0;
  Byte Extra[12];
  Integer Extension = 0;
  if (!StreamReadShortString(S, Name) || !StreamReadShortString(S, ShortName))
    return false;
  if (VersionAtLeast(Version, kVersion1_48)) {
    if (!StreamReadLongString(S, LongDesc)) return false;
  } else {
    if (!StreamReadShortString(S, Desc)) return false;
    LongDesc = Desc;
  }
  // The extension count lets a record carry extra bytes that this reader skips: a count of 8 moves
  // the stream 8 bytes on. A negative count or one beyond the remaining data is refused before the
  // cast to size_t, where a negative number would turn into a huge one.
  if (!StreamReadByte(S, Disabled) || !StreamReadByte(S, IsInput) ||
      !StreamReadByte(S, Active) || !StreamReadExtended(S, Min) ||
      !StreamReadExtended(S, Max) || !StreamReadExtended(S, Def) ||
      !StreamReadExtended(S, Step) || !StreamReadSmallInt(S, Display) ||
      !StreamReadBytes(S, Extra, sizeof Extra) || !StreamReadInteger(S, Extension) ||
      Extension < 0 || Extension > S.Remaining() ||
      !StreamSkip(S, static_cast<size_t>(Extension)))
    return false;
  Port.Name = Cut(Name, kPortNameMax);
  Port.ShortName = Cut(ShortName, kPortNameMax);
  Port.Description = LongDesc;
  Port.Disabled = Disabled;
  Port.IsInput = IsInput;
  Port.Active = Active;
  Port.Minimum = Min;
  Port.Maximum = Max;
  Port.Default = Def;
  Port.Step = Step;
  Port.DisplayType = Display;
  std::copy(std::begin(Extra), std::end(Extra), Port.Extra);
  // The two reserved words are cleared whenever a port is read.
  Port.Reserved1 = 0;
  Port.Reserved2 = 0;
  return true;
}
