#pragma once
// PriceGrid: what the two special-price screens share (Price_frm: a price per customer or
// supplier and product; PriceNka_frm: per customer, delivery destination and product).
//
// Neither runs on the entry controller: the screen drives its boxes itself. The boxes are
// the key boxes ebox(0 .. k-1) (the partner, and for destinations the destination), then the
// product box ebox(k), the price box ebox(k+1), and RecField, where Enter saves. The grid
// `List` shows the prices of the key confirmed last; a double click on a row deletes that
// price after "削除しますか？".
//
// Keys in the boxes: Tab is Enter and Shift+Tab Up; F6 opens the lookup window of a code box
// (a pick counts as Enter); Enter confirms the box (names, the list) and moves on to the next
// box, from the price box to RecField; Up moves back (nothing in ebox(0)); Esc closes; F1
// clears, F10 saves; the other F-keys up to F15 do nothing.
//
// The product box's code is taken as Utility::hinCodeOf takes it: blanks after it are not
// part of it, and a product stored with them by an earlier version keeps its code.
//
// A save stores one row per key and product: the existing row is changed, else one is added,
// in one statement, so two workstations saving the same key at once still leave one row.
// Values the table cannot hold (a code that is not a whole number or does not fit its field,
// a product code longer than 13 characters, a price outside the money range) are refused with
// a message and nothing is stored; so are a partner, destination or product that is empty, 0
// or not stored (the message names the field, whose box gets the focus). A save goes through
// entry::saveWithRetry.
//
// The grid and the boxes are kept in step for deleting: as soon as a key box no longer holds
// the key the grid lists, the grid empties until Enter lists the new key, and a double click
// deletes only a price of the key the grid lists.
#include "dao/Database.h"
#include "runtime/Value.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Lintel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <vector>

class PriceGrid : public ui::Form {
    Q_OBJECT
public:
    ui::Lintel* Title = nullptr;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // field captions; 27 beside RecField
    ui::ControlArray<QLineEdit> ebox{"ebox"};
    QLabel* sHinNamae = nullptr;
    QLineEdit* RecField = nullptr;
    ui::Grid* List = nullptr;
    ui::Lintel* mode = nullptr;
    ui::Lintel* message = nullptr;
    ui::ControlArray<QPushButton> Command{"Command"};

    // Saves the price of the product box for the key boxes; true when it was stored (the
    // product and price boxes are then emptied and the product box has the focus).
    bool Register();
    // Empties the boxes and the name labels and the grid (header only).
    virtual void clearDisplay();

    // The double click on the grid (public so that a caller can run it as the grid does).
    void List_DblClick();

    // The texts of the grid's header and the hint.
    static const QString Hint;            // "ダブルクリックで消去できます。"
    static const QString DeleteQuestion;  // "削除しますか？"
    static const QString RefusedProduct;  // "商品コードが長すぎます。"
    static const QString RefusedPrice;    // "単価に不適切な数値です。"
    static const QString UnknownProduct;  // "商品コードが登録されていません。"

protected:
    // One field of a row's key and its value.
    struct KeyField {
        QString field;   // from the screen's fixed list
        Value value;
    };
    using Key = std::vector<KeyField>;

    // A key box: its caption label index and text, and the name label beside it (created).
    struct KeyRow {
        int captionIndex;
        QString caption;
        QLabel** nameLabel;
        QString nameObject;
    };
    // Builds every control; keys are ebox(0 .. keys.size()-1).
    void build(const QString& caption, const QString& title, const std::vector<KeyRow>& keys);

    int productBox() const { return keyCount_; }
    int priceBox() const { return keyCount_ + 1; }

    // The table of the prices (one of a fixed list; never user input).
    virtual QString priceTable() const = 0;
    // The key the boxes hold as stored; throws entry::SaveRefused when a box holds what the
    // key field cannot store.
    virtual Key typedKey() const = 0;
    // A key box whose code is 0 or not stored (for the key the boxes hold): its index and the
    // message naming it; nullopt when every key code is stored.
    struct Refusal {
        int box;
        QString message;
    };
    virtual std::optional<Refusal> unknownKey(const Key& key) const = 0;
    // F6 in ebox(index): true when a code was picked and written into the box.
    virtual bool lookUp(int index) = 0;
    // Enter in key box `index` (names; the list where that box confirms the key).
    virtual void confirmKey(int index) = 0;

    // The number a key box stands for: its digits, "." and "-" (Utility::numericText; "0" for
    // none) read as a number; nullopt when that is not a whole number.
    static std::optional<double> keyNumber(const QString& boxText);

    // Lists the prices of the key in the boxes (none when the boxes hold no storable key).
    void fillList();
    // Lists the prices of that key.
    void listFor(const Key& key);

    // Picks from the lookup window of `kind`; true when a code was written into ebox(index).
    bool pick(int index, const QString& kind, const QString& sup1, const QString& sup2);

    void doFuncKey(int& KeyCode);
    virtual void ebox_KeyDown(int Index, int& KeyCode, int Shift);
    void RecField_KeyDown(int& KeyCode, int Shift);
    void Command_Click(int Index);

private:
    static QString whereOf(const Key& key, const QString& prefix);
    static bool sameKey(const Key& a, const Key& b);
    // A key box was edited: the grid keeps only the prices of the key the boxes still hold.
    void keyBoxChanged();
    static dao::Params paramsOf(const Key& key);
    int keyCount_ = 0;
    std::optional<Key> listed_;   // the key the grid lists
};
