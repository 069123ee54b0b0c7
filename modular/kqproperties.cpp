/*
 * Creates property records and moves them to and from a stream field by field. The kind is stored
 * ahead of the value because it decides which value field follows, so the writer and the reader
 * must choose alike for every kind. A trailing byte count lets the reader step over data appended
 * to a record.
 */
#include "modular/kqproperties.h"

#include <cstring>

TSignalProcessorProperty EmptyProperty() {
  TSignalProcessorProperty P;
  // Clears the padding as well, so records that are copied whole carry no stray bytes.
  std::memset(&P, 0, sizeof P);
  return P;
}

TSignalProcessorProperty MakeIntegerProperty(std::string_view Name,
                                             Integer Value,
                                             std::string_view Hint) {
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign(Name);
  P.Hint.Assign(Hint);
  P.Kind = kPropertyInteger;
  P.IntValue = Value;
  return P;
}

bool WriteProperty(TStream& Stream, const TSignalProcessorProperty& P) {
  bool Ok = StreamWriteShortString(Stream, P.Name.Str()) &&
            StreamWriteShortString(Stream, P.Hint.Str()) &&
            StreamWriteSmallInt(Stream, P.Kind);
  if (!Ok) return false;
  switch (P.Kind) {
    case kPropertyBoolean:
      Ok = StreamWriteByte(Stream, P.BoolValue);
      break;
    case kPropertyFloat:
      Ok = StreamWriteDouble(Stream, P.FloatValue);
      break;
    case kPropertyString:
      Ok = StreamWriteShortString(Stream, P.StringValue.Str());
      break;
    default:
      // Kind 16 and unknown kinds store no value.
      if (P.Kind == kPropertyInteger ||
          (P.Kind >= kPropertyFirstChoice && P.Kind < kPropertyLastChoice))
        Ok = StreamWriteInteger(Stream, P.IntValue);
      break;
  }
  return Ok && StreamWriteBytes(Stream, P.Attributes, sizeof P.Attributes) &&
         StreamWriteInteger(Stream, 0);
}

bool ReadProperty(TStream& Stream, TSignalProcessorProperty& Property) {
  // Reading goes into a copy that replaces Property only at the very end. Value fields the stored
  // kind does not use keep what the caller had in them.
  TSignalProcessorProperty P = Property;
  ShortString Name, Hint, Str;
  if (!StreamReadShortString(Stream, Name) ||
      !StreamReadShortString(Stream, Hint) ||
      !StreamReadSmallInt(Stream, P.Kind))
    return false;
  P.Name.Assign(Name);
  P.Hint.Assign(Hint);
  bool Ok = true;
  switch (P.Kind) {
    case kPropertyBoolean:
      Ok = StreamReadByte(Stream, P.BoolValue);
      break;
    case kPropertyFloat:
      Ok = StreamReadDouble(Stream, P.FloatValue);
      break;
    case kPropertyString:
      Ok = StreamReadShortString(Stream, Str);
      if (Ok) P.StringValue.Assign(Str);
      break;
    // This test must stay the same as in WriteProperty: reading an integer for kind 16, which
    // stores none, would shift the attributes and everything after them.
    default:
      if (P.Kind == kPropertyInteger ||
          (P.Kind >= kPropertyFirstChoice && P.Kind < kPropertyLastChoice))
        Ok = StreamReadInteger(Stream, P.IntValue);
      break;
  }
  // The count is checked for a negative value before the cast, where -1 would turn into a huge
  // size, and against the bytes remaining. A count of 8 skips eight bytes.
  Integer Extension = 0;
  if (!Ok || !StreamReadBytes(Stream, P.Attributes, sizeof P.Attributes) ||
      !StreamReadInteger(Stream, Extension) || Extension < 0 ||
      Extension > Stream.Remaining() ||
      !StreamSkip(Stream, static_cast<size_t>(Extension)))
    return false;
  Property = P;
  return true;
}
