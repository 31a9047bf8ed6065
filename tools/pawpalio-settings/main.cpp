// pawpalio-settings: writes what a successful login and the AIBO Configuration dialog
// store, so that a script can start the program logged in and linked to a robot.
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "aibo/AiboLink.h"
#include "platform/Registry.h"
#include "settings/ServerHistory.h"
#include "settings/ServerText.h"
#include "settings/SettingsStore.h"
#include "xmpp/CertificatePins.h"
#include "xmpp/StampCipher.h"

namespace {

constexpr int EXIT_USAGE = 64;

const char* const HELP = R"(Usage:
  pawpalio-settings --server HOST:PORT --user NAME --pin FINGERPRINT
                    --aibo-address ADDRESS --aibo-port N  < password
      Writes into the settings file ($XDG_CONFIG_HOME/Kennelco/Kennelco Pawpalio.ini)
      what a successful login with "Remember password" and "Connect on Startup" and
      the AIBO Configuration dialog would have stored: the server as the newest of the
      history, the user name, the password read from the first line of the standard
      input (encrypted in the settings file, never in a secret store), FINGERPRINT
      ("SHA256:" and 64 hex digits) trusted for HOST, and the ERS-7 on the Wi-Fi
      channel at ADDRESS and port N. The program then logs in at its start.
  pawpalio-settings --help

  Exit status: 0 written; 1 the password is empty or too long; 2 the settings file
  could not be saved; 64 for a wrong command line.
)";

// Every one of these must be given exactly once; Parse compares the number of values it collected
// with the length of this array.
const char* const OPTIONS[] = {"--server", "--user", "--pin", "--aibo-address", "--aibo-port"};

std::optional<std::map<std::string, std::string>> Parse(int argc, char** argv) {
    std::map<std::string, std::string> values;
    // Takes the words in pairs. A last word without a partner is not reached here; the parity test
    // after the loop refuses it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        bool known = false;
        for (const char* option : OPTIONS) {
            known = known || name == option;
        }
        if (!known || values.count(name) > 0) {
            return std::nullopt;
        }
        values[name] = argv[i + 1];
    }
    // argc counts the program name, so whole pairs make it odd: five options with values give 11.
    // Unknown and repeated names were refused above, so a full map holds every option and main can
    // call at() without an exception.
    if (argc % 2 == 0 || values.size() != std::size(OPTIONS)) {
        return std::nullopt;
    }
    return values;
}

// The digit and length tests come first because std::stoi throws on text without a number or on
// one too large for int. "65536" passes them and fails the range; "00080" is accepted as 80.
bool IsPort(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           text.find_first_not_of("0123456789") == std::string::npos && std::stoi(text) > 0 &&
           std::stoi(text) <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    // Anywhere, as in the other tools: "--user --help" asks for help, it names nobody.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(HELP, stdout);
            return 0;
        }
    }
    const auto values = Parse(argc, argv);
    const ServerAddress address =
        values ? SplitServerText(values->at("--server")) : ServerAddress{};
    // A failed Parse leaves address empty, and !values is tested first so that no at() runs on an
    // empty optional.
    if (!values || address.server.empty() || address.port == 0 || values->at("--user").empty() ||
        values->at("--pin").empty() || !IsPort(values->at("--aibo-port"))) {
        std::fputs("pawpalio-settings: wrong command line (see --help)\n", stderr);
        return EXIT_USAGE;
    }
    std::string password;
    std::getline(std::cin, password);
    const CStampCipher cipher;
    const std::optional<Bytes> record = cipher.EncryptPassword(password);
    // No settings call comes before this test, so a refused password leaves nothing half stored.
    // Empty input ends here too, since getline then leaves the string empty.
    if (password.empty() || !record) {
        std::fputs("pawpalio-settings: no password, or one too long, on the standard input\n",
                   stderr);
        return 1;
    }
    ServerHistory history;
    history.Add(values->at("--server"));
    history.Write();
    SettingsStore::StoreLogin(true, true, values->at("--user"));
    SettingsStore::StorePassword(record);
    CertificatePins::Pin(address.server, values->at("--pin"));
    SettingsStore::StoreAiboLink(
        {AiboModel::Ers7, LinkChannel::WiFi, values->at("--aibo-address")});
    SettingsStore::StoreAiboPort(std::stoi(values->at("--aibo-port")));
    // The store calls above give no result that is looked at here; a failed save is picked up
    // once, after the last of them.
    if (const std::optional<std::string> file = Registry::TakeSaveFailure()) {
        std::fprintf(stderr, "pawpalio-settings: cannot save %s\n", file->c_str());
        return 2;
    }
    return 0;
}
