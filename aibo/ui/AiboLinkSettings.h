#pragma once

#include <string>

#include "aibo/AiboLink.h"

class IAiboSettingsOwner;
class QWidget;

// The main window's record of the link settings last confirmed in the AIBO Configuration
// dialog. Its first values match what the link does before anything was confirmed: the
// Sound channel; the model the dialog would show anyway; no address (the dialog offers
// its default).
struct AiboLinkSettings {
    int aiboModel = AiboModel::Ers7;
    int aiboChannel = LinkChannel::Sound;
    std::string aiboAddress;
};

// Runs the AIBO Configuration dialog with the stored settings, the link and the owner
// (whose ApplyAiboSettings "Connect Wi-Fi" calls). On OK stores the dialog's values in
// `settings` and has the owner apply them; true then. Cancel stores nothing.
bool SelectAiboLink(QWidget* parent, CAiboLink& link, IAiboSettingsOwner& owner,
                    AiboLinkSettings& settings);

// The owner's part: hands model, channel and address to the link and applies them (with
// the Wi-Fi channel this connects, waiting for the robot while the event loop runs).
void ApplyAiboSettings(CAiboLink& link, int model, int channel, const std::string& address);
