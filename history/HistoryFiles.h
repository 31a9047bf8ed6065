#pragma once

// Where the conversation histories live and whether a file there may be trusted: one SQLite
// database per account in $XDG_DATA_HOME/kennelco-pawpalio/history/, a folder that is the
// user's alone (0700). A database that cannot be read, or that someone else could have
// written, is renamed aside rather than deleted, so that nothing the user kept is lost.

#include <string>
#include <vector>

namespace HistoryFiles {

// "history/" in the user's data folder (UserDataFolder()), ending in "/"; empty when no
// home folder is known.
std::string DefaultFolder();

// The account's database in the folder (ending in "/"): the address as addresses compare
// (NormalizeJid), every byte other than ASCII letters, digits and "@-._~" written as "%"
// and two hex digits, so that no address can leave the folder, then ".sqlite".
std::string DatabaseFor(const std::string& folder, const std::string& account);

// The database and the files SQLite keeps beside it (its write-ahead log and the log's
// index), which belong with it wherever it goes.
std::vector<std::string> FilesOf(const std::string& database);

// The accounts on the server (a host name, compared as addresses compare) whose database is
// in the folder.
std::vector<std::string> AccountsOn(const std::string& folder, const std::string& server);

// The copies of the database set aside (see SetAside), with the files beside them.
std::vector<std::string> SetAsideCopies(const std::string& database);

// Why the file (or, with `folder`, the folder) must not be trusted, as words that finish
// "... was set aside because ": "it belongs to another user", "others can change it", "it is
// a link", "it is not a plain file" ("not a folder"). Empty when it may be trusted or does
// not exist. Links are not followed.
std::string Distrust(const std::string& path, bool folder = false);

// Renames the database and the files beside it to "NAME.KIND-YYYYMMDD-HHMMSS.sqlite" (a
// number added when that name is taken) and gives the database's new path; empty when it
// could not be renamed.
std::string SetAside(const std::string& database, const std::string& kind);
// The same for a folder (given with or without its final "/"): "NAME.KIND-YYYYMMDD-HHMMSS".
std::string SetAsideFolder(const std::string& folder, const std::string& kind);

// Makes the folder where it is missing, and every missing folder above it, with mode 0700;
// an existing folder of the user's own is made 0700 too. False, with the system's words in
// `why`, when that fails.
bool MakeFolder(const std::string& folder, std::string* why = nullptr);

}  // namespace HistoryFiles
