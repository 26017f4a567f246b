#pragma once
// One asynchronous update check: an HTTPS GET of the endpoint's "/" with the server's certificate
// verified, its body read as the latest version and compared with the running one.
#include "version.h"

#include <QObject>
#include <QUrl>

namespace tavri {

class UpdateCheck : public QObject {
    Q_OBJECT

public:
    // Sends the request as soon as a worker has opened the network module and made the TLS
    // settings. The check belongs to `parent`: dropping the parent drops a
    // request still waiting, so nothing keeps the program from ending.
    UpdateCheck(const QUrl& endpoint, const QString& current_version, QObject* parent);

    // Answers longer than this are no version number; the request is dropped.
    static constexpr qint64 MAX_ANSWER = 64 * 1024;

Q_SIGNALS:
    // Emitted once: Newer or NotNewer for a readable answer, Unreadable for an unreadable one and
    // for every failure to reach the endpoint. The check deletes itself afterwards.
    void finished(tavri::UpdateAnswer answer);

private:
    void conclude(UpdateAnswer answer);

    QString current_;
    bool done_ = false;
};

}  // namespace tavri
