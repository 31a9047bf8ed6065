#pragma once

#include <string>

#include "aibo/AiboLink.h"

// The link settings last confirmed in the AIBO Configuration dialog. Its first values match
// what the link does before anything was confirmed: the Sound channel; the model the dialog
// would show anyway; no address (the dialog offers its default).
struct AiboLinkSettings {
    int aiboModel = AiboModel::Ers7;
    int aiboChannel = LinkChannel::Sound;
    std::string aiboAddress;
};

// Hands model, channel and address to the link and applies them (with the Wi-Fi channel
// this connects, waiting for the robot while the event loop runs).
void ApplyAiboSettings(CAiboLink& link, int model, int channel, const std::string& address);
