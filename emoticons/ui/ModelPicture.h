#pragma once

#include <QWidget>

#include <cstdint>

class QPainter;
class QRectF;

// Draws the robot of one model family (a model bit) in side view, scaled to fit `area` and
// centred in it. Drawn from shapes, so it is sharp at every scale; any other value draws
// nothing.
void PaintModelPicture(QPainter& painter, const QRectF& area, std::uint32_t model);

// The picture of the chosen model beside the model buttons of "Select Emoticons".
class ModelPictureCtrl : public QWidget {
  public:
    explicit ModelPictureCtrl(QWidget* parent = nullptr);

    void SetModel(std::uint32_t model);
    std::uint32_t model() const { return model_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::uint32_t model_ = 0;
};
