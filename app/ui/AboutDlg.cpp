/*
 * Builds the whole dialog in its constructor: an icon beside a read-only text box, with an OK
 * button below. The box is measured from the text it shows, so a change to the text or font
 * resizes the dialog by itself. The widgets are children of the dialog and are deleted with it.
 */
#include "app/ui/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/AppIcon.h"
#include "platform/ui/DialogControls.h"

const char* const CAboutDlg::kText =
    "Kennelco Pawpalio Version 1.0\r\nInstant Messenger for Sony AIBO\r\n\r\n"
    "When you chat, AIBO will enact the emoticons sent to you.\r\n"
    "Build your own emoticons and share with your friends!\r\n";

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kennelco Pawpalio"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(QStringLiteral("Kennelco Pawpalio"));

    auto* text = new QPlainTextEdit(this);
    NameControl(text, "aboutTextEdit", IDC_ABOUT_TEXT);
    text->setReadOnly(true);
    // The line ends become single \n so that the split below yields clean lines, with no \r left
    // to be measured.
    const QString shown =
        QString::fromUtf8(kText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->setPlainText(shown);
    text->setAccessibleName(QStringLiteral("About"));
    // Just large enough for the whole text, without scroll bars.
    const QFontMetrics metrics(text->font());
    // The text ends with a line break, so the split gives an empty last line that counts in the
    // height: six lines for the present text.
    const QStringList lines = shown.split('\n');
    int widest = 0;
    for (const QString& line : lines) {
        widest = qMax(widest, metrics.horizontalAdvance(line));
    }
    // Frame and document margin count on both sides, with 16 pixels to spare: a frame of 1 and a
    // margin of 4 make 2 * 5 + 16 = 26.
    const int margins = 2 * (text->frameWidth() + int(text->document()->documentMargin())) + 16;
    text->setFixedSize(widest + margins, metrics.lineSpacing() * int(lines.size()) + margins);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    MakeFixedDialog(this);
}
