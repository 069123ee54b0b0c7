// The sampler window's text question ("Enter name for new instrument ...").
#pragma once

#include <functional>
#include <string>

// True on OK with Text set; on Cancel false and Text = Default.
bool SamplerAskString(const std::string& Caption, const std::string& Default, std::string& Text);
using TSamplerAskStringHandler =
    std::function<bool(const std::string& Caption, const std::string& Default, std::string& Text)>;
// An empty handler restores the Qt input box.
void SetSamplerAskStringHandler(TSamplerAskStringHandler Handler);
