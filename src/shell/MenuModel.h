#pragma once
// The main menu's two columns without widgets: the item table built from the settings rows,
// the cursor, the scrolling and what each of the 7 category buttons and 13 item buttons shows.
// The menu form copies the button states onto its caption controls after every step.
#include <QString>
#include <array>
#include <cstdint>

class MenuModel {
public:
    static constexpr int Categories = 8;   // table room: 0..7 (only 0..6 have a button)
    static constexpr int Rows = 31;        // rows per category
    static constexpr int LeftButtons = 7;
    static constexpr int RightButtons = 13;

    struct Button {
        QString caption;
        bool visible = true;
        bool marked = false;
    };

    MenuModel();

    // Building (start-up).
    // Rows 0..12 of the category become "" and its count 0; rows 13..30 stay.
    void ClearMenuColumn(int category);
    // Appends a caption; a category outside 0..7 or a full category is passed over.
    void AddMenuItem(int category, const QString& caption);
    // Adds a settings row's contents: first character = category digit (non-digit: 0), the rest
    // the caption.
    void addSettingsRow(const QString& contents);
    // True when some category 0..6 holds the caption exactly in one of its rows 0..29.
    bool ExistMenu(const QString& aMenu) const;

    // The opening state: category 0 marked and shown, its first item marked, keys in the
    // item column.
    void openingState();
    // Fills the item buttons for the category from the scroll offset.
    void ShowMenuColumn(int category);

    // Keys. Up/Down/Left/Right act on the column that has the keys. enter() gives the caption
    // to run, or an empty text when Enter does nothing.
    void keyUp();
    void keyDown();
    void keyLeft();
    void keyRight();
    QString enter() const;

    // Clicks. clickRight gives the caption to run.
    void clickLeft(int index);
    QString clickRight(int index);

    const Button& left(int i) const { return left_[size_t(i)]; }
    const Button& right(int i) const { return right_[size_t(i)]; }
    int curLeft() const { return curLeft_; }
    int curRight() const { return curRight_; }
    int topRow() const { return topRow_; }
    int curCount() const { return curCount_; }
    bool onRight() const { return onRight_; }
    int menuCount(int category) const { return menuCount_[size_t(category)]; }
    QString item(int category, int row) const { return table_[size_t(category)][size_t(row)]; }

private:
    void SetLeftBtn(int index, bool on) { left_[size_t(index)].marked = on; }
    void SetRightBtn(int index, bool on) { right_[size_t(index)].marked = on; }

    std::array<std::array<QString, Rows>, Categories> table_;
    std::array<int16_t, Categories> menuCount_{};
    std::array<Button, LeftButtons> left_;
    std::array<Button, RightButtons> right_;
    int curLeft_ = 0;
    int curRight_ = 0;
    int curCount_ = 0;
    int topRow_ = 0;
    bool onRight_ = false;
};
