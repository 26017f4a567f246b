#include "updatecheck.h"

#include "weblinks.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>

namespace tavri {

namespace {

// The system's authorities, plus those of the file the environment names; verification stays on.
QSslConfiguration tls_configuration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QString extra = qEnvironmentVariable(UPDATE_CA_VARIABLE);
    if (!extra.isEmpty())
        configuration.addCaCertificates(QSslCertificate::fromPath(extra, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

}  // namespace

UpdateCheck::UpdateCheck(const QUrl& endpoint, const QString& current_version, QObject* parent)
    : QObject(parent), current_(current_version)
{
    const QUrl url = update_request_url(endpoint);
    if (!url.isValid()) {
        // Not an https address: no request at all; the outcome still arrives from the event loop.
        QTimer::singleShot(0, this, [this] { conclude(UpdateAnswer::Unreadable); });
        return;
    }
    // Loading the system's authorities takes a while: a worker does it, so the caller (the window
    // being built) never waits.
    QPointer<UpdateCheck> self(this);
    QThreadPool::globalInstance()->start([self, url] {
        QSslConfiguration configuration = tls_configuration();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, url, configuration] {
            if (self)
                self->send(url, configuration);
        }, Qt::QueuedConnection);
    });
}

void UpdateCheck::send(const QUrl& url, const QSslConfiguration& configuration)
{
    network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setSslConfiguration(configuration);
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MAX_ANSWER && reply_) {
            reply_->abort();
            conclude(UpdateAnswer::Unreadable);
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::read_reply);
}

void UpdateCheck::read_reply()
{
    if (done_ || !reply_)
        return;
    // Any answer from the server counts, whatever its status; no answer (refused, no network, a
    // certificate that fails verification) is a failure.
    const bool answered = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QByteArray body = reply_->readAll();
    if (!answered || body.size() > MAX_ANSWER) {
        conclude(UpdateAnswer::Unreadable);
        return;
    }
    conclude(judge_update_answer(current_, QString::fromUtf8(body)));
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
