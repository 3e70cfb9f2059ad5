#pragma once
// The caption control: titles, field captions, the mode and message lines, progress lines and
// the main menu's buttons.
//
// A label that never takes the focus, with a click signal and two looks chosen by its style
// number: 0 normal, 3 marked (the main menu marks the current category and item with 3).
// Every other style number looks like 0. Form scaling moves and sizes a caption control and
// scales its font with it, as it does the boxes beside it.
//
//   auto* title = new ui::Lintel(QStringLiteral("得意先マスター"), this);
//   ui::setTwips(title, 120, 120, 4800, 420);
//   title->setCaption(QStringLiteral("参照"));
//   connect(title, &ui::Lintel::clicked, ...);   // or through a ControlArray's click handler
#include <QColor>
#include <QLabel>

namespace ui {

class Lintel : public QLabel {
    Q_OBJECT
public:
    explicit Lintel(QWidget* parent = nullptr);
    explicit Lintel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& c) { setText(c); }

    static constexpr int StyleNormal = 0;
    static constexpr int StyleMarked = 3;
    int16_t style() const { return style_; }
    void setStyle(int16_t s);
    bool isMarked() const { return style_ == StyleMarked; }

    // Design colours of the normal look (the marked look is drawn in reverse).
    void setBackColor(const QColor& c);
    void setForeColor(const QColor& c);
    QColor backColor() const { return back_; }
    QColor foreColor() const { return fore_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void applyLook();
    int16_t style_ = 0;
    bool pressed_ = false;
    QColor back_;
    QColor fore_;
};

}
