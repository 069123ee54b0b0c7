// Physical-model cards made and set up as the rack's AddCard does, by the
// name of their factory, and the models inside their voices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "physmodels/cards/xseries.h"
#include "physmodels/models/blowbotl.h"
#include "physmodels/models/blowhole.h"
#include "physmodels/models/clarinet.h"
#include "physmodels/models/flute.h"
#include "physmodels/models/pluckedstrings.h"
#include "physmodels/models/saxofony.h"
#include "physmodels/models/shakers.h"
#include "physmodels/physmodelcards.h"
#include "rack/rack/cardregistry.h"

constexpr Integer kXRate = 44100;
constexpr Integer kXBlock = 44;

template <class TCard>
std::unique_ptr<TCard> SetUpXCard(TCard* Card) {
  std::unique_ptr<TCard> C(Card);
  if (!C) return C;
  C->SetSampleRate(kXRate, 1);
  C->SetupParameters();
  C->ApplyAllParameters(false);
  C->ApplyPolyphony();
  return C;
}

inline std::unique_ptr<TInstrXSeriesBase> MakeXCard(const std::string& Factory) {
  RegisterPhysModelCards();
  TToneCellFactory F = ToneCellFactory(Factory);
  if (!F) return nullptr;
  return SetUpXCard(dynamic_cast<TInstrXSeriesBase*>(CardOf(F())));
}

inline std::unique_ptr<TInstrXSeriesBase> MakeXBase(bool Static) {
  return SetUpXCard<TInstrXSeriesBase>(Static ? static_cast<TInstrXSeriesBase*>(new TInstrXSeriesStatic)
                                              : new TInstrXSeries);
}

template <class TModel>
TModel* ModelAt(TInstrXSeriesBase& Card, Integer Voice, Integer N) {
  TDSPSTK_Voice2* V = Card.XVoice(Voice);
  return V ? dynamic_cast<TModel*>(V->Model(N)) : nullptr;
}

// Gives both models of a voice the same noise as another card's voice
// seeded alike, so their notes can be compared sample for sample.
inline void SeedVoice(TInstrXSeriesBase& Card, Integer Voice, uint32_t Seed) {
  const uint32_t State = Seed * 2654435761u | 1u;
  for (Integer N : {1, 2}) {
    TDSPSTK_Instrmnt* M = Card.XVoice(Voice)->Model(N);
    if (auto* P = dynamic_cast<TDSPSTK_Plucked*>(M)) P->FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_StifKarp*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Sitar*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Flute*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Clarinet*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Saxofony*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Blowhole*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_BlowBotl*>(M)) P->FNoise.FRandom.State = State;
    if (auto* P = dynamic_cast<TDSPSTK_Shakers*>(M)) P->FRandom.State = State;
  }
}

// A parameter record against the row it should hold, its value at the
// default.
inline void ExpectRow(const TToneCellController& P, const TXCardRow& R) {
  EXPECT_EQ(P.Name.Str(), R.Name);
  EXPECT_EQ(P.DisplayKind, R.Kind);
  EXPECT_EQ(P.Min, R.Min);
  EXPECT_EQ(P.Max, R.Max);
  EXPECT_EQ(P.Default, R.Default);
  EXPECT_EQ(P.Value, R.Default);
  EXPECT_EQ(P.Flag, R.Flag);
  EXPECT_EQ(P.Description.Str(), R.Description);
}
