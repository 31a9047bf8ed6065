/*
 * Builds the dialog's controls, reads them back into model_, channel_ and address_ on OK or
 * "Connect Wi-Fi", and shows the link's status from a timer. The two tables pair each list text
 * with its number; they fill the lists and later turn the shown text back into a number. OK only
 * closes the dialog with the values read, and the caller applies them, whereas "Connect Wi-Fi"
 * applies them through the owner while the dialog stays open.
 */
#include "aibo/ui/AiboConfigDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "aibo/AiboLink.h"
#include "aibo/ui/AiboSettingsOwner.h"

namespace {

struct ListEntry {
    const char* text;
    int number;
};

// In the order the lists show them.
constexpr ListEntry MODELS[] = {{"ERS-7", AiboModel::Ers7},
                                {"ERS-31x", AiboModel::Ers31x},
                                {"ERS-220", AiboModel::Ers220},
                                {"ERS-210", AiboModel::Ers210}};
// The constructor selects by position, so Wi-Fi must stay at index 0 and Sound at index 1.
constexpr ListEntry CHANNELS[] = {{"Wi-Fi", LinkChannel::WiFi}, {"Sound", LinkChannel::Sound}};

// Exact, case-sensitive; 0 for any other text.
template <std::size_t N>
int NumberOf(const ListEntry (&entries)[N], const QString& text) {
    // A channel typed as "wi-fi" matches no entry and gives 0, which is neither WiFi (1) nor Sound
    // (2).
    for (const ListEntry& entry : entries) {
        if (text == QLatin1String(entry.text)) {
            return entry.number;
        }
    }
    return 0;
}

QComboBox* MakeList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    return list;
}

}  // namespace

CAiboConfigDlg::CAiboConfigDlg(int model, int channel, const std::string& address, CAiboLink* link,
                               IAiboSettingsOwner* owner, QWidget* parent)
    : QDialog(parent),
      model_(model),
      channel_(channel),
      address_(address),
      link_(link),
      owner_(owner),
      modelList_(MakeList("modelCombo", this)),
      channelList_(MakeList("channelCombo", this)),
      addressEdit_(new QLineEdit(this)),
      statusEdit_(new QLineEdit(this)),
      statusTimer_(new QTimer(this)) {
    setWindowTitle("AIBO Configuration");

    statusTimer_->setObjectName("STATUS_TIMER");
    connect(statusTimer_, &QTimer::timeout, this, &CAiboConfigDlg::RefreshStatus);
    // The first timeout comes after 500 ms; until then the status field is empty.
    statusTimer_->start(STATUS_TIMER_INTERVAL_MS);

    for (const ListEntry& entry : MODELS) {
        modelList_->addItem(entry.text);
    }
    // Any model but these three shows as ERS-7. A dialog opened with AiboModel::None (0) therefore
    // gives Ers7 (4) once the controls are read.
    const char* shownModel = model == AiboModel::Ers210   ? "ERS-210"
                             : model == AiboModel::Ers31x ? "ERS-31x"
                             : model == AiboModel::Ers220 ? "ERS-220"
                                                          : "ERS-7";
    modelList_->setCurrentText(shownModel);
    // The user cannot change the model, but ReadControls still takes it from this list.
    modelList_->setEnabled(false);

    for (const ListEntry& entry : CHANNELS) {
        channelList_->addItem(entry.text);
    }
    channelList_->setEditable(true);
    // A typed text stays what was typed: no completion to an entry, and Enter does not add
    // it to the list.
    channelList_->setCompleter(nullptr);
    channelList_->setInsertPolicy(QComboBox::NoInsert);
    // Any channel but Sound shows as Wi-Fi: opened with 0, the dialog reads back 1 if the user
    // leaves the list alone.
    channelList_->setCurrentIndex(channel == LinkChannel::Sound ? 1 : 0);

    addressEdit_->setObjectName("addressEdit");
    // The default is put in as ordinary text, so OK returns it as the address even if the user
    // never touched the field.
    addressEdit_->setText(address.empty() ? QString(DEFAULT_ADDRESS)
                                          : QString::fromStdString(address));
    statusEdit_->setObjectName("statusEdit");
    statusEdit_->setReadOnly(true);
    // Wide enough for a state with its reason, in the font in use.
    statusEdit_->setMinimumWidth(statusEdit_->fontMetrics().horizontalAdvance(
                                     "Disconnected. The robot did not acknowledge within 5 s.") +
                                 statusEdit_->fontMetrics().averageCharWidth() * 2);

    auto* connectButton = new QPushButton("Connect Wi-Fi", this);
    connectButton->setObjectName("connectWiFiButton");
    connect(connectButton, &QPushButton::clicked, this, &CAiboConfigDlg::ConnectWiFi);

    auto* okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    // Enter in the address field presses OK. With no default button set, Qt would choose the first
    // auto-default one, which here is "Connect Wi-Fi".
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &CAiboConfigDlg::accept);
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    connect(cancelButton, &QPushButton::clicked, this, &CAiboConfigDlg::reject);

    auto* form = new QFormLayout;
    form->addRow("Aibo Model :", modelList_);
    form->addRow("Communication Channel :", channelList_);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressEdit_, 1);
    addressRow->addWidget(connectButton);
    form->addRow("Aibo IP address :", addressRow);
    form->addRow("Communication Status :", statusEdit_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    // The inner layouts are created without a parent; adding them to this one gives them their
    // owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void CAiboConfigDlg::ReadControls() {
    model_ = NumberOf(MODELS, modelList_->currentText());
    channel_ = NumberOf(CHANNELS, channelList_->currentText());
    address_ = addressEdit_->text().toStdString();
}

// The controls are read before QDialog::accept ends exec(), because the caller takes the values as
// soon as exec() returns. Cancel goes to reject, which reads nothing.
void CAiboConfigDlg::accept() {
    ReadControls();
    QDialog::accept();
}

// Without a link the button does nothing and the stored values stay as they were. The link is only
// tested here; the values reach it through the owner.
void CAiboConfigDlg::ConnectWiFi() {
    if (link_ == nullptr) {
        return;
    }
    ReadControls();
    if (owner_ != nullptr) {
        owner_->ApplyAiboSettings(model_, channel_, address_);
    }
}

void CAiboConfigDlg::RefreshStatus() {
    if (link_ != nullptr) {
        // The state's text, and after a failure why ("Disconnected. The connection was
        // refused.").
        statusEdit_->setText(QString::fromStdString(link_->GetStatusText()));
    }
}
