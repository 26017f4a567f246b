#pragma once
// Qt Network, with Kerberos, proxies and TLS behind it, costs a start some milliseconds of loading,
// and nothing at start needs it but the update check. So the HTTPS request lives in a module of its
// own beside the program (src/network), which the first check opens on a worker thread.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace tavri {

// The outcome of one GET. `answered` is false when no HTTP answer came: refused, no network, a
// certificate that fails verification, or an answer longer than the limit.
struct HttpsAnswer {
    bool answered = false;
    QByteArray body;
};
using HttpsDone = std::function<void(const HttpsAnswer&)>;

// The module's entry points, exported by src/network/httpsget.cpp as tavri_prepare_tls, tavri_send_get
// and tavri_drop_tls.
struct NetworkModule {
    // Blocking, on any thread: TLS settings with the system's authorities plus those in
    // `extra_ca_file` (if any), the peer always verified. Loading the authorities takes a while.
    void* (*prepare_tls)(const QString& extra_ca_file);
    // On `owner`'s thread: sends the GET with settings from prepare_tls, which it takes over, and
    // calls `done` once from the event loop, unless `owner` was deleted first.
    void (*send_get)(QObject* owner, const QUrl& url, void* tls, qint64 max_answer, HttpsDone done);
    // Frees settings that were never sent.
    void (*drop_tls)(void* tls);

    // Opens the module beside the program the first time, on any thread; null, with a warning on
    // standard error, when it cannot be opened.
    static const NetworkModule* open();
};

}  // namespace tavri
