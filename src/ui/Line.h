#pragma once
// A line control: a straight line from (X1, Y1) to (X2, Y2) in twips of its parent. Form
// scaling multiplies the four end points.
#include <QColor>
#include <QWidget>

namespace ui {

class Line : public QWidget {
    Q_OBJECT
public:
    explicit Line(QWidget* parent = nullptr);
    Line(int x1, int y1, int x2, int y2, QWidget* parent = nullptr);

    void setPoints(int x1, int y1, int x2, int y2);
    int x1() const { return x1_; }
    int y1() const { return y1_; }
    int x2() const { return x2_; }
    int y2() const { return y2_; }
    void setColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    QColor color_ = Qt::black;
};

}
