/*
 * Shows six dialogs one after another and checks that Tab leads through their text, combo and
 * check boxes in the order a reader's eye takes. A data row's number picks the dialog to build,
 * TabChain then collects its fields along Qt's focus chain, and ReadingOrder compares the
 * rectangles of each two neighbours. The dialog has to be on screen before that, since the
 * positions compared are those its layout has given the fields.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "aibo/AiboLink.h"
#include "aibo/ui/AiboConfigDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/CreateAccountDlg.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "tests/support/TempConfigHome.h"

namespace {

// The fields a user fills, in the order Tab visits them from the first one.
QList<QWidget*> TabChain(QDialog& dialog) {
    // Push buttons and radio buttons are left out. An editable combo box holds a line edit of its
    // own, which is skipped so that the box counts once.
    const auto isField = [&](QWidget* w) {
        return w->isVisibleTo(&dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QCheckBox*>(w)) &&
               !(qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()));
    };
    QList<QWidget*> chain;
    QWidget* w = &dialog;
    // The focus chain is a ring, so the walk ends on coming back to the dialog. The test stands at
    // the end because the walk also starts there.
    do {
        w = w->nextInFocusChain();
        if (isField(w) && !chain.contains(w)) {
            chain << w;
        }
    } while (w != &dialog);
    return chain;
}

// Rows from top to bottom, left to right within a row.
bool ReadingOrder(QDialog& dialog, const QList<QWidget*>& chain) {
    // Lists of no or one field pass without a comparison, which is why the test asks for at least
    // two.
    for (int i = 1; i < chain.size(); ++i) {
        // Fields may sit in different parents, so their corners are mapped to the dialog before
        // they are compared.
        const QRect a(chain[i - 1]->mapTo(&dialog, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(&dialog, QPoint()), chain[i]->size());
        // Fields share a row when their heights overlap, even if their tops differ. With tops 10
        // and 14 and heights of 20, 14 < 29 and 10 < 33 hold, so only the left edges decide.
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (sameRow ? b.left() < a.left() : b.top() < a.top()) {
            qWarning("Tab goes from %s to %s", qPrintable(chain[i - 1]->objectName()),
                     qPrintable(chain[i]->objectName()));
            return false;
        }
    }
    return true;
}

}  // namespace

class TabOrderTest : public QObject {
    Q_OBJECT

    TempConfigHome home;

  private slots:
    // The numbers must match the cases of the switch below; 5 is taken by its default.
    void fieldsAreVisitedInReadingOrder_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("login") << 0;
        QTest::newRow("create account") << 1;
        QTest::newRow("add buddy") << 2;
        QTest::newRow("subscription request") << 3;
        QTest::newRow("preferences") << 4;
        QTest::newRow("AIBO configuration") << 5;
    }
    void fieldsAreVisitedInReadingOrder() {
        QFETCH(int, which);
        // Declared before the dialog and so destroyed after it, because the AIBO dialog is given
        // its address.
        CAiboLink link;
        std::unique_ptr<QDialog> dialog;
        switch (which) {
            case 0:
                dialog = std::make_unique<CLoginDlg>(nullptr);
                break;
            case 1:
                dialog = std::make_unique<CCreateAccountDlg>();
                break;
            case 2:
                dialog = std::make_unique<CAddBuddyDlg>();
                break;
            case 3:
                dialog = std::make_unique<CSubscriptionRequestDlg>();
                break;
            case 4:
                dialog = std::make_unique<CPreferencesDlg>();
                break;
            default:
                dialog = std::make_unique<CAiboConfigDlg>(4, 2, "", &link, nullptr);
                break;
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QList<QWidget*> chain = TabChain(*dialog);
        QVERIFY(chain.size() >= 2);
        QVERIFY(ReadingOrder(*dialog, chain));
    }
};

QTEST_MAIN(TabOrderTest)
#include "TabOrderTest.moc"
