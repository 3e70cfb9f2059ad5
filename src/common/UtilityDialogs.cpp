/*
 * Forwards each dialog request to the installed dialog service, which is looked up anew at every
 * call, so no dialog state is kept here and a replaced service takes effect with the next call.
 */
#include "common/UtilityDialogs.h"

#include "runtime/Dialogs.h"

namespace Utility {

bool confirmBox(const QString& question, const QString& firstChoice, const QString& secondChoice)
{
    return dialogs::service().confirm(question, firstChoice, secondChoice);
}

void alertBox(const QString& message) { dialogs::service().alert(message); }

QString requestBox(const QString& prompt, const QString& defaultAnswer, bool masked)
{
    return dialogs::service().request(prompt, defaultAnswer, masked);
}

void showMessage(const QString& note) { dialogs::service().showMessage(note); }

void closeMessage() { dialogs::service().closeMessage(); }

}
