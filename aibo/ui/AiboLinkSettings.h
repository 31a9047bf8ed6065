#pragma once

#include "aibo/LinkSettings.h"

class IAiboSettingsOwner;
class QWidget;

// Runs the AIBO Configuration dialog with the stored settings, the link and the owner
// (whose ApplyAiboSettings "Connect Wi-Fi" calls). On OK stores the dialog's values in
// `settings` and has the owner apply them; true then. Cancel stores nothing.
bool SelectAiboLink(QWidget* parent, CAiboLink& link, IAiboSettingsOwner& owner,
                    AiboLinkSettings& settings);
