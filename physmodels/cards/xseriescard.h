// A physical-model card as a card module makes it: one of the two X-series
// bases, one model class for both models of every voice, the card's rows of
// the table and the control numbers they go to. The card's identity comes
// from the catalogue by its factory's name.
#pragma once

#include <span>

#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/xseries.h"

struct TXCardSpec {
  const char* FactoryName;
  std::span<const TXCardRow> Rows;
  TXModelControls Controls;
};

template <class TBase, class TModel>
class TXSeriesModelCard : public TBase {
 public:
  // Spec must outlive the card (the modules keep theirs as constants).
  explicit TXSeriesModelCard(const TXCardSpec& Spec) : FSpec(Spec) {
    ApplyCatalogueIdentity(*this, Spec.FactoryName);
  }

  void DefineSynthParameters() override {
    TBase::DefineSynthParameters();
    this->DefineRows(FSpec.Rows);
  }
  void DispatchParameter(Integer Index) override {
    TBase::DispatchParameter(Index);
    this->DispatchModelRow(Index, FSpec.Controls);
  }
  TDSPXVoice* CreateVoice(Integer Index) override {
    auto* V = static_cast<TDSPSTK_Voice2*>(TBase::CreateVoice(Index));
    V->SetModels(new TModel, new TModel);
    return V;
  }
  // Model N (1, 2) of voice Voice.
  TModel* ModelOf(Integer Voice, Integer N) const {
    TDSPSTK_Voice2* V = this->XVoice(Voice);
    return V ? static_cast<TModel*>(V->Model(N)) : nullptr;
  }

 protected:
  void RenderModels(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames, bool Both) override {
    TInstrXSeriesBase::template RenderModelsOf<TModel>(V, Out1, Out2, Frames, Both);
  }

 private:
  const TXCardSpec& FSpec;
};
