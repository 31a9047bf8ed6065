/*
 * Checks how per-buddy choices combine into who may enact, and that they outlast the policy object
 * that set them. One test walks a single policy through a chain of changes, so each expected
 * string depends on all the calls before it. The other passes state between separate objects
 * through the registry.
 */
#include <QTest>

#include "chat/EnactPolicy.h"
#include "platform/Registry.h"
#include "tests/support/TempConfigHome.h"

namespace {

// The three initials must differ, since Enacting tells the buddies apart by first letter alone.
const std::string kAnn = "ann@kennelco.example";
const std::string kBob = "bob@kennelco.example";
const std::string kCyd = "cyd@kennelco.example";

// Which of the three buddies may enact, as a string of their initials.
std::string Enacting(const EnactPolicy& policy) {
    std::string out;
    for (const std::string& jid : {kAnn, kBob, kCyd}) {
        if (policy.ShouldEnact(jid)) {
            out += jid[0];
        }
    }
    return out;
}

}  // namespace

class EnactPolicyTest : public QObject {
    Q_OBJECT

  private slots:
    void choicesDecideWhoEnacts() {
        TempConfigHome home;
        EnactPolicy policy;
        QCOMPARE(Enacting(policy), std::string("abc"));
        QCOMPARE(policy.Choice(kAnn), EnactChoice::AllBuddies);

        policy.SetChoice(kBob, EnactChoice::NotEnact);
        QCOMPARE(Enacting(policy), std::string("ac"));
        policy.SetChoice(kAnn, EnactChoice::ThisBuddyOnly);
        QCOMPARE(Enacting(policy), std::string("a"));
        // One buddy only replaces the earlier one.
        policy.SetChoice("CYD@Kennelco.Example", EnactChoice::ThisBuddyOnly);
        // The mixed-case address set above counts as kCyd, so letter case does not matter.
        QCOMPARE(Enacting(policy), std::string("c"));
        // Ann was displaced, not muted, so she falls back to the default.
        QCOMPARE(policy.Choice(kAnn), EnactChoice::AllBuddies);
        QCOMPARE(policy.Choice(kCyd), EnactChoice::ThisBuddyOnly);
        // All buddies ends it; the muted buddy stays muted.
        policy.SetChoice(kAnn, EnactChoice::AllBuddies);
        QCOMPARE(Enacting(policy), std::string("ac"));
        // Muting the only buddy leaves everyone else enacting.
        policy.SetChoice(kCyd, EnactChoice::ThisBuddyOnly);
        policy.SetChoice(kCyd, EnactChoice::NotEnact);
        // Bob is still muted from the start and Cyd is now too, which leaves "a".
        QCOMPARE(Enacting(policy), std::string("a"));
        policy.SetChoice(kBob, EnactChoice::AllBuddies);
        QCOMPARE(Enacting(policy), std::string("ab"));
    }

    void choicesAreRemembered() {
        TempConfigHome home;
        {
            // The scope ends this policy before the registry is read.
            EnactPolicy policy;
            policy.SetChoice(kAnn, EnactChoice::NotEnact);
            policy.SetChoice(kBob, EnactChoice::ThisBuddyOnly);
        }
        {
            Registry registry;
            QCOMPARE(registry.ValueNames("Emoticon Enactment"),
                     (std::vector<std::string>{kAnn, kBob}));
            // Neither the text "only" nor the number 7 is a valid choice; both must read as
            // AllBuddies.
            registry.WriteText("Emoticon Enactment", "odd@kennelco.example", "only");
            registry.WriteInt("Emoticon Enactment", "odder@kennelco.example", 7);
        }
        // Built only now, so it has to load what was stored above.
        EnactPolicy policy;
        QCOMPARE(policy.Choice(kAnn), EnactChoice::NotEnact);
        QCOMPARE(policy.Choice(kBob), EnactChoice::ThisBuddyOnly);
        QCOMPARE(policy.Choice("odd@kennelco.example"), EnactChoice::AllBuddies);
        QCOMPARE(policy.Choice("odder@kennelco.example"), EnactChoice::AllBuddies);
        QCOMPARE(Enacting(policy), std::string("b"));
    }
};

QTEST_GUILESS_MAIN(EnactPolicyTest)
#include "EnactPolicyTest.moc"
