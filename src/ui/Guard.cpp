/*
 * Turns exceptions into alerts so that they stop at guard(). The caught exception is rethrown in
 * showCurrentException() to sort it by type, then worded by errorText() and shown. The installed
 * wording is a function-local static shared by all callers.
 */
#include "ui/Guard.h"

#include "runtime/Dialogs.h"
#include "runtime/ProgramEnd.h"

#include <QtDebug>

namespace ui {

namespace {
ErrorText& wording()
{
    static ErrorText f;
    return f;
}

void show(const QString& text)
{
    try {
        dialogs::service().alert(text);
    } catch (const std::exception& e) {
        // no dialog service (or the alert itself failed): the error must not be lost silently
        qWarning("%s (alert failed: %s)", qPrintable(text), e.what());
    }
}
}

ErrorText setErrorText(ErrorText f)
{
    ErrorText previous = std::move(wording());
    wording() = std::move(f);
    return previous;
}

QString errorText(const std::exception& e)
{
    if (wording()) {
        if (QString text = wording()(e); !text.isEmpty())
            return text;
    }
    return QStringLiteral("エラー：") + QString::fromUtf8(e.what());
}

// Valid only while an exception is being handled: a bare throw with none active terminates the
// program.
void showCurrentException()
{
    try {
        throw;
    } catch (const ProgramEnded&) {
    } catch (const std::exception& e) {
        show(errorText(e));
    } catch (...) {
        show(QStringLiteral("エラー：予期しないエラーが発生しました。"));
    }
}

bool guard(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        showCurrentException();
    }
    return false;
}

}
