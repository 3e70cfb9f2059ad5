#pragma once
// The lookup window: the one list from which every screen picks a code (F6).
//
//   auto* help = ui::FormRegistry::load<Help_frm>();     // loaded at start-up, hidden between uses
//   help->Init(QStringLiteral("Tor"), QStringLiteral("ALL"), QString());
//   help->showModal();
//   if (help->ReceiveFlg)
//       ebox(0)->setText(help->ReceiveValue);
//
// Kinds (pState) and their keys (pSup1, pSup2, numbers as decimal text, bound as parameters):
//   "Hin"                 every product
//   "Tka" / "Ska"         products with a special price for customer / supplier pSup1
//   "Nka"                 products with a special price for customer pSup1, destination pSup2
//   "Nou"                 the delivery destinations of customer pSup1
//   "Tor" / "Sir"         customers / suppliers of category pSup1; "ALL": all with Code > 0
//   "Zip" / "Zip7"        the rows of that postal-code table whose Code is pSup1
//   "Tbn" "Sbn" "Hbn" "Cku" "Chi" "Tan"   every row of that code table
// Any other kind is refused (std::invalid_argument from Init).
//
// 15 rows of four columns, worked from the box `kana` alone: Up, Down, Page Up, Page Down move
// (entry/HelpPaging.h); Enter on an empty box picks the highlighted row; Enter on "*1".."*4"
// re-sorts by code, reading, third column, name; Enter on any other text lists the rows whose
// reading begins with it ("*" lists them all by reading); Esc, or the close box, leaves without
// a pick. Picking or leaving closes the query and hides the window.
//
// ReceiveFlg: True after a row was picked; False after Esc or a pick on an empty row.
// ReceiveValue: the code as shown in the code column, trimmed (a product code without its
// leading zeros; the address for the postal-code kinds); "" after a pick on an empty row;
// left as it was by Esc.
//
// Loading the window connects it to the postal-code helper (Utility::zipToAddress), which opens
// it when a postal code has several addresses.
#include "dao/Recordset.h"
#include "entry/HelpPaging.h"
#include "common/UtilityNames.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>

class Help_frm : public ui::Form {
    Q_OBJECT
public:
    Help_frm();

    QString pState;
    QString pSup1;
    QString pSup2;
    bool ReceiveFlg = false;
    QString ReceiveValue;

    QLineEdit* kana;
    ui::ControlArray<ui::Lintel> Lintel{"Lintel"};   // column headers 0..3
    ui::Lintel* Lintel1;
    ui::Lintel* message;
    ui::ControlArray<QLabel> hCode{"hCode"};
    ui::ControlArray<QLabel> hKana{"hKana"};
    ui::ControlArray<QLabel> hRyaku{"hRyaku"};
    ui::ControlArray<QLabel> hNamae{"hNamae"};

    // Prepares one lookup (fresh query, no filter, row 0 highlighted); the caller then shows
    // the window modally. The text of the kana box is left as it was.
    void Init(const QString& aState, const QString& Sup1, const QString& Sup2);
    // Every key of the window arrives here.
    void kana_KeyDown(int& KeyCode, int Shift);

    // The list position, and the reading prefix in force ("*": none).
    const HelpPaging& paging() const { return paging_; }
    const QString& kanaFilter() const { return kanaFilter_; }

    // The postal-code helper's chooser: the lookup window for `table` narrowed to `code`,
    // shown modally.
    static Utility::LookupPick postalChoice(const QString& table, const QString& code);

protected:
    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override;
    void showEvent(QShowEvent* e) override;

private:
    enum class Kind { Hin, Tka, Ska, Nka, Nou, Tor, Sir, Zip, Zip7, CodeTable };
    enum class Sort { Code, Kana, Ryaku, Namae };

    void makeQuery(Sort sort);
    void showPage();
    void markRow();
    void unmarkRow();
    void setRowColours(int row, bool marked);
    void fillRow(int row);
    void pick();
    void leave();
    bool isPriceKind() const;
    bool isPostalKind() const { return kind_ == Kind::Zip || kind_ == Kind::Zip7; }

    Kind kind_ = Kind::CodeTable;
    QString table_;            // the code table's own spelling, for Kind::CodeTable
    dao::Recordset listRs;
    HelpPaging paging_;
    QString kanaFilter_ = QStringLiteral("*");
};
