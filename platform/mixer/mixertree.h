// A mixer device kept in memory as a tree: destinations, each with its
// controls and its source lines. What a mixer system answers about lines
// and controls comes from such a tree, whatever fills it. A device type
// has Destinations; a line type has Info (TMixerLine), Controls (each with
// Info, a TMixerControl) and Sources.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mixer/mixer.h"

namespace mixertree {

template <class Device>
auto* FindLine(Device& D, uint32_t LineId) {
  for (auto& dst : D.Destinations) {
    if (dst.Info.LineId == LineId) return &dst;
    for (auto& src : dst.Sources)
      if (src.Info.LineId == LineId) return &src;
  }
  return static_cast<decltype(&D.Destinations[0])>(nullptr);
}

template <class Device>
auto* FindControl(Device& D, uint32_t ControlId) {
  for (auto& dst : D.Destinations) {
    for (auto& c : dst.Controls)
      if (c.Info.ControlId == ControlId) return &c;
    for (auto& src : dst.Sources)
      for (auto& c : src.Controls)
        if (c.Info.ControlId == ControlId) return &c;
  }
  return static_cast<decltype(&D.Destinations[0].Controls[0])>(nullptr);
}

template <class Device>
TMixerResult GetDestination(const Device* D, uint32_t Destination, TMixerLine& Line) {
  if (!D) return kMixerErrInvalidHandle;
  if (Destination >= D->Destinations.size()) return kMixerErrInvalidLine;
  Line = D->Destinations[Destination].Info;
  return kMixerNoError;
}

template <class Device>
TMixerResult GetSource(const Device* D, uint32_t Destination, uint32_t Source, TMixerLine& Line) {
  if (!D) return kMixerErrInvalidHandle;
  if (Destination >= D->Destinations.size() || Source >= D->Destinations[Destination].Sources.size())
    return kMixerErrInvalidLine;
  Line = D->Destinations[Destination].Sources[Source].Info;
  return kMixerNoError;
}

template <class Device>
TMixerResult GetLineControls(const Device* D, uint32_t LineId, std::vector<TMixerControl>& Controls) {
  if (!D) return kMixerErrInvalidHandle;
  const auto* Line = FindLine(*D, LineId);
  if (!Line) return kMixerErrInvalidLine;
  Controls.clear();
  for (const auto& c : Line->Controls) Controls.push_back(c.Info);
  return kMixerNoError;
}

}  // namespace mixertree
