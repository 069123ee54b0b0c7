// The one value-to-text formatter of card parameters, by display kind, and
// the name tables it and the sampler share.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

// Longest text a parameter value shows.
constexpr size_t kParameterTextMax = 20;

// Writes the text of Value under display kind Kind. Kinds and values that
// have no text leave Text as it was; kind 55 empties it first.
void ParameterValueToText(SmallInt Kind, std::string& Text, Single Value,
                          Single Min, Single Max);

// Two decimals, '.' as separator, at most 15 significant digits.
std::string FormatFixed2(double Value);

void FilterTypeName(Integer Index, std::string& Name);
void WaveformName(Integer Index, std::string& Name);
void ShaperTypeName(Integer Index, std::string& Name);
void FMAlgorithmName(Integer Index, std::string& Name);
void InterpolationName(Integer Index, std::string& Name);
