/*
 * Fills parameter records and converts them to and from a fixed 540-byte image. ControllerToBytes
 * and ControllerFromBytes must use the same offsets and widths, because each undoes the other; a
 * change in one needs the same change in the other. Numbers go through PutLE and GetLE, so the
 * image does not depend on the machine's byte order, and the two texts go through PutShort and
 * GetShort.
 */
#include "dsp/cardparams/cardcontroller.h"

#include <cstring>

namespace {

void PutLE(Byte* P, uint32_t V, int Size) {
  for (int i = 0; i < Size; ++i) P[i] = static_cast<Byte>(V >> (8 * i));
}

// Widening to 32 bits before the shift keeps a top byte of 0x80 or more out of the sign bit of an
// int.
uint32_t GetLE(const Byte* P, int Size) {
  uint32_t V = 0;
  for (int i = 0; i < Size; ++i) V |= static_cast<uint32_t>(P[i]) << (8 * i);
  return V;
}

// Writes N + 1 bytes whatever the text length: 256 for each name field, so Name at 24 ends where
// Description starts at 280.
template <int N>
void PutShort(Byte* P, const TShortStr<N>& S) {
  P[0] = S.Len;
  std::memcpy(P + 1, S.Chars, N);
}

template <int N>
void GetShort(const Byte* P, TShortStr<N>& S) {
  // A length byte beyond the buffer (a damaged record) is cut to the room.
  S.Len = P[0] > N ? static_cast<Byte>(N) : P[0];
  std::memcpy(S.Chars, P + 1, N);
}

}  // namespace

void SetControllerInfo(SmallInt Kind, TToneCellController& Info,
                       std::string_view Name, Byte Flag, Integer Default,
                       Integer Min, Integer Max,
                       std::string_view Description) {
  // Values are stored as given; Default is not checked against Min and Max.
  Info.DisplayKind = Kind;
  Info.Min = Min;
  Info.Max = Max;
  Info.Default = Default;
  Info.Value = Default;
  Info.Flag = Flag;
  Info.Name.Assign(Name);
  Info.Description.Assign(Description);
}

TToneCellController EmptyController() {
  TToneCellController C;
  // Clearing the whole record also zeroes its padding bytes, which assigning the fields would not.
  std::memset(&C, 0, sizeof C);
  return C;
}

std::array<Byte, kToneCellControllerBytes> ControllerToBytes(
    const TToneCellController& C) {
  // Bytes 2 and 3 are never written below and keep the zero set here.
  std::array<Byte, kToneCellControllerBytes> B{};
  Byte* P = B.data();
  PutLE(P + 0, static_cast<uint16_t>(C.DisplayKind), 2);
  PutLE(P + 4, static_cast<uint32_t>(C.Min), 4);
  PutLE(P + 8, static_cast<uint32_t>(C.Max), 4);
  PutLE(P + 12, static_cast<uint32_t>(C.Default), 4);
  PutLE(P + 16, static_cast<uint32_t>(C.Value), 4);
  P[20] = C.Flag;
  P[21] = C.ControllerKind;
  PutLE(P + 22, static_cast<uint16_t>(C.ControllerNumber), 2);
  PutShort(P + 24, C.Name);
  PutShort(P + 280, C.Description);
  PutLE(P + 536, C.Spare, 4);
  return B;
}

// The caller must supply all 540 bytes. Signed fields regain their sign in the cast: a controller
// number of -1 is stored as FF FF, read as 65535 and cast back to -1.
TToneCellController ControllerFromBytes(const Byte* P) {
  TToneCellController C = EmptyController();
  C.DisplayKind = static_cast<SmallInt>(GetLE(P + 0, 2));
  C.Min = static_cast<Integer>(GetLE(P + 4, 4));
  C.Max = static_cast<Integer>(GetLE(P + 8, 4));
  C.Default = static_cast<Integer>(GetLE(P + 12, 4));
  C.Value = static_cast<Integer>(GetLE(P + 16, 4));
  C.Flag = P[20];
  C.ControllerKind = P[21];
  C.ControllerNumber = static_cast<SmallInt>(GetLE(P + 22, 2));
  GetShort(P + 24, C.Name);
  GetShort(P + 280, C.Description);
  C.Spare = GetLE(P + 536, 4);
  return C;
}
