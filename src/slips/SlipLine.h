#pragma once
// One line of a sales or purchase slip as the slip screen keeps it, and the values of a slip
// that travel between the screen and the slip tables.
//
// The texts of a line are the box texts as shown, with their formatting (" 1,234", "*");
// numbers are read from them by keeping digits, "." and "-" (Utility::valText, toCur). The
// net amount and the tax are held apart from the texts: an inclusive line shows UGaku +
// ZeiGaku in its amount box.
#include "runtime/Currency.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>

namespace slips {

// Fifteen lines per slip, six of them visible under the scroll bar (first visible line 0..9).
constexpr int LineCount = 15;
constexpr int RowCount = 6;
constexpr int MaxBar = LineCount - RowCount;

struct SlipLine {
    int Kubun = -1;        // line kind 0 sale/purchase, 1 return, 2 discount, 3 expense; -1 none
    QString HinCode;       // as shown (leading zeros of an all-digit code stripped)
    QString HinNamae;
    QString Suu;           // may hold "*": then the row's amounts are typed by hand
    QString STanka;        // second price and its amount
    QString SGaku;
    QString UTanka;        // unit price and the amount shown (with tax on an inclusive line)
    QString UGakuText;
    int ZeiFlag = 0;       // 1 exclusive, 2 inclusive, 3 not taxable, 4 typed by hand, 0 unset
    Currency UGaku;        // net of tax
    Currency ZeiGaku;

    // A line counts (is shown, totalled and saved) when it names a product.
    bool used() const;
    // The empty line: no kind, blank texts, class 0, amounts 0.
    static SlipLine empty();
    // The line an insert leaves: as empty() with quantity, prices and amounts "0".
    static SlipLine inserted();
};

using SlipLines = std::array<SlipLine, LineCount>;

// The captions of a line's tax class: "外  税", "内  税", "非課税", "別計算"; "" otherwise.
QString taxClassCaption(int zeiFlag);

// A partner's terms as the slip needs them (Tor or Sir).
struct PartnerTerms {
    int16_t HsuType = 0;     // rounding unit 1..4: 1, 10, 100, 1000 yen
    int16_t Hsu = 0;         // rounding method 1 truncate, 2 half away from zero, 3 up
    int16_t Zeituuchi = 0;   // tax notice 1 per invoice, 2 per slip, 3 per line, 4 exempt
    int16_t Sime = 0;        // closing day (31 = month end); suppliers' by their SimeFlag
};

// The caption of a tax notice: "請求書毎", "納品書毎", "明細毎", "免税", else "未定義".
QString taxNoticeCaption(int zeituuchi);

// Header values of a slip (Dur or Dsr). BunCode and PartnerCode are TbnCode/TorCode on
// sales, SbnCode/SirCode on purchases; purchases have no NouCode (kept 0).
struct SlipHeader {
    int32_t Dno = 0;
    QDate Hizuke;
    int32_t TanCode = 0;
    int32_t BunCode = 0;
    int32_t PartnerCode = 0;
    QString Tekiyo;          // as typed; stored as one blank when empty
    int32_t SNo = 0;
    int16_t Kubun = 0;       // 0 credit, 1 cash
    int32_t NouCode = 0;
    int16_t EigCode = 0;
};

}
