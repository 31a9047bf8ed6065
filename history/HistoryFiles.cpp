/*
 * Maps accounts to database files, judges whether a path may be trusted, and renames doubtful
 * files out of the way. The naming rules hang together: AccountsOn undoes what DatabaseFor writes,
 * and SetAsideCopies recognises the names FreeName builds for SetAside. A database is handled
 * together with its "-wal" and "-shm" files, listed in one fixed order in kCompanions. The
 * functions keep no state between calls and work on the file system directly.
 */
#include "history/HistoryFiles.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/UserData.h"
#include "roster/Jid.h"

namespace {

const char* const kExtension = ".sqlite";

// lstat follows a link whose path ends in "/", so Distrust would miss a linked folder if the slash
// stayed. A lone "/" is kept.
std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool Exists(const std::string& path) {
    struct stat info;
    // lstat also finds a link that points nowhere, so such a name counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

// What a database's file, and those SQLite keeps beside it (its write-ahead log and the
// log's index), add to its name.
constexpr const char* kCompanions[] = {"", "-wal", "-shm"};

// The first of "BASE-STAMP", "BASE-STAMP-2", ... for which no file of that name with the
// ending, nor one SQLite would keep beside it, exists.
std::string FreeName(const std::string& base, const std::string& ending) {
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
    // rename replaces an existing file without a word, so a free name is looked for first. The
    // second attempt within one second gets "-2".
    for (int n = 1;; ++n) {
        const std::string name = base + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        const bool taken = std::any_of(std::begin(kCompanions), std::end(kCompanions),
                                       [&](const char* c) { return Exists(name + ending + c); });
        if (!taken) {
            return name;
        }
    }
}

// The plain files of the folder, by name.
std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        names.push_back(name.toStdString());
    }
    return names;
}

}  // namespace

std::string HistoryFiles::DefaultFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "history/";
}

std::string HistoryFiles::DatabaseFor(const std::string& folder, const std::string& account) {
    const QString address = QString::fromStdString(NormalizeJid(account));
    return folder + QUrl::toPercentEncoding(address, "@").toStdString() + kExtension;
}

std::vector<std::string> HistoryFiles::FilesOf(const std::string& database) {
    std::vector<std::string> files;
    for (const char* companion : kCompanions) {
        files.push_back(database + companion);
    }
    return files;
}

std::vector<std::string> HistoryFiles::AccountsOn(const std::string& folder,
                                                  const std::string& server) {
    // The database of every account on the server ends so; the user part before it holds
    // no "@" (an address has one only).
    const std::string ending =
        DatabaseFor("", "x@" + server).substr(1);  // "@server.sqlite", as addresses compare
    std::vector<std::string> accounts;
    // An empty server leaves just "@.sqlite", which names no host, so no account is listed.
    if (ending.size() <= std::strlen(kExtension) + 1 || ending[0] != '@') {
        return accounts;
    }
    for (const std::string& name : FileNames(folder)) {
        // The name must be longer than the ending, so a file without a user part is skipped. Log
        // files and copies set aside do not end this way either: a copy has its kind and stamp
        // between the host and ".sqlite".
        if (name.size() <= ending.size() ||
            name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
            continue;
        }
        const std::string user = name.substr(0, name.size() - ending.size());
        if (user.find('@') == std::string::npos) {
            const std::string domain = ending.substr(0, ending.size() - std::strlen(kExtension));
            accounts.push_back(
                QUrl::fromPercentEncoding(QByteArray::fromStdString(user + domain)).toStdString());
        }
    }
    return accounts;
}

std::vector<std::string> HistoryFiles::SetAsideCopies(const std::string& database) {
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0: the folder is then empty and the
    // stem is the whole name.
    const std::size_t slash = database.rfind('/');
    const std::string folder = database.substr(0, slash + 1);
    std::string stem = database.substr(slash + 1);
    if (stem.size() > std::strlen(kExtension) &&
        stem.compare(stem.size() - std::strlen(kExtension), std::string::npos, kExtension) == 0) {
        stem.resize(stem.size() - std::strlen(kExtension));
    }
    // "STEM.KIND-YYYYMMDD-HHMMSS[-N].sqlite", and the files beside it.
    static const QRegularExpression copy(
        QStringLiteral("^\\.[a-z]+-\\d{8}-\\d{6}(-\\d+)?\\.sqlite(-wal|-shm)?$"));
    std::vector<std::string> copies;
    for (const std::string& name : FileNames(folder)) {
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
            copy.match(QString::fromStdString(name.substr(stem.size()))).hasMatch()) {
            copies.push_back(folder + name);
        }
    }
    return copies;
}

std::string HistoryFiles::Distrust(const std::string& path, bool folder) {
    struct stat info;
    if (::lstat(WithoutFinalSlash(path).c_str(), &info) != 0) {
        return {};
    }
    if (S_ISLNK(info.st_mode)) {
        return "it is a link";
    }
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return folder ? "it is not a folder" : "it is not a plain file";
    }
    if (info.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    // Only write permission counts: mode 0644 passes, 0664 does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others can change it";
    }
    return {};
}

std::string HistoryFiles::SetAside(const std::string& database, const std::string& kind) {
    std::string stem = database;
    if (stem.size() > std::strlen(kExtension) &&
        stem.compare(stem.size() - std::strlen(kExtension), std::string::npos, kExtension) == 0) {
        stem.resize(stem.size() - std::strlen(kExtension));
    }
    const std::string name = FreeName(stem + "." + kind, kExtension);
    // Both lists follow the order of kCompanions: index 0 is the database, 1 the log, 2 the log's
    // index.
    const std::vector<std::string> from = FilesOf(database), to = FilesOf(name + kExtension);
    // The database moves first. If that fails, nothing has changed and the empty result says so.
    if (std::rename(from[0].c_str(), to[0].c_str()) != 0) {
        return {};
    }
    // The log must follow the database, or a later open would read it into the new one;
    // where it cannot, the database goes back. The log's index holds nothing of its own.
    if (Exists(from[1]) && std::rename(from[1].c_str(), to[1].c_str()) != 0) {
        std::rename(to[0].c_str(), from[0].c_str());
        return {};
    }
    if (Exists(from[2]) && std::rename(from[2].c_str(), to[2].c_str()) != 0) {
        ::unlink(from[2].c_str());
    }
    return to[0];
}

std::string HistoryFiles::SetAsideFolder(const std::string& folder, const std::string& kind) {
    const std::string path = WithoutFinalSlash(folder);
    const std::string name = FreeName(path + "." + kind, "");
    return std::rename(path.c_str(), name.c_str()) == 0 ? name : std::string();
}

bool HistoryFiles::MakeFolder(const std::string& folder, std::string* why) {
    const std::string path = WithoutFinalSlash(folder);
    // The search starts at 1 to pass over a leading "/". "/a/b/c" makes "/a", "/a/b" and "/a/b/c";
    // the last round has slash at npos, so substr gives the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST is also what mkdir says when a plain file has the name, which is why the finished
        // path is checked after the loop.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why) {
                *why = part + ": " + std::strerror(errno);
            }
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info;
    // stat follows links here, unlike the lstat in Distrust, so a link to a folder is accepted.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (why) {
            *why = path + ": " + std::strerror(ENOTDIR);
        }
        return false;
    }
    // The mask 07777 takes in the set-id and sticky bits, so a folder with one of those is reset
    // too. Only the owner may change a mode, hence the test of the user.
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) {
        ::chmod(path.c_str(), 0700);
    }
    return true;
}
