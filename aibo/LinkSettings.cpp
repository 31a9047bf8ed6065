/*
 * Stages the three values in the link, then ApplySettings takes them over together.
 */
#include "aibo/LinkSettings.h"

void ApplyAiboSettings(CAiboLink& link, int model, int channel, const std::string& address) {
    link.SetModel(model);
    link.SetChannel(channel);
    link.SetAddress(address);
    link.ApplySettings();
}
