#pragma once
// PriceNka_frm: special selling prices per customer, delivery destination and product
// (table Nka); see entry/PriceGrid.h for the keys, the save and the delete.
//
// ebox(0) customer code (sTorNamae), ebox(1) destination code (sNouNamae), ebox(2) product
// code (sHinNamae), ebox(3) price. Enter in the customer box shows its name only; Enter in the
// destination box shows the destination's name and lists its prices.
#include "entry/PriceGrid.h"

class PriceNka_frm : public PriceGrid {
    Q_OBJECT
public:
    PriceNka_frm();

    QLabel* sTorNamae = nullptr;
    QLabel* sNouNamae = nullptr;

    static const QString RefusedTor;   // "得意先コードに不適切な数値です。"
    static const QString RefusedNou;   // "納入先コードに不適切な数値です。"
    static const QString UnknownTor;   // "得意先コードが登録されていません。"
    static const QString UnknownNou;   // "納入先コードが登録されていません。" (of that customer)

    void clearDisplay() override;

protected:
    QString priceTable() const override { return QStringLiteral("Nka"); }
    Key typedKey() const override;
    std::optional<Refusal> unknownKey(const Key& key) const override;
    bool lookUp(int index) override;
    void confirmKey(int index) override;
};
