#include "emoticons/PackageScan.h"

#include <utility>
#include <vector>

#include "emoticons/Messages.h"

// Lives on the worker thread: reads the folders it is given and hands back what it read.
class PackageReader : public QObject {
    Q_OBJECT

  public:
    explicit PackageReader(const std::atomic<bool>& stop) : stop_(stop) {}

    void Read(const std::string& userFolder, const std::string& shippedFolder) {
        emit Done(ReadPackages(userFolder, shippedFolder, &stop_));
    }

  signals:
    void Done(std::vector<EmoticonPackage> read);

  private:
    const std::atomic<bool>& stop_;
};

PackageScan::PackageScan(EmoticonStore& store, QObject* parent) : QObject(parent), store_(store) {
    thread_.setObjectName(QStringLiteral("package scan"));
}

PackageScan::~PackageScan() {
    stop_ = true;
    thread_.quit();
    thread_.wait();
}

void PackageScan::Start(const std::string& folder) {
    if (reading_) {
        return;
    }
    if (reader_ == nullptr) {
        reader_ = new PackageReader(stop_);
        reader_->moveToThread(&thread_);
        connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
        connect(reader_, &PackageReader::Done, this, &PackageScan::Take, Qt::QueuedConnection);
        thread_.start();
    }
    folder_ = folder;
    reading_ = true;
    PackageReader* reader = reader_;
    // The worker gets both folders as values, worked out here.
    QMetaObject::invokeMethod(
        reader, [reader, user = UserEmoticonFolder(), folder] { reader->Read(user, folder); },
        Qt::QueuedConnection);
    emit Started();
}

void PackageScan::Restart() {
    Start(folder_);
}

bool PackageScan::Refresh(QWidget* owner) {
    if (!Ask("Refresh emoticon list and lose recent changes?", owner)) {
        return false;
    }
    Restart();
    return true;
}

void PackageScan::Take(std::vector<EmoticonPackage> read) {
    reading_ = false;
    store_.TakePackages(std::move(read), folder_);
    // The settings are read here, on the GUI thread, never by the worker.
    store_.LoadCatalogue();
    emit Finished();
}

#include "PackageScan.moc"
