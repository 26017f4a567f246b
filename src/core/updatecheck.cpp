#include "updatecheck.h"

#include "networkmodule.h"
#include "weblinks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace tavri {

UpdateCheck::UpdateCheck(const QUrl& endpoint, const QString& current_version, QObject* parent)
    : QObject(parent), current_(current_version)
{
    const QUrl url = update_request_url(endpoint);
    if (!url.isValid()) {
        // Not an https address: no request at all; the outcome still arrives from the event loop.
        QTimer::singleShot(0, this, [this] { conclude(UpdateAnswer::Unreadable); });
        return;
    }
    // Opening the module and loading the system's authorities take a while: a worker does both,
    // so the caller (the window being built) never waits.
    QPointer<UpdateCheck> self(this);
    QThreadPool::globalInstance()->start([self, url] {
        const NetworkModule* module = NetworkModule::open();
        void* tls = module ? module->prepare_tls(qEnvironmentVariable(UPDATE_CA_VARIABLE)) : nullptr;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, url, module, tls] {
            if (!self) {
                if (module)
                    module->drop_tls(tls);
                return;
            }
            if (!module) {
                self->conclude(UpdateAnswer::Unreadable);
                return;
            }
            UpdateCheck* check = self;
            module->send_get(check, url, tls, MAX_ANSWER, [check](const HttpsAnswer& answer) {
                // No answer at all (refused, no network, a certificate that fails verification) is a
                // failure; any answer is read, whatever its status.
                check->conclude(answer.answered ? judge_update_answer(check->current_, QString::fromUtf8(answer.body))
                                                : UpdateAnswer::Unreadable);
            });
        }, Qt::QueuedConnection);
    });
}

void UpdateCheck::conclude(UpdateAnswer answer)
{
    if (done_)
        return;
    done_ = true;
    Q_EMIT finished(answer);
    deleteLater();
}

}  // namespace tavri
