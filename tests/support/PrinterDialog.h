#pragma once
// The real printer dialog (QPrintDialog) answered as soon as it shows, for tests of what
// happens around it: Print into the PDF at pdfPath, or Cancel while pdfPath is empty.
// Installed as the print sessions' dialog runner for the object's lifetime.
//   PrinterDialog dialog;
//   dialog.pdfPath = folder.filePath("out.pdf");
//   ... a print with the dialog ...
//   EXPECT_EQ(dialog.shown, 1);
#include "print/Session.h"

#include <QString>

class PrinterDialog {
public:
    PrinterDialog();
    ~PrinterDialog();
    PrinterDialog(const PrinterDialog&) = delete;
    PrinterDialog& operator=(const PrinterDialog&) = delete;

    QString pdfPath;
    int shown = 0;

private:
    print::PrintDialogRunner previous_;
};
