#pragma once

// What the files of HistoryStore share: the columns a line is read with, the bound values'
// forms and the statements every write uses. Not for use outside history/.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "history/HistoryLine.h"
#include "history/HistoryStore.h"

namespace history_sql {

// Which way a line was first met, as bits of the "met" column.
constexpr int kMetLive = 1;
constexpr int kMetArchive = 2;
constexpr std::int64_t kOldest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNewest = std::numeric_limits<std::int64_t>::max();

inline constexpr const char* kColumns =
    "id, buddy, outgoing, sender, body, sent, arrived, stanza_id, archive_id, delivered, "
    "archived";

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Empty ids are stored as NULL, so that they match nothing.
inline QVariant Id(const std::string& id) {
    return id.empty() ? QVariant() : QVariant(Q(id));
}

inline QVariant Number(std::int64_t value) {
    return QVariant(static_cast<qlonglong>(value));
}

inline void Bind(QSqlQuery& query, const std::vector<QVariant>& values) {
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
}

// A row read with kColumns.
inline HistoryLine LineOf(const QSqlQuery& row) {
    HistoryLine line;
    line.id = row.value(0).toLongLong();
    line.buddy = row.value(1).toString().toStdString();
    line.outgoing = row.value(2).toInt() != 0;
    line.from = row.value(3).toString().toStdString();
    line.body = row.value(4).toString().toStdString();
    line.sentMs = row.value(5).toLongLong();
    line.arrivedMs = row.value(6).toLongLong();
    line.stanzaId = row.value(7).toString().toStdString();
    line.archiveId = row.value(8).toString().toStdString();
    line.delivered = row.value(9).toInt() != 0;
    line.archived = row.value(10).toInt() != 0;
    return line;
}

}  // namespace history_sql

struct HistoryStore::Statements {
    explicit Statements(const QSqlDatabase& db)
        : begin(db),
          commit(db),
          rollback(db),
          insert(db),
          match(db),
          byId(db),
          update(db),
          point(db),
          forgotten(db) {}

    QSqlQuery begin, commit, rollback, insert, match, byId, update, point, forgotten;
};
