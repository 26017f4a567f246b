/*
 * Builds a modal answer that waits in an event loop of its own until a Git progress dialog
 * finishes, then hands back the dialog's count of updates.
 */
#include "gitanswers.h"

#include "gitprogressdialog.h"

#include <QEventLoop>

namespace tavri::test {

ModalScript::Answer wait_for_progress(int* updates)
{
    return [updates](QWidget* modal) {
        auto dialog = qobject_cast<GitProgressDialog*>(modal);
        QVERIFY(dialog);
        QEventLoop loop;
        QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        // A dialog already closed would not emit finished() again, and the loop would never end.
        if (dialog->isVisible())
            loop.exec();
        if (updates)
            *updates = dialog->updates;
    };
}

}  // namespace tavri::test
