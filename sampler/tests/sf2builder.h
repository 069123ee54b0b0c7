// SoundFont 2 files made in memory: samples, instruments and presets with
// their zones of generators and modulators, laid out as the format says
// (each sample followed by 46 zero values, terminal records at the end of
// every array).
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// Turns lists of samples, instruments and presets into the bytes of one RIFF file. The caller
// fills the vectors, and Build flattens them into the format's record arrays, working out the
// indices that tie headers to bags and bags to generators and modulators. The static helpers
// append little-endian fields to a byte vector passed in, so nesting is done by building the inner
// body first and wrapping it afterwards. Values are written as given, without checks: a generator
// may name a missing sample or a loop may run past its end.
struct TSf2Builder {
  struct Zone {
    // Operator and amount, written in this order without sorting, so the caller keeps the format's
    // order: key range first, then velocity range, and the sample or instrument index last.
    std::vector<std::pair<Word, SmallInt>> Gens;
    std::vector<std::array<Word, 5>> Mods;  // src, dest, amount, amount source, transform
  };
  struct Instrument {
    std::string Name;
    std::vector<Zone> Zones;
  };
  struct Preset {
    std::string Name;
    Word Number = 0, Bank = 0;
    std::vector<Zone> Zones;
  };
  struct Sample {
    std::string Name;
    std::vector<SmallInt> Data;
    Cardinal LoopStart = 0, LoopEnd = 0;  // relative to the sample
    Cardinal Rate = 44100;
    Byte Pitch = 60;
    ShortInt Correction = 0;
    Word Link = 0, Type = 1;
  };
  std::vector<Sample> Samples;
  std::vector<Instrument> Instruments;
  std::vector<Preset> Presets;
  std::string BankName = "Test bank";

  // Low limit in the low byte, high limit in the high one: Range(36, 48) gives 0x3024.
  static SmallInt Range(Byte Lo, Byte Hi) { return static_cast<SmallInt>(Lo | (Hi << 8)); }

  static void Id(std::vector<Byte>& B, const char* X) { B.insert(B.end(), X, X + 4); }
  static void U16(std::vector<Byte>& B, uint32_t V) {
    B.push_back(Byte(V));
    B.push_back(Byte(V >> 8));
  }
  static void U32(std::vector<Byte>& B, uint32_t V) {
    U16(B, V & 0xFFFF);
    U16(B, V >> 16);
  }
  static void Name20(std::vector<Byte>& B, const std::string& S) {
    // Shorter names are padded with zeros; one of 20 characters or more fills the field and has no
    // terminating zero.
    Byte N[20] = {};
    std::memcpy(N, S.data(), std::min<size_t>(S.size(), 20));
    B.insert(B.end(), N, N + 20);
  }
  static void Chunk(std::vector<Byte>& Out, const char* Name, const std::vector<Byte>& Body) {
    Id(Out, Name);
    U32(Out, static_cast<uint32_t>(Body.size()));
    Out.insert(Out.end(), Body.begin(), Body.end());
    // The pad byte keeps the next chunk on an even offset and is not counted in the size: a body
    // of 5 bytes says 5 and takes 6.
    if (Body.size() & 1) Out.push_back(0);
  }
  static std::vector<Byte> List(const char* Type, const std::vector<Byte>& Body) {
    std::vector<Byte> L;
    Id(L, Type);
    L.insert(L.end(), Body.begin(), Body.end());
    return L;
  }

  // Bags, generators and modulators of a list of headers' zones.
  static void Zones(const std::vector<std::vector<Zone>>& All, std::vector<Byte>& Bags, std::vector<Byte>& Gens,
                    std::vector<Byte>& Mods, std::vector<Word>& FirstBag) {
    // These totals run on across all headers, since bags index shared arrays. Headers with 3, 1, 0
    // and 2 zones get first bags 0, 3, 4, 4 and a closing 6; equal neighbours mean a header
    // without zones.
    Word BagN = 0, GenN = 0, ModN = 0;
    for (const auto& Zs : All) {
      FirstBag.push_back(BagN);
      for (const Zone& Z : Zs) {
        // Written before this zone's own entries are counted, so a bag holds where its lists
        // start; the next bag's values tell where they end.
        U16(Bags, GenN);
        U16(Bags, ModN);
        ++BagN;
        for (auto [Op, A] : Z.Gens) {
          U16(Gens, Op);
          U16(Gens, static_cast<Word>(A));
          ++GenN;
        }
        for (const auto& M : Z.Mods) {
          for (Word W : M) U16(Mods, W);
          ++ModN;
        }
      }
    }
    FirstBag.push_back(BagN);
    U16(Bags, GenN);
    U16(Bags, ModN);
    U32(Gens, 0);
    for (int I = 0; I < 5; ++I) U16(Mods, 0);
  }

  std::vector<Byte> Build() const {
    std::vector<Byte> Info, Smpl, Pdta;
    std::vector<Byte> Ver = {2, 0, 1, 0};
    Chunk(Info, "ifil", Ver);
    std::vector<Byte> Nm(BankName.begin(), BankName.end());
    Nm.push_back(0);
    Chunk(Info, "INAM", Nm);
    std::vector<Byte> Data, Shdr;
    for (const Sample& S : Samples) {
      // Counted in 16-bit values, not bytes: after a first sample of 4000 values and its 46 zeros,
      // the second starts at 4046.
      const Cardinal Start = static_cast<Cardinal>(Data.size() / 2);
      for (SmallInt V : S.Data) U16(Data, static_cast<Word>(V));
      for (int I = 0; I < 46; ++I) U16(Data, 0);
      Name20(Shdr, S.Name);
      U32(Shdr, Start);
      U32(Shdr, Start + static_cast<Cardinal>(S.Data.size()));
      U32(Shdr, Start + S.LoopStart);
      U32(Shdr, Start + S.LoopEnd);
      U32(Shdr, S.Rate);
      Shdr.push_back(S.Pitch);
      Shdr.push_back(static_cast<Byte>(S.Correction));
      U16(Shdr, S.Link);
      U16(Shdr, S.Type);
    }
    Name20(Shdr, "EOS");
    // With the 20-byte name this fills the 46 bytes of a sample header.
    Shdr.insert(Shdr.end(), 26, 0);
    Chunk(Smpl, "smpl", Data);

    std::vector<Byte> Phdr, Pbag, Pgen, Pmod, Inst, Ibag, Igen, Imod;
    std::vector<Word> PFirst, IFirst;
    std::vector<std::vector<Zone>> PZ, IZ;
    for (const Preset& P : Presets) PZ.push_back(P.Zones);
    for (const Instrument& I : Instruments) IZ.push_back(I.Zones);
    Zones(PZ, Pbag, Pgen, Pmod, PFirst);
    Zones(IZ, Ibag, Igen, Imod, IFirst);
    for (size_t I = 0; I < Presets.size(); ++I) {
      Name20(Phdr, Presets[I].Name);
      U16(Phdr, Presets[I].Number);
      U16(Phdr, Presets[I].Bank);
      U16(Phdr, PFirst[I]);
      U32(Phdr, 0);
      U32(Phdr, 0);
      U32(Phdr, 0);
    }
    Name20(Phdr, "EOP");
    U16(Phdr, 0);
    U16(Phdr, 0);
    // The extra entry pushed last by Zones, which closes the last preset's bag range.
    U16(Phdr, PFirst.back());
    Phdr.insert(Phdr.end(), 12, 0);
    for (size_t I = 0; I < Instruments.size(); ++I) {
      Name20(Inst, Instruments[I].Name);
      U16(Inst, IFirst[I]);
    }
    Name20(Inst, "EOI");
    U16(Inst, IFirst.back());
    Chunk(Pdta, "phdr", Phdr);
    Chunk(Pdta, "pbag", Pbag);
    Chunk(Pdta, "pmod", Pmod);
    Chunk(Pdta, "pgen", Pgen);
    Chunk(Pdta, "inst", Inst);
    Chunk(Pdta, "ibag", Ibag);
    Chunk(Pdta, "imod", Imod);
    Chunk(Pdta, "igen", Igen);
    Chunk(Pdta, "shdr", Shdr);

    std::vector<Byte> Body;
    Id(Body, "sfbk");
    Chunk(Body, "LIST", List("INFO", Info));
    Chunk(Body, "LIST", List("sdta", Smpl));
    Chunk(Body, "LIST", List("pdta", Pdta));
    std::vector<Byte> Out;
    Chunk(Out, "RIFF", Body);
    return Out;
  }
};
