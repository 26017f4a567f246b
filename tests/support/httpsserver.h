#pragma once
// A small HTTPS server on 127.0.0.1 for tests: a test authority and certificates made with the
// openssl command at run time, and one fixed answer per request.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

namespace tavri::test {

// Certificates in a temporary folder: `ca_file` is the trusted test authority; the server
// certificate for 127.0.0.1 exists signed by it and signed by another authority nobody trusts.
class TestCertificates {
public:
    TestCertificates();
    bool ok() const { return ok_; }
    QString ca_file() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QSslCertificate trusted_certificate() const;
    QSslCertificate untrusted_certificate() const;
    QSslKey key() const;

private:
    bool openssl(const QStringList& arguments);
    QTemporaryDir dir_;
    bool ok_ = false;
};

class HttpsServer : public QSslServer {
    Q_OBJECT

public:
    HttpsServer(const QSslCertificate& certificate, const QSslKey& key);
    // The address to ask: https://127.0.0.1:<port>
    QString url() const;
    // The next answers: status line code and body.
    int status = 200;
    QByteArray body;
    // Requests fully read and answered.
    int answered = 0;
    QByteArray last_request;
};

// A loopback port where nothing listens.
quint16 closed_port();

}  // namespace tavri::test
