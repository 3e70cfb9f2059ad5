#pragma once
// SlipSelect_frm (スタイル選択): the small modal window that picks the print style of a delivery
// note ("Nou", settings row 385) or an invoice ("Sei", row 395). One drop-down list `cbox`:
// Enter takes the chosen entry's style number into gSelectForm, Esc (and the close box) sets
// -1; either hides the window, which ends its modal show.
//
// Contents of the settings row:
//   "#"        the styles are the rows 1101..1199 ("Nou") or 1201..1299 ("Sei") in code order,
//              each "<number>-<name>";
//   otherwise  an inline list "1:A,2:B": one digit, one separating character, the name.
// Entries that do not follow the form are skipped: an inline entry not starting with a digit,
// an entry without a name, a range row without "-".
//
// Callers go through choose(), which runs the whole sequence (row check, load, Init, ZoomForm,
// modal show, unload):
//   const std::optional<int16_t> style = SlipSelect_frm::choose(QStringLiteral("Sei"));
//   if (!style)       -> no choice offered (no settings row, or no usable entry)
//   else if (*style < 0) -> cancelled: print nothing
//   else              -> print with style *style
#include "ui/Form.h"
#include "ui/Lintel.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class SlipSelect_frm : public ui::Form {
    Q_OBJECT
public:
    SlipSelect_frm();

    ui::Lintel* Title = nullptr;
    ui::Lintel* Lintel = nullptr;    // "スタイル"
    QComboBox* cbox = nullptr;
    ui::Lintel* message = nullptr;

    // The style number of the entry taken with Enter (0 when the list had none), -1 after Esc.
    static inline int16_t gSelectForm = -1;

    struct Style {
        int16_t number = 0;
        QString name;
        bool operator==(const Style&) const = default;
    };
    // The entries of an inline list, in order.
    static QList<Style> parseInline(const QString& contents);
    // The entries of one range row's Contents; nullopt when it has no "-".
    static std::optional<Style> parseRangeRow(const QString& contents);
    // The settings row of a state: 385 "Nou", 395 "Sei" (std::invalid_argument otherwise).
    static int settingsCode(const QString& aState);
    // The styles the state's settings offer; nullopt when its settings row does not exist.
    static std::optional<QList<Style>> readStyles(const QString& aState);

    // Fills the list for "Nou" or "Sei" and selects the first entry. Without the settings row
    // the window unloads itself.
    void Init(const QString& aState);
    QString state() const { return state_; }

    // The whole use of the window by a caller (see the file comment).
    static std::optional<int16_t> choose(const QString& aState);

protected:
    void cbox_KeyDown(int& KeyCode, int Shift);
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override;

private:
    QString state_;
};
