#pragma once
// ms_frm: the one screen that keeps the five small code tables, chosen by the mode code the
// menu wrote into gMode when the screen was loaded:
//   "Hbn" 商品分類   "Sbn" 仕入先分類   "Tbn" 得意先分類   "Cku" 地区   "Chi" 地位
// The screen serves that table until it is closed (opening another of the five from the menu
// brings this one forward unchanged). Any other mode code is refused (std::invalid_argument).
//
// Items: code (at most 32000), reading, name, abbreviation; see entry/CodeMaster.h for the
// keys, the save and the delete. A code above 32000 is refused when the code box is left
// (the focus goes back to it) and again when saving. "一覧(F6)" opens the lookup as F6 in
// the code box does.
#include "entry/CodeMaster.h"

class ms_frm : public CodeMaster {
    Q_OBJECT
public:
    ms_frm();

    static constexpr int MaxCode = 32000;
    // "コードに不適切な数値です。" and "32000以下にしてください。" on two lines.
    static const QString CodeTooLarge;

protected:
    void checkEntries() override;
    QString renumberedPrefix() const override;
    QString deleteQuestionTail() const override;
    void ebox_LostFocus(int Index) override;
    void Command_Click(int Index) override;
};
