// The roster cache file: what is saved reads back, and every damaged or foreign file reads
// as none (the login then fetches the whole roster).

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/TempConfigHome.h"
#include "xmpp/RosterCache.h"

namespace {

const char* const kAccount = "alice@localhost";

RosterItem Item(const std::string& jid, const std::string& name, const std::string& group,
                int subscription, int ask) {
    RosterItem item;
    item.jid = jid;
    item.name = name;
    item.group = group;
    item.subscription = subscription;
    item.askSubscribe = static_cast<std::uint8_t>(ask);
    return item;
}

// Puts raw bytes in place of the cache file without going through Save, so a row can hold a text
// that Save would not write. The folder must already be there, since opening a QFile creates the
// file but not its folder. QVERIFY returns only from this helper: a failure here marks the test as
// failed, yet the caller runs on. The file is closed, and so flushed, when the function returns,
// before the caller loads it.
void WriteFile(const QByteArray& text) {
    QFile file(QString::fromStdString(RosterCache::FileFor(kAccount)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

}  // namespace

class RosterCacheTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempConfigHome> home;

  private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // a file, mode or owner that an earlier one left.
    void init() { home = std::make_unique<TempConfigHome>(); }

    void savedRosterReadsBack() {
        // The tab, the newline and the backslash would split or garble a line of the file if they
        // were written unescaped, so they appear in the version and in a name. Empty name and
        // group, UTF-8 bytes and a set ask flag cover the other fields.
        const CachedRoster saved{
            "ver\t7\\x",
            {Item("bob@localhost", "Bob\tthe\nbuilder\\", "Friends", 3, 0),
             Item("carol@localhost", "", "", 2, 1),
             Item("d\xc3\xa4ve@localhost", "D\xc3\xa4ve", "Caf\xc3\xa9", 0, 0)}};
        QVERIFY(RosterCache::Save(kAccount, saved));
        // Letter case of the account does not matter; the account is part of the file.
        const auto loaded = RosterCache::Load("Alice@LocalHost");
        QVERIFY(loaded);
        QCOMPARE(loaded->version, saved.version);
        // The sizes are compared before the loop because it indexes the loaded items by the saved
        // count. QCOMPARE leaves the test on a mismatch, so the loop never reaches past a shorter
        // list.
        QCOMPARE(loaded->items.size(), saved.items.size());
        for (std::size_t i = 0; i < saved.items.size(); ++i) {
            QCOMPARE(loaded->items[i].jid, saved.items[i].jid);
            QCOMPARE(loaded->items[i].name, saved.items[i].name);
            QCOMPARE(loaded->items[i].group, saved.items[i].group);
            QCOMPARE(loaded->items[i].subscription, saved.items[i].subscription);
            QCOMPARE(loaded->items[i].askSubscribe, saved.items[i].askSubscribe);
        }
        const QFileInfo file(QString::fromStdString(RosterCache::FileFor(kAccount)));
        // Qt keeps one hex digit for each class of user, with group and others in the two lowest.
        // A file of mode 0600 reads as 0x6600, which leaves 0 under the mask; 0644 reads as 0x6644
        // and would leave 0x44.
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());  // no group, others
        QCOMPARE(QFileInfo(file.path()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(file.absoluteFilePath().startsWith(home->path() + "/cache/"));
    }

    void addressesCannotLeaveTheFolder() {
        const QString file = QString::fromStdString(RosterCache::FileFor("../../x/y@z"));
        // Only the folder part is compared. If the slashes of the address survived in the file
        // name, path() would include "../../x" and differ from the folder of an ordinary account.
        QCOMPARE(QFileInfo(file).path(),
                 QFileInfo(QString::fromStdString(RosterCache::FileFor(kAccount))).path());
    }

    void damagedFilesReadAsNone_data() {
        QTest::addColumn<QByteArray>("text");
        // The other rows but "empty" and "garbage" are this text with one change, so each fails
        // for one reason. Fields are parted by tabs, and the last line holds the count of items.
        const QByteArray good =
            "Pawpalio roster 1\naccount\talice@localhost\nversion\t3\n"
            "item\tbob@localhost\tBob\tFriends\t3\t0\nend\t1\n";
        QTest::newRow("good, as a check") << good;
        QTest::newRow("empty") << QByteArray();
        // replace() changes the array it is called on, hence the copy of good in each such row.
        QTest::newRow("another format") << QByteArray(good).replace("roster 1", "roster 9");
        QTest::newRow("another account's")
            << QByteArray(good).replace("alice@localhost", "mallory@localhost");
        // The last line, "end", a tab, "1" and the newline, is 6 bytes. Cutting 7 also takes the
        // newline of the item line, so the file stops right behind the item's last field.
        QTest::newRow("cut short") << good.left(good.size() - 7);
        QTest::newRow("no line end") << good.left(good.size() - 1);
        QTest::newRow("count wrong") << QByteArray(good).replace("end\t1", "end\t2");
        QTest::newRow("no version") << QByteArray(good).replace("version\t3", "version\t");
        QTest::newRow("bad escape") << QByteArray(good).replace("\tBob\t", "\tB\\qb\t");
        // The pattern needs the trailing 0 field, so it hits the item line only and leaves the 3
        // of the version line alone.
        QTest::newRow("subscription out of range")
            << QByteArray(good).replace("\t3\t0\n", "\t4\t0\n");
        QTest::newRow("field missing") << QByteArray(good).replace("\tFriends\t3", "\tFriends");
        QTest::newRow("empty JID") << QByteArray(good).replace("bob@localhost", "");
        // The length is given because the text begins with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("garbage") << QByteArray("\x00\xff\n\n\n\n", 6);
    }
    void damagedFilesReadAsNone() {
        QFETCH(QByteArray, text);
        RosterCache::Save(kAccount, {"1", {}});  // makes the folder
        WriteFile(text);
        // Compares with the row's name, so renaming the good row means changing this string too.
        // That row also keeps the test honest: a Load that refused everything would fail it.
        QCOMPARE(RosterCache::Load(kAccount).has_value(),
                 QByteArray(QTest::currentDataTag()) == "good, as a check");
    }

    void nothingSavedReadsAsNone() { QVERIFY(!RosterCache::Load(kAccount)); }

    // A file someone else may have written is not believed, however good it looks: it could
    // hold made-up buddies. Others may read it; only writing counts.
    void onlyTheUsersOwnFileIsBelieved_data() {
        // Each change is a target and what to do to it, parted by a space; modes are octal. An
        // empty string changes nothing.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("believed");
        QTest::newRow("as saved") << "" << true;
        QTest::newRow("file readable by all") << "file 0644" << true;
        QTest::newRow("file writable by all") << "file 0666" << false;
        QTest::newRow("file writable by its group") << "file 0620" << false;
        QTest::newRow("folder writable by all") << "folder 0777" << false;
        QTest::newRow("folder writable by its group") << "folder 0770" << false;
        // The sticky bit keeps users from removing each other's files but still lets them create
        // new ones, so the folder is refused like a plain 0777 one.
        QTest::newRow("sticky folder writable by all") << "folder 01777" << false;
        QTest::newRow("file another user's") << "file owner" << false;
        QTest::newRow("folder another user's") << "folder owner" << false;
        QTest::newRow("a link to a good file") << "link" << false;
    }
    void onlyTheUsersOwnFileIsBelieved() {
        QFETCH(QString, change);
        QFETCH(bool, believed);
        QVERIFY(RosterCache::Save(kAccount, {"7", {Item("bob@localhost", "Bob", "", 3, 0)}}));
        const QString file = QString::fromStdString(RosterCache::FileFor(kAccount));
        const QByteArray path = QFile::encodeName(file);
        const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
        // "file 0644" gives "file" and "0644"; "link" gives "link" and an empty rest; the empty
        // string gives two empty parts and so reaches none of the branches below.
        const QString what = change.section(' ', 0, 0);
        const QString how = change.section(' ', 1);
        const QByteArray target = what == "file" ? path : folder;
        // Must be asked before the chmod branch: "owner" is no octal number, and toUInt would turn
        // it into mode 0.
        if (how == "owner") {
            if (geteuid() != 0) {
                QSKIP("only root can give a file to another user");
            }
            QCOMPARE(chown(target.constData(), 65534, 65534), 0);  // nobody
        } else if (what == "link") {
            // The good file moves aside within the same folder and a link takes its name.
            // Contents, owner and modes stay as saved, so being a link is the one thing left to
            // refuse.
            const QByteArray aside = path + ".aside";
            QCOMPARE(rename(path.constData(), aside.constData()), 0);
            QCOMPARE(symlink(aside.constData(), path.constData()), 0);
        } else if (!how.isEmpty()) {
            QCOMPARE(chmod(target.constData(), how.toUInt(nullptr, 8)), 0);
        }
        QCOMPARE(RosterCache::Load(kAccount).has_value(), believed);
        // A roster fetched afresh replaces what was not believed.
        chmod(folder.constData(), 0700);
        chown(folder.constData(), geteuid(), getegid());
        // Only the folder was put back. An open mode, another owner or a link is still in the
        // file's place, so Save has to leave a file there that Load accepts again.
        QVERIFY(RosterCache::Save(kAccount, {"8", {}}));
        QCOMPARE(RosterCache::Load(kAccount)->version, std::string("8"));
    }
};

QTEST_GUILESS_MAIN(RosterCacheTest)
#include "RosterCacheTest.moc"
