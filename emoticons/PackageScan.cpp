#include "emoticons/PackageScan.h"

#include <mutex>
#include <utility>
#include <vector>

#include "emoticons/Messages.h"

// Lives on the worker thread: reads the folders it is given and hands back what it read.
// Both cross under its lock, and the queued signals that wake either side carry nothing:
// what Qt's own locks hand over, ThreadSanitizer cannot see (Qt is not built with it).
class PackageReader : public QObject {
    Q_OBJECT

  public:
    explicit PackageReader(const std::atomic<bool>& stop) : stop_(stop) {}
    // Deleted on the worker once it ends, maybe after a last Give it never read: the lock
    // orders what that Give wrote before the release.
    ~PackageReader() override { const std::lock_guard<std::mutex> lock(mutex_); }

    // The GUI thread's side: the folders of the next reading, and the list it read.
    void Give(std::string userFolder, std::string shippedFolder) {
        const std::lock_guard<std::mutex> lock(mutex_);
        userFolder_ = std::move(userFolder);
        shippedFolder_ = std::move(shippedFolder);
    }
    std::vector<EmoticonPackage> Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(read_, {});
    }

    // The worker's side.
    void Read() {
        std::string userFolder, shippedFolder;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            userFolder = userFolder_;
            shippedFolder = shippedFolder_;
        }
        std::vector<EmoticonPackage> read = ReadPackages(userFolder, shippedFolder, &stop_);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            read_ = std::move(read);
        }
        emit Done();
    }

  signals:
    void Done();

  private:
    const std::atomic<bool>& stop_;
    std::mutex mutex_;
    std::string userFolder_, shippedFolder_;
    std::vector<EmoticonPackage> read_;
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
        connect(this, &PackageScan::ReadWanted, reader_, &PackageReader::Read,
                Qt::QueuedConnection);
        connect(reader_, &PackageReader::Done, this, &PackageScan::Take, Qt::QueuedConnection);
        thread_.start();
    }
    folder_ = folder;
    reading_ = true;
    // The worker gets both folders as values, worked out here.
    reader_->Give(UserEmoticonFolder(), folder);
    emit ReadWanted();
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

void PackageScan::Take() {
    reading_ = false;
    store_.TakePackages(reader_->Take(), folder_);
    // The settings are read here, on the GUI thread, never by the worker.
    store_.LoadCatalogue();
    emit Finished();
}

#include "PackageScan.moc"
