#pragma once
// The print engine PB: every report prints, previews or writes a PDF through it.
//
// A report's print handler:
//
//   class MyReport : public QWidget, public print::Caller {     // alpha/NoTotalAction by need
//       Value alpha(int16_t index) override;   // "@<index>" columns, rs on the printed row
//   };
//
//   void MyReport::printList()
//   {
//       try {
//           print::Session session(QStringLiteral("残高一覧表"), /*withDialog=*/false);
//           if (session.cancelled()) return;             // only with a dialog
//           auto& pb = print::PB();
//           pb.Init();
//           pb.setDataRs(rs);                           // dao::Recordset on its first row,
//                                                       // or a print::MemoryRows
//           pb.CallerForm = this;
//           print::PrintColumn col;
//           pb.ClearColDef(col);
//           col.Caption = "金額"; col.Field = "Gaku"; col.Kind = "N";
//           col.Format = "###,###,##0"; col.Gap = 120; col.Total = true;
//           pb.AddColumn(col);
//           pb.AddLine("<AREA>20640,16080");
//           pb.AddLine("<FREE>2880,120," + title);
//           pb.AddLine(print::textLine(partnerName));      // user text on a line of its own
//           ...
//           pb.Run();
//       } catch (const std::exception& e) {
//           print::showRunError(e);                     // "エラー：" + number + description
//       }
//   }
//
// The layout script: a line "<KEY>argument" is a tag (the keyword between the first
// character and the first ">", compared case-sensitively); any other line, and a tag whose
// keyword is unknown, prints its argument (all after the first ">"; the whole line when
// there is none). Tags: AREA w,h  CL  ZOUBUN n  LINE  LOCATE x,y  FREE x,y,text
// FREETOP x,y,text (page 1 only)  LEFT  CENTER  RIGHT  XOFFSET n  YOFFSET n  DTPOS  DTCNT n
// FOOTER n  FONT name  SIZE n  PAGE  DATE 1|2|3  PAINT a,b,x,y,file  BKGRD.
// Numbers are read by Utility::valText and rounded to 16 bits (halves to even).
//
// The page loop replays the whole script on every page, then prints the caption row, up to
// DTCNT rows (one when DTCNT is 0) and the total lines "頁計：" and "累計：" (or calls
// NoTotalAction when Opt.NoPageTotal), until the rows are exhausted. Without columns a run
// prints one page.
//
// State that outlives runs: page size (AREA), line height (ZOUBUN) and rows per page (DTCNT)
// are not reset by Init; NoReduce belongs to whoever sets it. The device font carries over
// within a session.
//
// Errors: a run stops with a print::PrintError (or the dao::DbError 3265 of an unknown
// field) reaching the caller: a tag without its comma (5), a number outside 16 bits (6),
// a 1002nd script line or a 22nd column (9), a missing alpha/NoTotalAction/BKGRD (438),
// no CallerForm where one is needed (91). Only PAINT's file errors are swallowed.
//
// Where it draws: inside a print::Session (print/Session.h) onto the session's target; a run
// outside any session opens a session of its own for the run.
#include "print/Session.h"
#include "runtime/Currency.h"
#include "runtime/Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dao {
class Recordset;
}

namespace print {

// An error that stops a run, with the runtime's error number.
class PrintError : public std::runtime_error {
public:
    PrintError(int number, const QString& description);
    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

namespace err {
constexpr int InvalidCall = 5;       // a tag without its comma
constexpr int Overflow = 6;          // a number outside the 16-bit range
constexpr int Subscript = 9;         // a 1002nd script line, a 22nd column, a slot beyond 20
constexpr int TypeMismatch = 13;     // PAINT's a or b is no Boolean
constexpr int NoObject = 91;         // no CallerForm
constexpr int NoMember = 438;        // the CallerForm lacks alpha, NoTotalAction or BKGRD
}

// "エラー：" followed directly by the error's number and description (PrintError, DbError;
// any other exception without a number); a damaged file (DbError 3343) as
// dbAccess::damageMessage tells it.
QString runErrorText(const std::exception& e);
// Shows runErrorText through Utility::alertBox: what a print handler does with a run's error.
void showRunError(const std::exception& e);

// A plain script line that prints text exactly, even when it contains ">" (a partner name):
// "<TEXT>" + text.
inline QString textLine(const QString& text) { return QStringLiteral("<TEXT>") + text; }

// The report screen the engine calls back. The defaults throw PrintError 438 ("member
// missing"), which stops the run; override what the report provides.
class Caller {
public:
    virtual ~Caller() = default;
    // The value of the column whose Field is "@<index>", while DataRs stands on the row being
    // printed. Called once per printed row and such column, in column order.
    virtual Value alpha(int16_t index);
    // Called once at every page end instead of the total lines when Opt.NoPageTotal. The
    // current position is the line below the last row; EndOfData tells the last page.
    virtual void NoTotalAction();
    // The BKGRD tag (no report uses it).
    virtual void BKGRD();
};

// Rows the engine reads: the current row's fields by name, and moving forward.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool eof() const = 0;
    virtual void moveNext() = 0;
    // Unknown name: dao::DbError 3265.
    virtual Value field(const QString& name) const = 0;
};

// Rows built in memory (a pivot computed in C++). Field names are found without regard to
// letter case; an unknown one throws dao::DbError 3265. Stands on its first row.
class MemoryRows : public RowSource {
public:
    explicit MemoryRows(QStringList fieldNames = {});
    void addRow(QList<Value> values);   // in field order; missing values are Null
    int recordCount() const { return int(rows_.size()); }
    int position() const { return pos_; }
    void moveFirst() { pos_ = 0; }
    bool eof() const override { return pos_ >= int(rows_.size()); }
    void moveNext() override;            // at the end: DbError 3021
    Value field(const QString& name) const override;
    const QStringList& fieldNames() const { return names_; }

private:
    QStringList names_;
    std::vector<QList<Value>> rows_;
    int pos_ = 0;
    // Every row is asked for the same few names: each is looked up once.
    mutable std::vector<std::pair<QString, qsizetype>> asked_;
};

// One print column (the report fills it, usually after ClearColDef, and adds a copy).
struct PrintColumn {
    QString Caption;        // caption row text
    QString Field;          // a field of DataRs, or "@<n>": the value is CallerForm->alpha(n)
    QString Kind;           // "S" text, "N" number, "P" number one character per cell
    QString Format;         // "S": width in characters ("30"); "N"/"P": number mask
    int16_t Pitch = 0;      // "P": extra twips after each character cell
    int16_t Gap = 0;        // twips after the column
    bool Total = false;     // added to the page and running totals, printed on total lines
    int16_t Width = 0;      // computed on every page; the caller's value is not used
    QString FontName;       // "" keeps the current font
    int16_t FontSize = 0;   // 0 keeps the current size
    int16_t X = 0;          // X or Y not 0: positioned at (X, origin y + row x height + Y)
    int16_t Y = 0;
};

struct PrintOptions {
    bool NoHeadLine = false;    // no rule under the caption row
    bool NoPageTotal = false;   // no total lines: CallerForm->NoTotalAction() at page end
    QString BreakField;         // no effect
};

class PrintEngine {
public:
    static constexpr int MaxLines = 1001;
    static constexpr int MaxColumns = 21;

    // Starts a new job: clears the script, the columns, the totals, Opt and EndOfData;
    // position, offsets, alignment, data origin and page number back to their start.
    void Init();
    // Appends a script line; the 1002nd throws PrintError 9.
    void AddLine(const QString& line);
    // Prints every page onto the session's target (see the top of this file).
    void Run();

    // Places one text at the current position by the alignment (also for NoTotalAction).
    void PrintText(const QString& text);
    void SetX(int16_t x) { x_ = x; }
    void SetY(int16_t y) { y_ = y; }
    int16_t currentX() const { return x_; }
    int16_t currentY() const { return y_; }

    void ClearColDef(PrintColumn& rec) const { rec = PrintColumn(); }
    // Copies rec (but Width) into the next of 21 slots; a 22nd throws PrintError 9.
    void AddColumn(const PrintColumn& rec);
    // Slot 0 to 20; any other throws PrintError 9.
    Currency GetPageTotal(int16_t col) const;
    Currency GetCumTotal(int16_t col) const;
    void SetPageTotal(int16_t col, const Value& value);
    void SetCumTotal(int16_t col, const Value& value);

    // The rows: not owned, they must outlive Run. The engine only moves forward.
    void setDataRs(dao::Recordset& rs);
    void setDataRs(RowSource& rows);
    void clearDataRs();

    Caller* CallerForm = nullptr;
    PrintOptions Opt;
    bool NoReduce = false;
    bool EndOfData = false;

    // Read-only views of the state (tests, page-end callbacks).
    int16_t pageNumber() const { return page_; }
    int16_t lineHeight() const { return lineHeight_; }
    int16_t pageWidth() const { return pageW_; }
    int16_t pageHeight() const { return pageH_; }
    int16_t rowsPerPage() const { return rowsPerPage_; }
    int lineCount() const { return int(lines_.size()); }
    int columnCount() const { return colCount_; }
    const PrintColumn& column(int slot) const;
    // The reduced mode is in force (gTaiwanMode and not NoReduce).
    bool reduced() const;

    PrintEngine();
    ~PrintEngine();
    PrintEngine(const PrintEngine&) = delete;
    PrintEngine& operator=(const PrintEngine&) = delete;

private:
    struct RecordsetRows;
    void runPages(Surface& s);
    void interpret(const QString& line);
    bool printData();
    void layoutColumns();
    void printTotals();
    void printTotalLine(const QString& label, const std::array<Currency, MaxColumns>& totals);
    QString columnValue(int slot);
    void newLine();
    void ruleLine();
    void setSize(double points);
    void paint(const QString& arg);
    Surface& surface();
    RowSource& rows();

    std::vector<QString> lines_;
    std::array<PrintColumn, MaxColumns> cols_;
    int colCount_ = 0;
    bool colsAdded_ = false;
    std::array<Currency, MaxColumns> pageTotals_{};
    std::array<Currency, MaxColumns> cumTotals_{};

    int16_t x_ = 0, y_ = 0;
    int16_t xOff_ = 0, yOff_ = 0;
    int align_ = 1;
    int16_t lineHeight_ = 0;
    int16_t pageW_ = 0, pageH_ = 0;
    int16_t originX_ = 0, originY_ = 0;
    int16_t rowsPerPage_ = 0;
    int16_t page_ = 1;
    int16_t rowIndex_ = 0;

    RowSource* rows_ = nullptr;
    std::unique_ptr<RecordsetRows> rsRows_;
    Surface* surface_ = nullptr;
};

// The one engine of the program.
PrintEngine& PB();

// Hands the engine a report's rows and itself for one run and takes both back when it goes
// out of scope, also when the run throws: the engine outlives the report's local record set.
class RunBinding {
public:
    template <class Rows>
    RunBinding(Rows& rows, Caller* caller)
    {
        PB().setDataRs(rows);
        PB().CallerForm = caller;
    }
    ~RunBinding()
    {
        PB().clearDataRs();
        PB().CallerForm = nullptr;
    }
    RunBinding(const RunBinding&) = delete;
    RunBinding& operator=(const RunBinding&) = delete;
};

}
