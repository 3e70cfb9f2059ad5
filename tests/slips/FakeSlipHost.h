/*
 * Plays the slip screen in tests: what the setters write lands in public members, and the getters
 * answer from those same members. A test fills the members as a user would fill the boxes, runs
 * the model on this host, then reads back the rows, totals and bar. Requests to focus or select a
 * box move nothing; they are appended to one list in call order, so a test can check where the
 * cursor was sent.
 */
#pragma once
// The slip screen as plain values, for driving SlipModel without widgets.
#include "slips/SlipHost.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Row numbers index rows unchecked, so they have to stay within 0 to 5.
class FakeSlipHost : public slips::SlipHost {
public:
    struct Row {
        // Starts at -1, so a row whose kind was never set differs from one set to kind 0.
        int kubun = -1;
        std::map<slips::RowBox, QString> text;
        QString taxCaption;
        QString lineNo;
    };
    std::array<Row, 6> rows;
    int bar = -1;
    std::map<slips::TotalLabel, QString> totals;

    QString slipNo;
    QString year, month, day;
    int32_t category = 0;
    int32_t partner = 0;
    int destinations = 0;
    bool destinationIsChosen = false;
    int32_t destination = 0;
    int16_t trade = 0;
    int32_t staff = 0;
    QString memo;
    QString billNo;

    QStringList focus;        // "slipNo", "year", "partner", "destination", "kubun0" ...
    int headerClears = 0;
    QList<int32_t> printed;

    // Types a row as the line fields would leave it.
    void typeRow(int r, int kubun, const QString& code, const QString& qty, const QString& price,
                 const QString& amount, const QString& secondPrice = QString(),
                 const QString& secondAmount = QString())
    {
        // Goes straight into the row without telling the model, so a test has to call the model
        // itself afterwards. Second values left out overwrite earlier ones with null strings.
        rows[r].kubun = kubun;
        rows[r].text[slips::RowBox::HinCode] = code;
        rows[r].text[slips::RowBox::Suu] = qty;
        rows[r].text[slips::RowBox::UTanka] = price;
        rows[r].text[slips::RowBox::UGaku] = amount;
        rows[r].text[slips::RowBox::STanka] = secondPrice;
        rows[r].text[slips::RowBox::SGaku] = secondAmount;
    }
    QString cell(int r, slips::RowBox b) const
    {
        // Indexing the map would insert a missing box and does not compile in a const method; a
        // box never written reads as a null string.
        auto it = rows[r].text.find(b);
        return it == rows[r].text.end() ? QString() : it->second;
    }

    QString rowText(int row, slips::RowBox box) const override { return cell(row, box); }
    void setRowText(int row, slips::RowBox box, const QString& text) override { rows[row].text[box] = text; }
    int rowKubun(int row) const override { return rows[row].kubun; }
    void setRowKubun(int row, int kubun) override { rows[row].kubun = kubun; }
    void setRowTaxCaption(int row, const QString& caption) override { rows[row].taxCaption = caption; }
    void setLineNo(int row, const QString& text) override { rows[row].lineNo = text; }
    void focusRowKubun(int row) override { focus << QStringLiteral("kubun%1").arg(row); }
    void focusRowBox(int row, slips::RowBox box) override
    {
        // The box goes in as its enumerator's number: row 2 and a box of value 3 give "row2box3".
        focus << QStringLiteral("row%1box%2").arg(row).arg(int(box));
    }
    void setBarValue(int value) override { bar = value; }
    void setTotal(slips::TotalLabel label, const QString& text) override { totals[label] = text; }
    QString slipNoText() const override { return slipNo; }
    void setSlipNoText(const QString& text) override { slipNo = text; }
    void selectSlipNo() override { focus << QStringLiteral("slipNo"); }
    QString dateText(slips::DatePart part) const override
    {
        return part == slips::DatePart::Year ? year : part == slips::DatePart::Month ? month : day;
    }
    void selectYear() override { focus << QStringLiteral("year"); }
    int32_t categoryCode() const override { return category; }
    int32_t partnerCode() const override { return partner; }
    void focusPartner() override { focus << QStringLiteral("partner"); }
    int destinationCount() const override { return destinations; }
    bool destinationChosen() const override { return destinationIsChosen; }
    // With destination 2 but no choice made this gives 0, so a test must set destinationIsChosen
    // too.
    int32_t destinationCode() const override { return destinationIsChosen ? destination : 0; }
    void focusDestination() override { focus << QStringLiteral("destination"); }
    int16_t tradeType() const override { return trade; }
    int32_t staffCode() const override { return staff; }
    QString memoText() const override { return memo; }
    QString billNoText() const override { return billNo; }
    void clearHeader() override
    {
        // Rows, totals, bar, focus list and printed numbers stay; the slip number and date go with
        // the header.
        ++headerClears;
        category = partner = destination = staff = 0;
        destinations = 0;
        destinationIsChosen = false;
        trade = 0;
        memo.clear();
        billNo.clear();
        year.clear();
        month.clear();
        day.clear();
        slipNo.clear();
    }
    void printAfterSave(int32_t dno) override { printed << dno; }
};
