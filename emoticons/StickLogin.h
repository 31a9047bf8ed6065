#pragma once

#include <string>

// The files that decide whether the robot's Wi-Fi console asks for an ID and a password.
// The owner file turns the login on wherever the model keeps it; only a stick without one
// and with NOAUTH.CFG (empty is best) lets a PC in without a login.
inline constexpr const char* OWNER_FILES[] = {
    "OPEN-R/APP/DATA/P/OWNER.TXT",        // ERS-7
    "OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT",  // ERS-210
};
inline constexpr const char* NOAUTH_FILE = "OPEN-R/APP/PC/AMS/NOAUTH.CFG";

// The owner file on the stick (a folder ending in "/"), as a path below it in the letter
// case found there; empty when there is none.
std::string FindOwnerFile(const std::string& folder);
bool HasNoAuthFile(const std::string& folder);
