/*
 * Swaps in a dialog runner that points the printer at a PDF, shows a real QPrintDialog and has it
 * closed by code; the previous runner comes back on destruction.
 */
#include "PrinterDialog.h"

#include "GuiTest.h"

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>

PrinterDialog::PrinterDialog()
{
    previous_ = print::setPrintDialogRunner([this](QPrinter& printer) {
        ++shown;
        const QString path = pdfPath;
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (!path.isEmpty())
            printer.setOutputFileName(path);
        QPrintDialog dialog(&printer);
        // Set up before exec(), which blocks until the dialog closes.
        guitest::whenModal([path](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d)
                return;
            if (path.isEmpty())
                d->reject();
            else
                d->accept();
        });
        return dialog.exec() == QDialog::Accepted;
    });
}

PrinterDialog::~PrinterDialog()
{
    print::setPrintDialogRunner(std::move(previous_));
}
