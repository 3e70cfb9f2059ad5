#pragma once
// Tan_frm: the staff master (担当者), table Tan.
//
// Items: code, reading, name, short name and level ("04_N###": a level of 0 shows as an
// empty box); see entry/CodeMaster.h for the keys, the save and the delete. A code or level
// that does not fit 16 bits is refused when saving. "一覧(F6)" has no click action: the
// lookup is F6 in the code box.
#include "entry/CodeMaster.h"

class Tan_frm : public CodeMaster {
    Q_OBJECT
public:
    Tan_frm();

    static const QString RefusedLevel;   // "レベルに不適切な数値です。"

protected:
    void checkEntries() override;
    void writeExtraFields() override;
    void displayExtraFields() override;
    QString renumberedPrefix() const override;
    QString deleteQuestionTail() const override;
    void Command_Click(int Index) override;
};
