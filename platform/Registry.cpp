/*
 * Keeps settings in a QSettings INI file, turning each section and name into an escaped
 * "section/name" key. Reads check the stored type and answer none on a mismatch. Writes and
 * deletions change the QSettings object and set written_, which makes the destructor's Flush()
 * save; an object that only read leaves the file alone. A failed save is noted in flags shared by
 * all Registry objects, since the object that met it is gone by the time TakeSaveFailure() is
 * asked.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kOrganisation = "Kennelco";
const char* const kApplication = "Kennelco Pawpalio";

// "%" is escaped as well, which keeps the mapping reversible: the name "a%2Fb" is stored as
// "a%252Fb" and cannot be confused with "a/b", stored as "a%2Fb".
QString EscapeName(const std::string& name) {
    QString out;
    for (QChar c : QString::fromStdString(name)) {
        if (c == u'%') {
            out += QStringLiteral("%25");
        } else if (c == u'/') {
            out += QStringLiteral("%2F");
        } else if (c == u'\\') {
            out += QStringLiteral("%5C");
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes EscapeName in a single pass, so "%252F" becomes "%2F" and is not decoded again to "/".
// The codes count in either letter case; any other "%", as in "50%" or "%41", is kept as it
// stands.
std::string UnescapeName(const QString& stored) {
    QString out;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'%' && i + 2 < stored.size()) {
            const QString code = stored.mid(i + 1, 2).toUpper();
            if (code == u"25" || code == u"2F" || code == u"5C") {
                out += code == u"25" ? u'%' : code == u"2F" ? u'/' : u'\\';
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out.toStdString();
}

// Whether a save failed in this run, and whether that was told already.
bool g_saveFailed = false;
bool g_saveFailureTaken = false;

// The "/" added here is the only one in the key, so QSettings sees exactly one group level.
QString Key(const std::string& section, const std::string& name) {
    return EscapeName(section) + u'/' + EscapeName(name);
}

}  // namespace

Registry::Registry()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            kOrganisation, kApplication)) {}

Registry::~Registry() {
    Flush();
}

// Must name the same format, scope, organisation and application as the constructor, or it would
// report another file.
std::string Registry::FilePath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication)
        .fileName()
        .toStdString();
}

std::optional<std::int32_t> Registry::ReadInt(const std::string& section,
                                              const std::string& name) const {
    const QVariant v = settings_->value(Key(section, name));
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // The range spans signed and unsigned 32-bit numbers, hence the 64-bit parse: 4294967295
    // passes and comes out as -1, while 4294967296 reads as absent.
    if (!ok || n < INT32_MIN || n > UINT32_MAX) {
        return std::nullopt;
    }
    // A double word written by another tool may come as an unsigned number.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

std::optional<std::string> Registry::ReadText(const std::string& section,
                                              const std::string& name) const {
    const QVariant v = settings_->value(Key(section, name));
    // QSettings parses an unquoted text with commas, as a hand edit may leave, into a string list;
    // that has no single text to return.
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray ||
        v.typeId() == QMetaType::QStringList) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

std::optional<Bytes> Registry::ReadBinary(const std::string& section,
                                          const std::string& name) const {
    const QVariant v = settings_->value(Key(section, name));
    // An absent value has no byte array type either, so this covers both cases. A stored empty
    // array is returned as empty Bytes, not as none.
    if (v.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const QByteArray data = v.toByteArray();
    return Bytes(data.begin(), data.end());
}

std::int32_t Registry::ReadInt(const std::string& section, const std::string& name,
                               std::int32_t fallback) const {
    return ReadInt(section, name).value_or(fallback);
}

std::string Registry::ReadText(const std::string& section, const std::string& name,
                               const std::string& fallback) const {
    return ReadText(section, name).value_or(fallback);
}

void Registry::WriteInt(const std::string& section, const std::string& name, std::int32_t value) {
    settings_->setValue(Key(section, name), value);
    written_ = true;
}

void Registry::WriteText(const std::string& section, const std::string& name,
                         const std::string& value) {
    settings_->setValue(Key(section, name), QString::fromStdString(value));
    written_ = true;
}

void Registry::WriteBinary(const std::string& section, const std::string& name,
                           const Bytes& value) {
    settings_->setValue(Key(section, name), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                       static_cast<qsizetype>(value.size())));
    written_ = true;
}

void Registry::DeleteValue(const std::string& section, const std::string& name) {
    settings_->remove(Key(section, name));
    written_ = true;
}

void Registry::DeleteSection(const std::string& section) {
    settings_->remove(EscapeName(section));
    written_ = true;
}

std::vector<std::string> Registry::ValueNames(const std::string& section) const {
    std::vector<std::string> names;
    // Lists only the values directly in the section. The group has to be closed again below,
    // because Key() builds paths from the top and an open group would be put before every later
    // key.
    settings_->beginGroup(EscapeName(section));
    for (const QString& key : settings_->childKeys()) {
        names.push_back(UnescapeName(key));
    }
    settings_->endGroup();
    return names;
}

void Registry::Flush() {
    if (!written_) {
        return;
    }
    // Create the file owner-only before QSettings first saves it; later saves keep the mode.
    const QString path = settings_->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    // Writes the pending changes now, so that status() tells how this save went; QSettings reports
    // errors only there.
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        g_saveFailed = true;
    }
    // Also narrows a file that existed before with wider permissions, which the creation step
    // above leaves alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    written_ = false;
}

// Answers once per run, not once per object: later failures stay silent after the first was taken.
std::optional<std::string> Registry::TakeSaveFailure() {
    if (!g_saveFailed || g_saveFailureTaken) {
        return std::nullopt;
    }
    g_saveFailureTaken = true;
    return FilePath();
}
