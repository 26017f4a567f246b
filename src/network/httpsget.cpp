// The network module: one HTTPS GET with Qt Network, for the update check (see networkmodule.h).
#include "networkmodule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Lives as a child of its owner: dropping the owner drops the request.
class HttpsGet : public QObject {
public:
    // Sends the request at once. Both signals below lead to conclude, and the reply is a child of
    // network_, so destroying this object ends the transfer too.
    HttpsGet(QObject* owner, const QUrl& url, const QSslConfiguration& tls, qint64 max_answer, tavri::HttpsDone done)
        : QObject(owner), max_answer_(max_answer), done_(std::move(done))
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setTransferTimeout(0);
        // Redirects are followed, except one that would lead from https to plain http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        reply_ = network_.get(request);
        // Stops an oversized download while it is still arriving; the caller then gets a
        // default-constructed answer.
        connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > max_answer_)
                conclude({});
        });
        connect(reply_, &QNetworkReply::finished, this, &HttpsGet::read_reply);
    }

private:
    void read_reply()
    {
        if (!reply_)
            return;
        // Any answer from the server counts, whatever its status.
        tavri::HttpsAnswer answer;
        answer.answered = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        answer.body = reply_->readAll();
        // The limit is checked again on the bytes actually read. A body of exactly max_answer_
        // bytes still passes.
        if (answer.body.size() > max_answer_)
            answer = {};
        conclude(answer);
    }

    void conclude(const tavri::HttpsAnswer& answer)
    {
        if (done_called_)
            return;
        // Must be set before abort(), which emits finished synchronously: read_reply then runs
        // inside this call, and its conclude has to return at the check above.
        done_called_ = true;
        if (reply_)
            reply_->abort();
        // Deletion waits for the event loop, so done_ still exists while it is being called.
        deleteLater();
        done_(answer);
    }

    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    qint64 max_answer_;
    tavri::HttpsDone done_;
    bool done_called_ = false;
};

}  // namespace

extern "C" {

// The returned settings belong to the caller, who passes them to either tavri_send_get or
// tavri_drop_tls, not both, as each of them deletes the object.
Q_DECL_EXPORT void* tavri_prepare_tls(const QString& extra_ca_file)
{
    auto tls = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
    if (!extra_ca_file.isEmpty())
        tls->addCaCertificates(QSslCertificate::fromPath(extra_ca_file, QSsl::Pem));
    tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

Q_DECL_EXPORT void tavri_send_get(QObject* owner, const QUrl& url, void* tls, qint64 max_answer, tavri::HttpsDone done)
{
    // Takes ownership; the request keeps its own copy, so the settings can go when this function
    // returns.
    std::unique_ptr<QSslConfiguration> settings(static_cast<QSslConfiguration*>(tls));
    new HttpsGet(owner, url, *settings, max_answer, std::move(done));
}

Q_DECL_EXPORT void tavri_drop_tls(void* tls)
{
    delete static_cast<QSslConfiguration*>(tls);
}

}
