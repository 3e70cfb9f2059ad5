/*
 * Runs the slip form on a temporary work folder with known master data, known globals and a clock
 * fixed at 2024-06-03 09:00. SetUp fills the masters; a test may then store slips with header and
 * line, loads the form with open, and works it through focus changes and key presses. Events are
 * flushed after a focus change so that its handlers have run before the next step. TearDown clears
 * the forms while the fixed clock and the folder still exist.
 */
#pragma once
// A working folder with customers, suppliers, staff and stored slips, and the slip screen
// loaded in one kind, shown and active, for driving it with real keys.
#include "slips/Slip_frm.h"

#include "common/Global.h"
#include "common/UtilityNames.h"
#include "common/dbAccess.h"
#include "dao/Database.h"
#include "runtime/Clock.h"
#include "support/FakeDialogs.h"
#include "support/GuiTest.h"
#include "support/TempWorkFolder.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class SlipScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static, so the fonts are set up once per test process; the comma
        // expression gives the initializer a value.
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        // Must come before the first exec: nothing else here opens the database those statements
        // write to.
        folder.open();
        Global::gScale = Currency(1);
        Global::gEigCode = 1;
        Global::gEigName = QStringLiteral("本社");
        // With first month 4 and last month 3 the year runs from 2024-04-01 to 2025-03-31, which
        // holds the fixed clock date.
        Global::gNendo = 2024;
        Global::gFirstMonth = 4;
        Global::gLastMonth = 3;
        Global::gSime = 31;
        // Both rates are 10, so it makes no difference to the tax which of them a slip's date
        // selects.
        Global::gZeiritu = Currency(10);
        Global::gNewZeiritu = Currency(10);
        Global::gZeiChangeDate = QDate(2000, 1, 1);
        clock = Clock::setSource(Clock::fixedAt(QDateTime(QDate(2024, 6, 3), QTime(9, 0))));
        // Office 1 is already in the opened folder, hence an update here and an insert for office
        // 2. The counters all differ, so reading the wrong office or column shows up.
        exec("UPDATE Eig SET Namae = '本社', DurNo = 20, DsrNo = 7 WHERE Code = 1");
        exec("INSERT INTO Eig (Code, Namae, DurNo, DsrNo) VALUES (2, '支店', 3, 1)");
        exec("INSERT INTO Tbn (Code, kana, Namae) VALUES (1, 'ｱ', '卸'), (2, 'ｲ', '小売')");
        exec("INSERT INTO Sbn (Code, kana, Namae) VALUES (1, 'ｱ', '問屋')");
        exec("INSERT INTO Tan (Code, kana, Namae) VALUES (1, 'ｱ', '山田'), (2, 'ｲ', '佐藤')");
        exec("INSERT INTO Tor (Code, TbnCode, kana, Namae, Tenmei, HsuType, Hsu, Sime, Zeituuchi, TanCode) VALUES "
             "(7, 1, 'ｱ', '七商店', '本店', 1, 1, 20, 3, 2), (8, 2, 'ｲ', '八商店', ' ', 1, 1, 31, 4, 1), "
             "(9, 2, 'ｳ', '九商店', NULL, 1, 1, 31, 0, NULL)");
        // Customer 7 alone gets destinations, so customers 8 and 9 serve for the case without any.
        exec("INSERT INTO Nou (TorCode, Code, Namae, Ryaku, Tenmei, SeiFlag) VALUES "
             "(7, 1, '第一倉庫', '一倉', '東', 1), (7, 2, '第二倉庫', '二倉', '西', 1)");
        exec("INSERT INTO Sir (Code, SbnCode, kana, Namae, HsuType, Hsu, Sime, SimeFlag, Zeituuchi, TanCode) VALUES "
             "(5, 1, 'ｱ', '五問屋', 1, 1, 15, 2, 1, 1), (6, 1, 'ｲ', '六問屋', 1, 1, 10, 1, 2, 2)");
    }
    void TearDown() override
    {
        // The forms go first, and the flush handles what their removal left in the queue, before
        // the clock is switched back.
        ui::FormRegistry::clear();
        guitest::flush();
        Clock::setSource(clock);
    }

    static void exec(const char* sql, const dao::Params& params = {})
    {
        dbAccess::gDB.execute(QString::fromUtf8(sql), params);
    }
    static int count(const char* sql) { return dbAccess::gDB.scalar(QString::fromUtf8(sql)).toLong(); }

    static void header(const char* table, int dno, const QDate& date, int partner, int kubun, int office = 1,
                       const QString& memo = QStringLiteral(" "), int nou = 0)
    {
        // Any table name other than "Dur" writes to Dsr, where nou is not used. The insert is
        // direct, so neither ledgers nor slip counters change.
        if (QLatin1String(table) == QLatin1String("Dur"))
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dur (Dno, Hizuke, TanCode, TbnCode, TorCode, Tekiyo, SNo, "
                                                 "Kubun, NouCode, EigCode) VALUES (?, ?, 2, 1, ?, ?, 33, ?, ?, ?)"),
                                  {Value(dno), Value(date), Value(partner), Value(memo), Value::int16(int16_t(kubun)),
                                   Value(nou), Value::int16(int16_t(office))});
        else
            dbAccess::gDB.execute(QStringLiteral("INSERT INTO Dsr (Dno, Hizuke, TanCode, SbnCode, SirCode, Tekiyo, SNo, "
                                                 "Kubun, EigCode) VALUES (?, ?, 1, 1, ?, ?, 0, ?, ?)"),
                                  {Value(dno), Value(date), Value(partner), Value(memo), Value::int16(int16_t(kubun)),
                                   Value::int16(int16_t(office))});
    }
    static void line(const char* table, int dno, int eda, const QString& code, int suu, int tanka, int ugaku,
                     int zei, int zeiFlag, int office = 1)
    {
        // The table name goes in as text because SQL cannot bind one. Getudo is 5 whatever the
        // header's date, and ugaku is stored as given, not worked out from suu and tanka.
        dbAccess::gDB.execute(QStringLiteral("INSERT INTO %1 (Dno, Eda, Kubun, HinCode, HinNamae, Suu, STanka, sGaku, "
                                             "UTanka, UGaku, ZeiGaku, ZeiFlag, EigCode, Getudo, ThiFlag) "
                                             "VALUES (?, ?, 0, ?, '品物', ?, 0, 0, ?, ?, ?, ?, ?, 5, -1)")
                                  .arg(QLatin1String(table)),
                              {Value(dno), Value::int16(int16_t(eda)), Value(code), Value(suu), Value(Currency(tanka)),
                               Value(Currency(ugaku)), Value(Currency(zei)), Value::int16(int16_t(zeiFlag)),
                               Value::int16(int16_t(office))});
    }

    Slip_frm* open(const char* mode, const char* caller = "Menu")
    {
        // load takes no arguments, so kind and caller are handed over in globals and must be set
        // before it.
        Global::gMode = QString::fromUtf8(mode);
        Global::gCaller = QString::fromUtf8(caller);
        s = ui::FormRegistry::load<Slip_frm>();
        EXPECT_TRUE(guitest::showAndActivate(s));
        s->ebox(0)->setFocus();
        guitest::flush();
        return s;
    }
    // Types the text into the slip number box and presses Enter there.
    void slipNo(const QString& text)
    {
        s->ebox(0)->setFocus();
        guitest::flush();
        // setText sends no key events; the Enter after it is the real key press. An empty text
        // starts a new slip.
        s->ebox(0)->setText(text);
        guitest::sendKey(ui::key::Enter);
    }
    // A new purchase slip with supplier 5 chosen in its list, which has the focus.
    void newPurchaseWithSupplier5()
    {
        open("Dsr");
        slipNo(QString());
        s->cbox(1)->setFocus();
        guitest::flush();
        Utility::selectByItemData(s->cbox(1), Value(5));
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    static QStringList entries(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    TempWorkFolder folder;
    FakeDialogs dialogs;
    // Null until open is called, so the helpers that use it need open first.
    Slip_frm* s = nullptr;
    Clock::Source clock;
};
