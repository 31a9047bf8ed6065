#pragma once

// Making a slixmpp buddy and the session's user buddies of each other, as clients do;
// checked with QTest's macros, so used inside a test function.

#include <QTest>

#include "tests/support/SlixmppBuddy.h"
#include "xmpp/JabberSession.h"

inline const RosterItem* FindBuddy(CJabberSession& session, const std::string& jid) {
    const auto index = session.Roster().FindItem(jid);
    return index ? &session.Roster()[*index] : nullptr;
}

inline bool PresenceFrom(SlixmppBuddy& buddy, const std::string& bareJid, const QString& type) {
    const QString from = QString::fromStdString(bareJid);
    return buddy
        .waitFor(
            [&](const BuddyStanza& s) {
                return s.kind == "presence" && s.from.startsWith(from) && s.type == type;
            },
            15000)
        .has_value();
}

// The session's user adds the buddy; the buddy accepts and asks back, as clients do.
// Whether the server keeps the user's early grant or not, the user is not asked and both
// see each other.
inline void Befriend(CJabberSession& session, const std::string& ownJid, SlixmppBuddy& buddy,
                     const std::string& nickname, const std::string& group) {
    QCOMPARE(session.SetRosterItem(buddy.jid(), nickname, group, true), 0);
    QVERIFY(PresenceFrom(buddy, ownJid, "subscribe"));
    buddy.sendRaw("<presence to='" + ownJid + "' type='subscribed'/>");
    buddy.sendRaw("<presence to='" + ownJid + "' type='subscribe'/>");
    QVERIFY(QTest::qWaitFor(
        [&] {
            const RosterItem* item = FindBuddy(session, buddy.jid());
            return item != nullptr && item->subscription == 3;
        },
        15000));
    QVERIFY(PresenceFrom(buddy, ownJid, ""));  // the user is seen
    const RosterItem* item = FindBuddy(session, buddy.jid());
    QCOMPARE(item->requestPending, std::uint8_t(0));  // never asked
    QCOMPARE(item->name, nickname);
    QCOMPARE(item->group, group);
}
