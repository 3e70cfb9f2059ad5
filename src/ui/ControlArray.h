#pragma once
// Control arrays: a screen reaches its boxes as ebox(i), cbox(i), Command(i), ...
//
//   ui::ControlArray<QLineEdit> ebox{"ebox"};               // a member of the screen
//   ebox.add(0, new QLineEdit(this));                       // index 0 (gaps are allowed)
//   ui::setTwips(ebox(0), 1800, 600, 1200, 300);
//   ebox.onKeyDown([this](int i, int& keyCode, int shift) { ebox_KeyDown(i, keyCode, shift); });
//   ebox.onGotFocus([this](int i) { ebox_GotFocus(i); });
//
// Every element shares the array's handlers (set before or after the elements are added) and
// reports its own index. ebox(i) of an index that was never added throws std::out_of_range
// (the classic "control array element does not exist"), which the exception barrier shows.
// The widgets belong to their Qt parent; the array only refers to them.
#include "ui/Events.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <stdexcept>

namespace ui {

template <class T>
class ControlArray {
public:
    explicit ControlArray(QString name = QString())
        : name_(std::move(name)), events_(std::make_shared<ControlEvents>())
    {
    }
    ControlArray(const ControlArray&) = delete;
    ControlArray& operator=(const ControlArray&) = delete;

    // Adds (or replaces) element i; names it "<name>_<i>" when the array has a name.
    T* add(int i, T* w)
    {
        items_[i] = w;
        if (!name_.isEmpty())
            w->setObjectName(name_ + QLatin1Char('_') + QString::number(i));
        bindControl(w, events_, i);
        return w;
    }

    T* operator()(int i) const
    {
        T* w = at(i);
        if (!w)
            throw std::out_of_range("control array element " + name_.toStdString() + "("
                                    + std::to_string(i) + ") does not exist");
        return w;
    }
    // nullptr when element i does not exist.
    T* at(int i) const
    {
        auto it = items_.find(i);
        return it == items_.end() ? nullptr : it->second.data();
    }
    bool contains(int i) const { return at(i) != nullptr; }
    int count() const
    {
        int n = 0;
        for (const auto& [i, w] : items_)
            n += w ? 1 : 0;
        return n;
    }
    // Lowest and highest index (-1 when empty).
    int lbound() const
    {
        for (const auto& [i, w] : items_)
            if (w)
                return i;
        return -1;
    }
    int ubound() const
    {
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            if (it->second)
                return it->first;
        return -1;
    }
    // The existing indices in ascending order.
    QList<int> indices() const
    {
        QList<int> r;
        for (const auto& [i, w] : items_)
            if (w)
                r.append(i);
        return r;
    }
    // Index of w in this array, -1 when it is not an element.
    int indexOf(const QWidget* w) const
    {
        for (const auto& [i, p] : items_)
            if (p && p.data() == w)
                return i;
        return -1;
    }
    const QString& name() const { return name_; }

    ControlEvents& events() { return *events_; }
    void onKeyDown(std::function<void(int, int&, int)> f) { events_->keyDown = std::move(f); }
    void onKeyUp(std::function<void(int, int&, int)> f) { events_->keyUp = std::move(f); }
    void onKeyPress(std::function<void(int, int&)> f) { events_->keyPress = std::move(f); }
    void onGotFocus(std::function<void(int)> f) { events_->gotFocus = std::move(f); }
    void onLostFocus(std::function<void(int)> f) { events_->lostFocus = std::move(f); }
    void onClick(std::function<void(int)> f) { events_->click = std::move(f); }
    void onDblClick(std::function<void(int)> f) { events_->dblClick = std::move(f); }
    void onMouseDown(std::function<void(int, int, int, int, int)> f) { events_->mouseDown = std::move(f); }

private:
    QString name_;
    std::map<int, QPointer<T>> items_;
    std::shared_ptr<ControlEvents> events_;
};

}
