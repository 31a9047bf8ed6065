/*
 * Drives the real emoticon dialog with simulated clicks and keys, and checks what it shows, what
 * its store holds and what reaches the saved catalogue. A test first writes ZIP packages and any
 * catalogue values, then builds a Dialog, whose constructor normally reads them into the store,
 * and opens it. Message boxes and file choosers are answered from a ScriptedPrompts queue, so
 * answers have to be queued before the press that asks for them. The store lives outside the
 * dialog widget, which is why edits can outlast a closed dialog while the catalogue stays
 * untouched. The last test leaves the dialog aside and compares the model pictures pixel by pixel.
 */
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "emoticons/ui/ManageEmoticonDlg.h"
#include "emoticons/ui/ModelPicture.h"
#include "platform/Registry.h"
#include "tests/emoticons/StickFixture.h"
#include "tests/support/ScriptedPrompts.h"

using namespace stick_fixture;

namespace {

// A package that has the given models' mwc.cfg and default.txt.
Entries Package(const std::string& trigger, std::initializer_list<const char*> models,
                std::initializer_list<const char*> defaults = {}) {
    // The files are empty because only their presence matters to these tests: a model with an
    // mwc.cfg gets a box that can be ticked. With no models the package holds just its trigger,
    // and its line shows "." for whichever model is chosen.
    Entries entries{{"trigger.txt", trigger}};
    for (const char* model : models) {
        entries.emplace_back(std::string(model) + "/mwc.cfg", "");
    }
    // A default.txt marks a model that "&Reset..." ticks for this package.
    for (const char* model : defaults) {
        entries.emplace_back(std::string(model) + "/default.txt", "");
    }
    return entries;
}

// A package file in the user's own emoticon folder, where "&New..." and "&Delete" act.
QString UserFile(const std::string& name) {
    // The name is appended without a separator, so this relies on UserEmoticonFolder() ending in a
    // slash.
    return QString::fromStdString(UserEmoticonFolder() + name);
}

// Call this before building a Dialog that reads at once; a package added later shows up only after
// a refresh.
void AddFile(const std::string& name, const Entries& entries) {
    WritePackage(UserFile(name), entries);
}

// The real dialog, shown and active, with the controls a test drives, on a store read from
// the emoticon folders as the program reads them (unless the test has its scan read them).
struct Dialog {
    // The body runs after the members below are initialised, so the dialog is built on an empty
    // store and the packages arrive before open() shows them. The catalogue is loaded second
    // because its saved ticks and triggers are laid over packages that must already be listed.
    explicit Dialog(bool read = true) {
        if (read) {
            store.ScanPackages();
            store.LoadCatalogue();
        }
    }
    // The order of these members matters: the scan refers to the store and the dialog to the scan,
    // so each is built after, and destroyed before, what it uses. The control pointers come last
    // because their initialisers search the finished dialog.
    EmoticonStore store;
    PackageScan scan{store};
    CManageEmoticonDlg dialog{scan};
    QListWidget* list = control<QListWidget>("emoticonList");
    QLineEdit* edit = control<QLineEdit>("triggerEdit");

    // The controls exist once the dialog is polished, as it is before it is first shown.
    template <class Control>
    Control* control(const char* name) {
        dialog.ensurePolished();
        // The result is null unless a child has both this object name and this type, and callers
        // use it unchecked.
        return dialog.findChild<Control*>(name);
    }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    QRadioButton* model(const char* name) { return control<QRadioButton>(name); }

    // Focus and mnemonics work only in the active window, so this waits for activation. It returns
    // false on a timeout, hence the QVERIFY around the calls.
    bool open() {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }
    QStringList lines() const {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
        }
        return texts;
    }
    // Per line: "x" ticked, "-" unticked, "." a box that cannot be ticked.
    QString boxes() const {
        QString marks;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* line = list->item(i);
            // Whether the box can be ticked is tested first, so a line without one reads "." even
            // if its package is selected in the store.
            marks += !(line->flags() & Qt::ItemIsUserCheckable) ? '.'
                     : line->checkState() == Qt::Checked        ? 'x'
                                                                : '-';
        }
        return marks;
    }
    // A click on the line's check box, where a user would click.
    void clickBox(int row) {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself. The x position is the middle of the indicator: with a focus margin of 2
        // and an indicator 16 wide it is left + 2 + 1 + 8 = left + 11.
        const QRect rect = list->visualItemRect(list->item(row));
        const QStyle* style = list->style();
        const int x = rect.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1 +
                      style->pixelMetric(QStyle::PM_IndicatorWidth) / 2;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
    }
    // The centre of the line lies to the right of its check box, so this selects the line without
    // toggling it.
    void clickLine(int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Types into the trigger field and leaves it with Tab, as a user would.
    void typeTrigger(const QString& text) {
        // With the old text selected, both branches below replace it whole. The closing Tab
        // matters as much as the text: leaving the field is what hands the trigger to the store.
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            // Pasted: characters that keys cannot type get in too.
            edit->insert(text);
        }
        QTest::keyClick(edit, Qt::Key_Tab);
    }
};

// Relies on list rows and store packages being in the same order, and on the row being in range.
// It returns the whole mask, including bits of models that are not on display.
std::uint32_t Selected(const Dialog& d, int row) {
    return d.dialog.Store().packages[static_cast<std::size_t>(row)].selectedModels;
}

// Any value in the section counts, so this tells something only in tests that write no catalogue
// values themselves.
bool Saved() {
    return !Registry().ValueNames(CATALOGUE_SECTION).empty();
}

}  // namespace

// The Select Emoticons dialog driven like a user would, in a data folder of the test's own
// with scripted message boxes and choosers.
class ManageEmoticonDlgTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before every test function and every data row, so no packages or
    // catalogue values carry over from one to the next.
    void init() { data_ = std::make_unique<DataFolder>(); }
    void cleanup() {
        // This has to be asked while the folder still exists. A failing QVERIFY returns at once,
        // and the folder then stays until the next init() replaces it.
        QVERIFY(data_->tempIsEmpty());
        data_.reset();
    }

    void showsItsControlsInReadingOrder() {
        AddFile("a.zip", Package("a", {"ers-7"}));
        ScriptedPrompts prompts;
        Dialog d;
        QVERIFY(d.open());
        QCOMPARE(d.dialog.windowTitle(), QString("Select Emoticons"));
        QStringList labels;
        for (const QLabel* label : d.dialog.findChildren<QLabel*>()) {
            // The note about reading packages is a label too, but it is hidden once there is
            // nothing left to read, so only visible labels are compared.
            if (label->isVisible()) {
                labels << label->text().remove('&');
            }
        }
        QCOMPARE(labels, (QStringList{"Aibo type :", "Choose your Emoticons :",
                                      "Emoticon Trigger :", CManageEmoticonDlg::kTicksNote}));
        QStringList buttons;
        // QAbstractButton covers radio and push buttons alike. Unlike the labels, their texts keep
        // the "&", so the mnemonics tried further down are pinned here too.
        for (const QAbstractButton* button : d.dialog.findChildren<QAbstractButton*>()) {
            buttons << button->text();
        }
        QCOMPARE(buttons, (QStringList{"ERS-&7/7B", "ERS-&310/311", "ERS-&220/220A",
                                       "ERS-2&10/210A", "&New...", "&Delete", "&Reset...",
                                       "Re&fresh", "&Install on Memory Stick", "Cancel"}));

        // The trigger field waits for a line to edit.
        QVERIFY(!d.edit->isEnabled());
        d.clickLine(0);
        QVERIFY(d.edit->isEnabled());
        // Tab from the chosen model visits every control once, row by row, left to right.
        d.model("ers7Button")->setFocus(Qt::TabFocusReason);
        QList<QWidget*> chain{QApplication::focusWidget()};
        // The radio buttons share one tab stop, which leaves nine stops in all. Nine Tabs after
        // the starting entry make ten, and the tenth has to be ers7Button again. The trigger field
        // is among them only because a line was selected above; while disabled it would be
        // skipped.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            chain << QApplication::focusWidget();
        }
        QStringList names;
        for (const QWidget* w : chain) {
            names << w->objectName();
        }
        QCOMPARE(names, (QStringList{"ers7Button", "emoticonList", "newButton", "deleteButton",
                                     "resetButton", "refreshButton", "triggerEdit", "installButton",
                                     "cancelButton", "ers7Button"}));
        // The bound leaves out the last step, which wraps back to the start and so goes up.
        // Positions are mapped to the dialog because the controls may have different parents. Two
        // controls share a row when their heights overlap: tops 10 and 12 with bottoms 33 and 35
        // do, as 12 < 33 and 10 < 35, so the second must lie further right.
        for (int i = 1; i < chain.size() - 1; ++i) {
            const QRect a(chain[i - 1]->mapTo(&d.dialog, QPoint()), chain[i - 1]->size());
            const QRect b(chain[i]->mapTo(&d.dialog, QPoint()), chain[i]->size());
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            QVERIFY2(sameRow ? b.left() > a.left() : b.top() > a.top(), qPrintable(names[i]));
        }
        // Every control has a name for screen readers, the picture included.
        for (QWidget* w : d.dialog.findChildren<QWidget*>()) {
            // What can take focus is checked; the picture is let in by name, whatever its focus
            // policy.
            if (w->focusPolicy() != Qt::NoFocus || w->objectName() == "modelPicture") {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                QVERIFY2(a != nullptr && !a->text(QAccessible::Name).isEmpty(),
                         qPrintable(w->objectName()));
            }
        }

        // Each control's mnemonic reaches it.
        QTest::keyClick(&d.dialog, Qt::Key_E, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), d.list);
        QTest::keyClick(&d.dialog, Qt::Key_T, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), d.edit);
        QTest::keyClick(&d.dialog, Qt::Key_2, Qt::AltModifier);
        // A button's mnemonic clicks it with a short animation, so the result comes from the event
        // loop a moment later and has to be waited for. The digit is the underlined one, not the
        // index: Alt+2 picks the ERS-220 at index 2, but Alt+1 the ERS-210 at index 3.
        QTRY_COMPARE(d.dialog.modelIndex(), 2);
        QTest::keyClick(&d.dialog, Qt::Key_1, Qt::AltModifier);
        QTRY_COMPARE(d.dialog.modelIndex(), 3);
        QTest::keyClick(&d.dialog, Qt::Key_3, Qt::AltModifier);
        QTRY_COMPARE(d.dialog.modelIndex(), 1);
        QTest::keyClick(&d.dialog, Qt::Key_7, Qt::AltModifier);
        QTRY_COMPARE(d.dialog.modelIndex(), 0);
        // Each of these three asks before acting; the queued No leaves the list as it is for the
        // next key.
        for (Qt::Key key : {Qt::Key_D, Qt::Key_R, Qt::Key_F}) {
            prompts.answer(Prompts::Answer::No);
            QTest::keyClick(&d.dialog, key, Qt::AltModifier);
        }
        QTest::keyClick(&d.dialog, Qt::Key_N, Qt::AltModifier);
        // Nothing is ticked: the installation says so.
        QTest::keyClick(&d.dialog, Qt::Key_I, Qt::AltModifier);
        // Three questions and the installation's message make four. The chooser opened by Alt+N is
        // counted separately, in fileChoices.
        QTRY_COMPARE(prompts.shown.size(), std::size_t(4));
        QCOMPARE(prompts.texts(),
                 (std::vector<std::string>{
                     "Do you really want to delete this emoticon from disk?",
                     "Do you really want to reset selections to default settings?",
                     "Refresh emoticon list and lose recent changes?",
                     "No emoticon selected!  Please select at least one emoticon to install."}));
        QCOMPARE(prompts.fileChoices.size(), std::size_t(1));
        for (const Prompts::Message& m : prompts.shown) {
            QCOMPARE(m.owner, &d.dialog);
        }
        QVERIFY(d.dialog.isVisible());
    }

    void boxesFollowTheChosenModel() {
        AddFile("a.zip", Package("a", {"ers-7", "ers-210"}));
        AddFile("b.zip", Package("b", {"ers-210"}));
        AddFile("c.zip", Package("c", {}));
        {
            // Written before the Dialog is built, since its constructor loads the catalogue.
            Registry catalogue;
            catalogue.WriteInt(CATALOGUE_SECTION, "a.zip", MODEL_ERS7 | MODEL_ERS210);
            // Selected for a model it has nothing for (a hand-edited catalogue): never ticked.
            catalogue.WriteInt(CATALOGUE_SECTION, "b.zip", MODEL_ERS210 | MODEL_ERS7);
        }
        ScriptedPrompts prompts;
        Dialog d;
        QVERIFY(d.open());
        QCOMPARE(d.lines(), (QStringList{"a.zip a", "b.zip b", "c.zip c"}));
        // The ERS-7 is chosen at first. The first package has files for it and its bit set; the
        // second has the bit but no files, and the third has no models.
        QCOMPARE(d.boxes(), QString("x.."));
        auto* picture = d.dialog.findChild<ModelPictureCtrl*>("modelPicture");
        QCOMPARE(picture->model(), MODEL_ERS7);
        // A box that cannot be ticked stays so; its line can still be selected.
        d.clickBox(1);
        QCOMPARE(d.boxes(), QString("x.."));
        // The click selects the line but leaves the mask whole, even the ERS-7 bit that the
        // package has no files for.
        QCOMPARE(Selected(d, 1), MODEL_ERS210 | MODEL_ERS7);
        QCOMPARE(d.edit->text(), QString("b"));

        QTest::mouseClick(d.model("ers210Button"), Qt::LeftButton);
        QCOMPARE(d.dialog.modelIndex(), 3);
        QCOMPARE(picture->model(), MODEL_ERS210);
        QCOMPARE(d.boxes(), QString("xx."));
        // Clears the ERS-210 bit from ERS-7 | ERS-210, leaving ERS-7 alone, which is why the box
        // is ticked again once that model is back.
        d.clickBox(0);
        QCOMPARE(d.boxes(), QString("-x."));
        // Only the chosen model's bit changes.
        QCOMPARE(Selected(d, 0), MODEL_ERS7);
        QTest::mouseClick(d.model("ers7Button"), Qt::LeftButton);
        QCOMPARE(d.boxes(), QString("x.."));
        QTest::mouseClick(d.model("ers220Button"), Qt::LeftButton);
        QCOMPARE(picture->model(), MODEL_ERS220);
        QCOMPARE(d.boxes(), QString("..."));
        QVERIFY(prompts.shown.empty());
    }

    void togglingABoxSelectsItsLine() {
        for (const char* name : {"a", "b", "c"}) {
            AddFile(std::string(name) + ".zip", Package(name, {"ers-7"}));
        }
        Dialog d;
        QVERIFY(d.open());
        d.clickLine(0);
        QCOMPARE(d.dialog.currentIndex(), 0);
        d.clickBox(2);
        QCOMPARE(d.list->currentRow(), 2);
        QCOMPARE(d.dialog.currentIndex(), 2);
        QCOMPARE(d.edit->text(), QString("c"));
        QCOMPARE(d.boxes(), QString("--x"));
        // The line that was selected before the click must not take the tick.
        QCOMPARE(Selected(d, 0), 0u);
        QCOMPARE(Selected(d, 2), MODEL_ERS7);
        // The space bar toggles the selected line's box.
        d.list->setFocus();
        // Up moves from row 2 to row 1, so the space bar acts on the middle line.
        QTest::keyClick(d.list, Qt::Key_Up);
        QTest::keyClick(d.list, Qt::Key_Space);
        QCOMPARE(d.boxes(), QString("-xx"));
        QTest::keyClick(d.list, Qt::Key_Space);
        QCOMPARE(d.boxes(), QString("--x"));
        QCOMPARE(Selected(d, 1), 0u);
    }

    void triggersAreStoredAsTyped_data() {
        QTest::addColumn<QByteArray>("packageTrigger");
        QTest::addColumn<QString>("typed");  // null: the field is only entered and left
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("line");
        QTest::newRow("spaces kept") << QByteArray("wag") << QString("  wag  wag ")
                                     << QByteArray("  wag  wag ") << QString("p.zip   wag  wag ");
        // QString("") is empty but not null, so this row really clears the field, while the
        // QString() rows below leave the text alone.
        QTest::newRow("emptied") << QByteArray("wag") << QString("") << QByteArray()
                                 << QString("p.zip ");
        // The list cuts a long trigger to 200 characters and an ellipsis; the store keeps all of
        // it.
        QTest::newRow("10,000 characters")
            << QByteArray("wag") << QString(10000, 'w') << QByteArray(10000, 'w')
            << "p.zip " + QString(200, 'w') + QChar(0x2026);
        // QLineEdit holds 32,767 characters unless told otherwise, so 40,000 would come back
        // shortened if the dialog left that limit in place.
        QTest::newRow("beyond a text field's usual limit")
            << QByteArray("wag") << QString(40000, 'w') << QByteArray(40000, 'w')
            << "p.zip " + QString(200, 'w') + QChar(0x2026);
        // The literal is split because "\x01c" would be read as one hexadecimal escape. The list
        // shows a control character as 0x2400 plus its code: tab, 9, becomes 0x2409 and 1 becomes
        // 0x2401.
        QTest::newRow("control characters")
            << QByteArray("wag")
            << QString(
                   "a\tb\x01"
                   "c")
            << QByteArray(
                   "a\tb\x01"
                   "c")
            << QString("p.zip a") + QChar(0x2409) + "b" + QChar(0x2401) + "c";
        // A line edit holds a single line, so text written back from the field could lose the
        // breaks. Passing through it without typing must leave the stored bytes alone.
        QTest::newRow("line breaks, untouched")
            << QByteArray("one\r\ntwo") << QString() << QByteArray("one\r\ntwo")
            << QString("p.zip one") + QChar(0x240D) + QChar(0x240A) + "two";
        // In the list a direction override would reorder the text around it, so it shows as U+FFFD
        // there and stays unchanged in the store.
        QTest::newRow("direction override, untouched")
            << QByteArray("gaw\u202e") << QString() << QByteArray("gaw\u202e")
            << QString("p.zip gaw") + QChar(0xFFFD);
        // The lone byte 0xE9 decodes to U+FFFD. Storing the decoded text would turn that one byte
        // into three, so the original has to survive.
        QTest::newRow("not UTF-8, untouched")
            << QByteArray("caf\xe9") << QString() << QByteArray("caf\xe9")
            << QString("p.zip caf") + QChar(0xFFFD);
    }
    void triggersAreStoredAsTyped() {
        QFETCH(QByteArray, packageTrigger);
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        QFETCH(QString, line);
        AddFile("p.zip", Package(packageTrigger.toStdString(), {"ers-7"}));
        // A second package shows that an edit reaches the selected line and no other.
        AddFile("q.zip", Package("q", {"ers-7"}));
        Dialog d;
        QVERIFY(d.open());
        d.clickLine(0);
        if (typed.isNull()) {
            d.edit->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(d.edit, Qt::Key_Tab);
        } else {
            d.typeTrigger(typed);
        }
        // Compared as bytes, since a QString would hide the difference between a broken byte and
        // its replacement character.
        QCOMPARE(QByteArray::fromStdString(d.dialog.Store().packages[0].trigger), stored);
        QCOMPARE(d.list->item(0)->text(), line);
        QCOMPARE(d.dialog.Store().packages[1].trigger, std::string("q"));
        // Typed again right after the list was redrawn: the selected line takes it too.
        d.typeTrigger("again");
        QCOMPARE(d.dialog.Store().packages[0].trigger, std::string("again"));
        QCOMPARE(d.list->item(0)->text(), QString("p.zip again"));
        QVERIFY(!Saved());
    }

    void aTriggerTooLongToEditIsShownCutAndKept() {
        // Well beyond the 40,000 characters that the test above can still edit.
        const std::string huge(200000, 'h');
        AddFile("h.zip", Package(huge, {"ers-7"}));
        Dialog d;
        QVERIFY(d.open());
        d.clickLine(0);
        QVERIFY(d.edit->isReadOnly());
        // The field holds the same cut text as the list. Were it taken back on leaving, 200,000
        // characters would shrink to 201, so the field is read-only and typeTrigger() below must
        // not change the store.
        QCOMPARE(d.edit->text(), QString(200, 'h') + QChar(0x2026));
        d.typeTrigger("short");
        QCOMPARE(d.dialog.Store().packages[0].trigger, huge);
        QCOMPARE(d.list->item(0)->text(), "h.zip " + QString(200, 'h') + QChar(0x2026));
    }

    // Enter in the trigger field takes the text, on a button presses it, elsewhere is OK.
    void enterTakesTheTriggerPressesAButtonOrSaves_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saves");
        QTest::newRow("trigger field") << "triggerEdit" << false << false;
        QTest::newRow("Cancel") << "cancelButton" << true << false;
        QTest::newRow("the list") << "emoticonList" << true << true;
        QTest::newRow("a model") << "ers7Button" << true << true;
    }
    void enterTakesTheTriggerPressesAButtonOrSaves() {
        QFETCH(QString, focus);
        QFETCH(bool, closes);
        QFETCH(bool, saves);
        AddFile("a.zip", Package("a", {"ers-7"}));
        ScriptedPrompts prompts;
        Dialog d;
        QVERIFY(d.open());
        d.clickLine(0);
        d.clickBox(0);
        d.edit->setFocus(Qt::MouseFocusReason);
        // Not yet in the store: the text is taken either by Enter in the field or when the focus
        // leaves it.
        d.edit->setText("typed");
        auto* target = d.dialog.findChild<QWidget*>(focus);
        // In the first row the target is the field itself, so nothing is taken until Return. In
        // the others this move already hands over "typed", so even Cancel finds it in the store,
        // though not in the catalogue.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(d.dialog.isVisible(), !closes);
        QCOMPARE(d.dialog.Store().packages[0].trigger, std::string("typed"));
        QCOMPARE(Saved(), saves);
        QVERIFY(prompts.shown.empty());
        if (closes) {
            QCOMPARE(d.dialog.result(), int(saves ? QDialog::Accepted : QDialog::Rejected));
        } else {
            QCOMPARE(d.list->item(0)->text(), QString("a.zip typed"));
        }
        if (saves) {
            const Registry catalogue;
            // The box was ticked with the ERS-7 chosen, and 8 is that model's bit. A result of -1
            // would mean that no value was written.
            QCOMPARE(catalogue.ReadInt(CATALOGUE_SECTION, "a.zip", -1), 8);
            QCOMPARE(catalogue.ReadText(CATALOGUE_SECTION, "a.zip.trigger", ""), "typed");
        }
    }

    // Opened while the packages are read, it says so and offers nothing that would change
    // them; Enter closes it without saving the (empty) list over the user's catalogue. Once
    // read, the packages show with their saved ticks.
    void openedWhileReadingShowsThePackagesOnceRead() {
        AddFile("a.zip", Package("a", {"ers-7"}));
        AddFile("b.zip", Package("b", {"ers-7"}));
        Registry().WriteInt(CATALOGUE_SECTION, "a.zip", 8);
        // Nothing is read here, so the store stays empty until the scan below delivers.
        Dialog d(false);
        auto* note = d.control<QLabel>("readingNoteLabel");
        const QStringList changing{"newButton", "deleteButton", "resetButton", "refreshButton",
                                   "installButton"};
        // The worker's list is delivered through the event loop. open() waits in that loop and
        // could let it in, so plain show() is used until the reading state has been checked.
        d.scan.Start(EMOTICON_FOLDER);
        d.dialog.show();  // before the event loop can bring the list
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("Reading the emoticon packages..."));
        QCOMPARE(d.list->count(), 0);
        QVERIFY(!d.list->isEnabled() && !d.edit->isEnabled());
        for (const QString& name : changing) {
            QVERIFY2(!d.button(qPrintable(name))->isEnabled(), qPrintable(name));
        }
        // Choosing a model changes no package, so it stays available.
        QVERIFY(d.model("ers210Button")->isEnabled());
        QTest::keyClick(&d.dialog, Qt::Key_Return);
        QVERIFY(!d.dialog.isVisible());
        // Saving the empty list would have dropped this value, and the read would give -1.
        QCOMPARE(Registry().ReadInt(CATALOGUE_SECTION, "a.zip", -1), 8);

        QVERIFY(d.open());
        QTRY_COMPARE(d.lines(), (QStringList{"a.zip a", "b.zip b"}));
        // The saved 8 ticks the first package for the ERS-7; the second has no saved value.
        QCOMPARE(d.boxes(), QString("x-"));
        QVERIFY(!note->isVisible());
        QVERIFY(d.list->isEnabled());
        for (const QString& name : changing) {
            QVERIFY2(d.button(qPrintable(name))->isEnabled(), qPrintable(name));
        }
    }

    void cancelKeepsTheChangesUnsaved() {
        AddFile("a.zip", Package("a", {"ers-7", "ers-210"}));
        AddFile("b.zip", Package("b", {"ers-210"}));
        Dialog d;
        QVERIFY(d.open());
        QTest::mouseClick(d.model("ers210Button"), Qt::LeftButton);
        // Ticks the second package for the ERS-210 only; the first stays unticked, which gives
        // "-x" after reopening.
        d.clickBox(1);
        d.clickLine(0);
        d.typeTrigger("edited");
        QTest::mouseClick(d.button("cancelButton"), Qt::LeftButton);
        QVERIFY(!d.dialog.isVisible());
        QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
        QVERIFY(!Saved());
        // Cancel skips the saving but does not undo: the edit stays in the store, and reopening
        // shows it.
        QCOMPARE(d.dialog.Store().packages[0].trigger, std::string("edited"));

        // Opened again: the same model, ticks, selection and trigger.
        QVERIFY(d.open());
        QCOMPARE(d.dialog.modelIndex(), 3);
        QVERIFY(d.model("ers210Button")->isChecked());
        QCOMPARE(d.boxes(), QString("-x"));
        QCOMPARE(d.list->currentRow(), 0);
        QCOMPARE(d.edit->text(), QString("edited"));
        QTest::keyClick(&d.dialog, Qt::Key_Escape);
        QVERIFY(!d.dialog.isVisible());
        QVERIFY(!Saved());
    }

    void packageButtonsRedrawTheList() {
        // Of the packages used here, a.zip and c.zip have a default.txt and b.zip has none, which
        // decides what the reset ticks later.
        AddFile("a.zip", Package("a", {"ers-7"}, {"ers-7"}));
        AddFile("b.zip", Package("b", {"ers-7"}));
        WritePackage("elsewhere/b.zip", Package("b2", {"ers-7"}));
        WritePackage("elsewhere/c.zip", Package("c", {"ers-7"}, {"ers-7"}));
        ScriptedPrompts prompts;
        Dialog d;
        QVERIFY(d.open());
        // "&Delete" without a line asks nothing.
        QTest::mouseClick(d.button("deleteButton"), Qt::LeftButton);
        QVERIFY(prompts.shown.empty());
        // Ticked so that the replacement by the other b.zip can show that the tick is kept.
        d.clickBox(1);
        // "&New...": a new line; a file of a listed name takes that line, ticks kept.
        prompts.files.push_back(QDir::current().filePath("elsewhere/c.zip").toStdString());
        prompts.files.push_back(QDir::current().filePath("elsewhere/b.zip").toStdString());
        // The last chooser is closed without a file, which must leave the list as it is. The
        // choices are used in order: c.zip for the mnemonic, then b.zip and nothing for the two
        // clicks.
        prompts.files.push_back(std::nullopt);
        // Pressed by its mnemonic while a trigger is typed: the trigger is kept.
        d.clickLine(0);
        d.edit->setFocus(Qt::MouseFocusReason);
        d.edit->setText("typed");
        QTest::keyClick(&d.dialog, Qt::Key_N, Qt::AltModifier);
        // The mnemonic's click comes late, so this waits for its chooser before the next presses
        // use up the queue.
        QTRY_COMPARE(prompts.fileChoices.size(), std::size_t(1));
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(d.button("newButton"), Qt::LeftButton);
        }
        QCOMPARE(d.lines(), (QStringList{"a.zip typed", "b.zip b2", "c.zip c"}));
        QCOMPARE(d.boxes(), QString("-x-"));
        QCOMPARE(d.list->currentRow(), 0);
        // "&Delete" of the selected line: the line after it is selected then.
        d.clickLine(1);
        prompts.answer(Prompts::Answer::Yes);
        QTest::mouseClick(d.button("deleteButton"), Qt::LeftButton);
        QCOMPARE(d.lines(), (QStringList{"a.zip typed", "c.zip c"}));
        QVERIFY(!QFile::exists(UserFile("b.zip")));
        // With b.zip gone, c.zip moves up from row 2 to row 1, so the row number stays the same
        // while the trigger shown changes.
        QCOMPARE(d.list->currentRow(), 1);
        QCOMPARE(d.edit->text(), QString("c"));
        // "&Reset...": the packages' own ticks.
        prompts.answer(Prompts::Answer::Yes);
        QTest::mouseClick(d.button("resetButton"), Qt::LeftButton);
        QCOMPARE(d.boxes(), QString("xx"));
        // "Re&fresh": what the folder and the saved catalogue hold, also what changed behind
        // the dialog's back.
        QVERIFY(QFile::remove(UserFile("a.zip")));
        AddFile("d.zip", Package("d", {}));
        prompts.answer(Prompts::Answer::Yes);
        QTest::mouseClick(d.button("refreshButton"), Qt::LeftButton);
        // The refresh reads the folder on a worker, so the new list has to be waited for.
        QTRY_COMPARE(d.lines(), (QStringList{"c.zip c", "d.zip d"}));
        // The reset had ticked c.zip, but that was never saved, so the refresh loses it. The new
        // d.zip has no models and shows ".".
        QCOMPARE(d.boxes(), QString("-."));
        QCOMPARE(prompts.texts(), (std::vector<std::string>{
                                      "Do you really want to delete this emoticon from disk?",
                                      "Do you really want to reset selections to default settings?",
                                      "Refresh emoticon list and lose recent changes?"}));
        QVERIFY(!Saved());
    }

    // Each model has a picture of its own, and it fills its box at every scale.
    void picturesDifferByModel() {
        const auto render = [](std::uint32_t model, qreal scale) {
            // The size is in device pixels, 360 x 270 at scale 3. With the pixel ratio set, the
            // painter still works in a box of 120 x 90, so the same call draws at either scale.
            QImage image(QSize(120, 90) * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            // A new QImage has undefined contents; without the fill, leftover pixels would count
            // as differences.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            PaintModelPicture(painter, QRectF(0, 0, 120, 90), model);
            return image;
        };
        const auto covered = [](const QImage& a, const QImage& b) {
            // Gives the share of differing pixels, from 0 to 1. Both images must have the same
            // size, as the loops take their bounds from the first.
            int differing = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    differing += a.pixel(x, y) != b.pixel(x, y);
                }
            }
            return double(differing) / (a.width() * a.height());
        };
        const std::uint32_t models[] = {MODEL_ERS7, MODEL_ERS31X, MODEL_ERS220, MODEL_ERS210};
        for (qreal scale : {1.0, 3.0}) {
            // Model 0 serves as the reference. At scale 1 there are 10,800 pixels, so a picture
            // has to differ from it in more than 2,160.
            const QImage empty = render(0, scale);
            for (std::uint32_t a : models) {
                QVERIFY(covered(render(a, scale), empty) > 0.2);
                for (std::uint32_t b : models) {
                    // Takes each pair once, six in all, and skips comparing a picture with itself,
                    // which would give 0.
                    if (a < b) {
                        QVERIFY2(covered(render(a, scale), render(b, scale)) > 0.15,
                                 qPrintable(QString("%1 and %2").arg(a).arg(b)));
                    }
                }
            }
        }
    }

  private:
    // Qt Test runs all functions on one object, so the folder is held by pointer and replaced for
    // each of them.
    std::unique_ptr<DataFolder> data_;
};

// The class with Q_OBJECT is defined in a .cpp, so its meta-object code has to be included after
// it for the test to link.
QTEST_MAIN(ManageEmoticonDlgTest)
#include "ManageEmoticonDlgTest.moc"
