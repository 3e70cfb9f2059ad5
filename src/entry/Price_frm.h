#pragma once
// Price_frm: special unit prices per customer (table Tka, menu mode "Tka") or per supplier
// (table Ska, mode "Ska") and product. The table is chosen once, from Global::gMode at load
// (myTable); see entry/PriceGrid.h for the keys, the save and the delete.
//
// ebox(0) partner code (sTorNamae its name), ebox(1) product code (sHinNamae), ebox(2) price.
// Enter in the partner box shows the partner's name and lists its prices.
#include "entry/PriceGrid.h"

class Price_frm : public PriceGrid {
    Q_OBJECT
public:
    Price_frm();

    QLabel* sTorNamae = nullptr;
    // "Tka" or "Ska": the mode the screen was loaded with.
    QString myTable;

    static const QString RefusedTor;   // "得意先コードに不適切な数値です。"
    static const QString RefusedSir;   // "仕入先コードに不適切な数値です。"
    static const QString UnknownTor;   // "得意先コードが登録されていません。"
    static const QString UnknownSir;   // "仕入先コードが登録されていません。"

    void clearDisplay() override;

protected:
    QString priceTable() const override;
    Key typedKey() const override;
    std::optional<Refusal> unknownKey(const Key& key) const override;
    bool lookUp(int index) override;
    void confirmKey(int index) override;

private:
    bool isCustomer() const { return myTable == QLatin1String("Tka"); }
    QString partnerTable() const;
};
