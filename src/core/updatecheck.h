#pragma once
// One asynchronous update check: an HTTPS GET of the endpoint's "/" with the server's certificate
// verified, its body read as the latest version and compared with the running one.
#include "version.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSslConfiguration;

namespace tavri {

class UpdateCheck : public QObject {
    Q_OBJECT

public:
    // Sends the request as soon as a worker has the TLS settings ready. The check belongs to `parent`: dropping the parent drops a
    // request still waiting, so nothing keeps the program from ending.
    UpdateCheck(const QUrl& endpoint, const QString& current_version, QObject* parent);

    // Answers longer than this are no version number; the request is dropped.
    static constexpr qint64 MAX_ANSWER = 64 * 1024;

Q_SIGNALS:
    // Emitted once: Newer or NotNewer for a readable answer, Unreadable for an unreadable one and
    // for every failure to reach the endpoint. The check deletes itself afterwards.
    void finished(tavri::UpdateAnswer answer);

private:
    void send(const QUrl& url, const QSslConfiguration& configuration);
    void conclude(UpdateAnswer answer);
    void read_reply();

    QString current_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool done_ = false;
};

}  // namespace tavri
