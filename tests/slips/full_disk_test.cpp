// A slip saved on a disk with no room left: nothing is stored, the screen keeps the slip, and the
// person reads which file could not be written and why, in the program's words.
#include "slips/SlipModel.h"
#include "slips/SlipStore.h"

#include "FakeSlipHost.h"
#include "OfficeOne.h"
#include "common/Global.h"
#include "common/UtilitySlipNo.h"
#include "common/dbAccess.h"
#include "entry/SaveRetry.h"
#include "support/FakeDialogs.h"
#include "support/SmallDisk.h"
#include "support/TempWorkFolder.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(SlipOnAFullDisk, NothingIsStoredAndTheFullDiskIsNamed)
{
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString();
    TempWorkFolder folder;
    SmallDisk disk(folder.filePath(QStringLiteral("2024")), 4 << 20);
    folder.open();
    enterOfficeOne(true);

    FakeDialogs dialogs;
    FakeSlipHost host;
    slips::SlipModel model{QStringLiteral("Dur"), host};
    startSlip(host, model, QStringLiteral("57"), 20, true);
    for (int r = 0; r < 3; ++r) {
        host.typeRow(r, 0, QString::number(r + 1), QStringLiteral("1"), QStringLiteral("10"), QString(), QStringLiteral("6"));
        host.rows[r].text[slips::RowBox::HinNamae] = QStringLiteral("品");
        model.calcRowAmounts(r);
        model.storeRows(model.Bar);
        model.lines[model.Bar + r].ZeiFlag = 1;
        model.calcLineTax(r);
        model.dispTotals(true);
    }
    disk.fill();
    int key = ui::key::F10;
    model.funcKey(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(dialogs.alerts(), QStringList{entry::SaveFailedMessage + QStringLiteral("\r2024/SLIP.MDB に書き込めません。ディスクの空きが足りません。"
                                                                                     "\rデータは保存前のままです。")})
        << dialogs.alerts().join('|').toStdString();
    // Told truly: with room again, nothing of the slip is there and the screen still holds it.
    disk.empty();
    EXPECT_EQ(dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Dur")).toLong()
                  + dbAccess::gDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Dud")).toLong(),
              0);
    EXPECT_EQ(Utility::getSlipNo(QStringLiteral("Dur"), 1), 57);
    EXPECT_EQ(host.slipNo, QStringLiteral("57"));
    EXPECT_TRUE(model.lines[2].used());
    dbAccess::CloseAll();
}

}
