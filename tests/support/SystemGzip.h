#pragma once

#include <QByteArray>
#include <QString>

// The system's own gzip, an implementation the program does not share, for fixtures of the
// robot maker's compressed files and for checking what the program compressed.

// The bytes compressed from a file of that name, so that the header keeps the name as the
// robot maker's files do.
QByteArray Gzipped(const QByteArray& bytes, const QString& name);
// What the bytes unpack to; empty when gzip refuses them.
QByteArray Gunzipped(const QByteArray& bytes);
// The original name a gzip header keeps, or "" when it has none.
QByteArray GzipName(const QByteArray& bytes);
