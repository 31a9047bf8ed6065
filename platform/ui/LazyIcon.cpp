/*
 * Wraps a drawing function in an icon engine that runs it at the first request for pixels or
 * sizes. Requests go through Icon(), which draws if need be and then passes on the finished icon.
 * Clones hold the same Drawing, so one drawing serves them all.
 */
#include "platform/ui/LazyIcon.h"

#include <QIconEngine>
#include <memory>

namespace {

class LazyIconEngine : public QIconEngine {
  public:
    struct Drawing {
        // Set until the drawing is done; empty means that `icon` is final.
        std::function<QIcon()> draw;
        QIcon icon;
    };

    explicit LazyIconEngine(std::shared_ptr<Drawing> drawing) : drawing_(std::move(drawing)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The size comes in device pixels, while QIcon::pixmap takes it before scaling: 32x32 at
        // scale 2 asks for 16x16 at ratio 2, which is 32 pixels again.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // Known without drawing: the icon always has something to show.
    bool isNull() override { return false; }
    // Copies share the one drawing.
    QIconEngine* clone() const override { return new LazyIconEngine(drawing_); }

  private:
    const QIcon& Icon() {
        if (drawing_->draw) {
            drawing_->icon = drawing_->draw();
            // Marks the drawing as done and frees what the function captured.
            drawing_->draw = nullptr;
        }
        return drawing_->icon;
    }

    std::shared_ptr<Drawing> drawing_;
};

}  // namespace

QIcon LazyIcon(std::function<QIcon()> draw) {
    return QIcon(new LazyIconEngine(
        std::make_shared<LazyIconEngine::Drawing>(LazyIconEngine::Drawing{std::move(draw), {}})));
}
