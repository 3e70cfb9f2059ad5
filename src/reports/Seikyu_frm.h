#pragma once
// Invoice issuing: the month's statements for the customers of one closing day, or of a code
// range, each statement its own print-engine run (pages from 1) at fixed positions on the
// pre-printed form: only values, no captions or rules.
//
// Per customer (code order): without destinations one statement "(code)"; with destinations
// the destination summary, the whole customer "(code)" and each destination "(code-n)".
// A destination billed separately (Nou.SeiFlag 2) is a billing account of its own: it is not
// in the whole-customer statement nor in the summary, which list the customer's own slips and
// its destinations billed through it. Reversal rows (negative Dno) are not billed.
// Each statement prints only when its ledger month row (TtoD) has a KTotal other than 0.
#include "dao/Recordset.h"
#include "print/PB.h"
#include "ui/ControlArray.h"
#include "ui/Form.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
namespace ui {
class Lintel;
}

namespace seikyu {

// The statements of an invoice, from the lines of the customer's slips in the month at the office
// (parameters ?1 customer, ?2 office, ?3 month). productRowsSql: one statement's rows by product
// (`extra` narrows the lines, its parameters from ?4). customerStatementsSql: the groups every
// statement of a customer with destinations is added up from, by product, unit price and
// destination (Account, aHinNamae, tSuu, UTanka, tUGaku, FirstLine, CodeKey, TankaKey, Thru,
// InSummary, NouNamae).
QString productRowsSql(const QString& extra);
QString customerStatementsSql();
// The run's month rows to print from (TorCode, NouCode, KTotal, ZeiGaku, TorNamae, NouNamae,
// HasNou, NouZero); ?1 office, ?2 month, ?3 closing day, with a range ?4 first and ?5 last
// customer code.
QString runRowsSql(bool ranged);

// What one run prints. Codes are the range's first and last customer code (both included);
// without a range every customer of the closing day prints.
struct RunInput {
    int16_t month = 0;   // billing month 1..12
    int16_t sime = 0;    // closing day 1..31
    bool ranged = false;
    int32_t from = 0, to = 0;
};

// The statements of a run, printed inside the caller's print session. It is the engine's
// caller form while a statement prints.
class Statements : public print::Caller {
public:
    // Prints every statement of the run; the number printed. A run with a range sets
    // PB().NoReduce around each customer. Errors (dao::DbError, print::PrintError) reach the
    // caller; statements printed before stay printed.
    int issueInvoices(const RunInput& in);

    // "@0": the floor of tUGaku / tSuu of the printed row, 0 without a quantity.
    Value alpha(int16_t index) override;
    // The foot on a statement's last page: KTotal, ZeiGaku and their sum of the account's
    // month row (the summary prints its figures from its own script lines instead).
    void NoTotalAction() override;

    int32_t curTorCode = 0;
    int32_t curNouCode = 0;
    int16_t curGetudo = 0;

    struct MonthRow {
        Currency kTotal, zeiGaku;
        QString name;   // what the account's statements print as its name
    };
    // The billing year of a month printed on the form: "2024", or "平成 36" when gWareki is 1.
    static QString yearText(int16_t month);

private:
    enum class Kind { Account, Customer, Summary };
    int issueCustomer(int32_t code);
    bool billable(int32_t tor, int32_t nou) const;
    // The run's month row of an account (read with the run's other month rows).
    std::optional<MonthRow> runRow(int32_t tor, int32_t nou) const;
    void runJob(Kind kind, print::MemoryRows& rows, const QString& name, const QString& codeText);

    // Of the current run: each account's month row at the office with its name, and the
    // destinations of each customer that has any (those a statement prints for, in code order).
    std::map<std::pair<int32_t, int32_t>, MonthRow> billing_;
    std::map<int32_t, std::vector<int32_t>> destinations_;

    int16_t sime_ = 0;
    Kind kind_ = Kind::Account;
    print::MemoryRows* printRows_ = nullptr;   // the rows of the statement printing
    // Of the current run, prepared when first needed: one account's rows; every statement of
    // a customer with destinations.
    std::unique_ptr<dao::Statement> accountRows_, customerRows_;
};

}

class Seikyu_frm : public ui::Form {
    Q_OBJECT
public:
    Seikyu_frm();

    static const QString MonthRangeMessage;   // "範囲は１から１２です。"
    static const QString DayRangeMessage;     // "範囲は１から３１です。"
    static const QString CodeMessage;         // "得意先コードは数字で入力してください。"
    static const QString NothingMessage;      // "対象がありません。"

    ui::ControlArray<QLineEdit> ebox{QStringLiteral("ebox")};
    ui::ControlArray<QLabel> dTorNamae{QStringLiteral("dTorNamae")};
    QPushButton* Command = nullptr;
    ui::Lintel* Title = nullptr;
    ui::Lintel* message = nullptr;

    seikyu::Statements& statements() { return statements_; }

    void Command_Click();

protected:
    void Form_Unload(bool& cancel) override;

private:
    void clearInput();
    void ebox_KeyDown(int index, int& keyCode, int shift);
    void Command_KeyDown(int& keyCode, int shift);
    bool lookUpCustomer(int index);
    // True when the box is empty or holds a whole number; else says so and focuses it.
    bool checkCode(int index);
    // The style list when the settings offer one: false when the user left it with Esc.
    bool chooseStyle();

    seikyu::Statements statements_;
};
