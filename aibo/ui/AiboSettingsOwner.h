#pragma once

#include <string>

// What the AIBO Configuration dialog needs of its owner (the main window): applying a
// choice to the link at once, for "Connect Wi-Fi".
class IAiboSettingsOwner {
  public:
    virtual ~IAiboSettingsOwner() = default;
    virtual void ApplyAiboSettings(int model, int channel, const std::string& address) = 0;
};
