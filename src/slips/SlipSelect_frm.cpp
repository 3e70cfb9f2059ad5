/*
 * Reads the print styles a state offers from zSysFunc, shows them in a modal drop-down list and
 * hands back the number of the one taken. choose() reads the styles before it loads the window,
 * and Init then reads them again to fill the list. The key and close handlers put the outcome into
 * the static gSelectForm and hide the window; choose() picks the value up after the modal show and
 * unloads the form.
 */
#include "slips/SlipSelect_frm.h"

#include "common/SysFunc.h"
#include "common/UtilityChoices.h"
#include "common/UtilityNames.h"
#include "common/UtilityValues.h"
#include "common/dbAccess.h"
#include "dao/Recordset.h"
#include "dao/dbAccessValues.h"
#include "ui/Events.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <stdexcept>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}

SlipSelect_frm::SlipSelect_frm()
{
    setCaption(QStringLiteral("スタイル選択"));
    ui::setTwips(this, 0, 0, 4200, 1800);
    Title = new ui::Lintel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(ui::classicFont(ui::font::PGothic, 14));
    ui::setTwips(Title, 240, 120, 3000, 420);
    Lintel = new ui::Lintel(QStringLiteral("スタイル"), this);
    Lintel->setObjectName(QStringLiteral("Lintel"));
    ui::setTwips(Lintel, 240, 720, 900, 300);
    cbox = new QComboBox(this);
    cbox->setObjectName(QStringLiteral("cbox"));
    cbox->setFont(ui::classicFont(ui::font::Gothic, 10));
    ui::setTwips(cbox, 1200, 700, 2700, 330);
    message = new ui::Lintel(QStringLiteral("ESC:戻る Enter:印刷"), this);
    message->setObjectName(QStringLiteral("message"));
    ui::setTwips(message, 240, 1320, 3700, 300);
    ui::onKeyDown(cbox, [this](int& k, int s) { cbox_KeyDown(k, s); });
    cbox->setFocus();
}

QList<SlipSelect_frm::Style> SlipSelect_frm::parseInline(const QString& contents)
{
    QList<Style> out;
    QString rest = contents;
    while (!rest.isEmpty()) {
        const QChar first = rest.at(0);
        // For an empty entry the search must start at its own comma: ",2:B" finds position 0 and
        // goes on with "2:B", where a start at 1 would skip that entry as well.
        const int comma = rest.indexOf(QLatin1Char(','), first == QLatin1Char(',') ? 0 : 1);
        if (!isDigit(first)) {   // not an entry: skip to the next one
            rest = comma < 0 ? QString() : rest.mid(comma + 1);
            continue;
        }
        const int16_t number = int16_t(first.digitValue());
        // Drops the digit and the one character after it, whatever that is: "1:A,2:B" gives number
        // 1 and leaves "A,2:B", from which come the name "A" and the rest "2:B".
        rest = rest.mid(2);
        const int next = rest.indexOf(QLatin1Char(','));
        const QString name = next < 0 ? rest : rest.left(next);
        rest = next < 0 ? QString() : rest.mid(next + 1);
        if (!name.isEmpty())
            out.append({number, name});
    }
    return out;
}

std::optional<SlipSelect_frm::Style> SlipSelect_frm::parseRangeRow(const QString& contents)
{
    // Splits at the first dash only, so a name may hold more of them: "12-A-B" gives 12 and "A-B".
    const int dash = contents.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    return Style{Utility::toInt(contents.left(dash)), contents.mid(dash + 1)};
}

int SlipSelect_frm::settingsCode(const QString& aState)
{
    if (aState == QLatin1String("Nou"))
        return 385;
    if (aState == QLatin1String("Sei"))
        return 395;
    throw std::invalid_argument("SlipSelect_frm: state must be Nou or Sei");
}

std::optional<QList<SlipSelect_frm::Style>> SlipSelect_frm::readStyles(const QString& aState)
{
    const int code = settingsCode(aState);
    dao::Recordset rs =
        dbAccess::gDB.openRecordset(QStringLiteral("SELECT Contents FROM zSysFunc WHERE Code = ?"), {Value(code)});
    if (rs.eof())
        return std::nullopt;
    const QString contents = dbAccess::nzStr(rs[QStringLiteral("Contents")]).toText();
    rs.close();
    // Blanks around "#" are ignored for this test only; an inline list is parsed with its blanks
    // as stored.
    if (contents.trimmed() != QLatin1String("#"))
        return parseInline(contents);

    // "#": one style per row of the state's range (1101.. for 385, 1201.. for 395)
    const int from = code == 385 ? 1101 : 1201;
    QList<Style> out;
    // The range is inclusive: 1101 + 98 ends it at 1199, and 1201 + 98 at 1299.
    dao::Recordset rows = dbAccess::gDB.openRecordset(
        QStringLiteral("SELECT Contents FROM zSysFunc WHERE Code >= ? AND Code <= ? ORDER BY Code"),
        {Value(from), Value(from + 98)});
    for (; !rows.eof(); rows.moveNext()) {
        if (auto style = parseRangeRow(dbAccess::nzStr(rows[QStringLiteral("Contents")]).toText()))
            out.append(*style);
    }
    rows.close();
    return out;
}

void SlipSelect_frm::Init(const QString& aState)
{
    state_ = aState;
    Title->setCaption(aState == QLatin1String("Sei") ? QStringLiteral("請求書選択") : QStringLiteral("納品書選択"));
    const std::optional<QList<Style>> styles = readStyles(aState);
    // The window is gone after this, so choose() asks isUnloaded() before it goes on with the
    // form.
    if (!styles) {
        unload();
        return;
    }
    comboSetting::clearCbox(cbox);
    // The style number travels as the item's data; Enter reads the number from the entry, not from
    // its name or position.
    for (const Style& s : *styles)
        cbox->addItem(s.name, int(s.number));
    if (cbox->count() > 0)
        cbox->setCurrentIndex(0);
}

std::optional<int16_t> SlipSelect_frm::choose(const QString& aState)
{
    const std::optional<QList<Style>> styles = readStyles(aState);
    if (!styles || styles->isEmpty())
        return std::nullopt;   // nothing to choose from: print as without the settings row
    auto* f = ui::FormRegistry::load<SlipSelect_frm>();
    f->Init(aState);
    if (f->isUnloaded())
        return std::nullopt;
    // Preset to cancelled, so a choice left from an earlier call cannot be returned when the
    // window ends without Enter.
    gSelectForm = -1;
    SysFunc::ZoomForm(f);
    f->cbox->setFocus();
    f->showModal();
    const int16_t chosen = gSelectForm;
    ui::FormRegistry::unload<SlipSelect_frm>();
    return chosen;
}

// Keys handled here are set to 0, which marks them as used up. Enter and Escape set gSelectForm
// before hiding, because hiding ends the modal show and choose() reads the value next. The arrows
// stop at the first and last entry instead of wrapping round.
void SlipSelect_frm::cbox_KeyDown(int& KeyCode, int /*Shift*/)
{
    switch (KeyCode) {
    case ui::key::Enter:
        KeyCode = 0;
        gSelectForm = int16_t(Utility::cboxValue(cbox).toLong());
        hide();
        break;
    case ui::key::Escape:
        KeyCode = 0;
        gSelectForm = -1;
        hide();
        break;
    case ui::key::Up:   // the list moves as a drop-down does; the framework keeps arrows from it
        KeyCode = 0;
        if (cbox->currentIndex() > 0)
            cbox->setCurrentIndex(cbox->currentIndex() - 1);
        break;
    case ui::key::Down:
        KeyCode = 0;
        if (cbox->currentIndex() < cbox->count() - 1)
            cbox->setCurrentIndex(cbox->currentIndex() + 1);
        break;
    default:
        break;
    }
}

void SlipSelect_frm::Form_QueryUnload(bool& cancel, UnloadMode mode)
{
    // the close box cancels the choice as Esc does; the caller unloads the window
    if (mode == UnloadMode::CloseBox) {
        // Refusing the unload keeps the form alive until choose() unloads it; other unload modes
        // pass with cancel unchanged.
        cancel = true;
        gSelectForm = -1;
        hide();
    }
}
