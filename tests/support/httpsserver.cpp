/*
 * Makes short-lived certificates with the openssl program and serves one adjustable answer over
 * TLS. TestCertificates does its work in the constructor and leaves the files in its temporary
 * folder, where the getters read them back on demand; ok() tells whether they were all made, and
 * the path from ca_file() is good only while the object lives. HttpsServer takes a certificate and
 * its key, listens on loopback and answers from its public fields, which it reads at the moment a
 * request is answered.
 */
#include "httpsserver.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>

namespace tavri::test {

namespace {

// The commands choose a section by name: "authority" for the two self-signed roots, "server" for
// what they sign. The server's address is an IP entry of subjectAltName, where a client connecting
// by address looks for it.
const char* CONFIG = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Tavri test authority
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
)";

// An unreadable file gives empty bytes, from which the getters make a null certificate or key.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started, so a missing program ends
    // here as well.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

TestCertificates::TestCertificates()
{
    QFile config(dir_.filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(CONFIG);
    // Closed before openssl runs, as the text may sit in QFile's buffer until then.
    config.close();
    // "-nodes" leaves the private keys unencrypted; openssl would otherwise ask for a passphrase.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto authority = [&](const QString& name, const QString& subject) {
        return openssl(QStringList{"req", "-x509"} + ec
                       + QStringList{"-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-config",
                                     "openssl.cnf", "-extensions", "authority", "-subj", subject});
    };
    // Both authorities sign the same server.csr, so the two certificates hold the same public key
    // and key() fits either; what differs is the issuer.
    auto sign = [&](const QString& by, const QString& out) {
        return openssl({"x509", "-req", "-in", "server.csr", "-CA", by + ".pem", "-CAkey", by + ".key",
                        "-CAcreateserial", "-out", out, "-days", "2", "-extfile", "openssl.cnf", "-extensions",
                        "server"});
    };
    // The order matters: signing reads the authority's files and server.csr, so these come first.
    // The first failure skips the rest and leaves ok_ false.
    ok_ = authority("ca", "/CN=Tavri test authority") && authority("other", "/CN=Untrusted authority")
          && openssl(QStringList{"req"} + ec
                     + QStringList{"-keyout", "server.key", "-out", "server.csr", "-config", "openssl.cnf",
                                   "-subj", "/CN=127.0.0.1"})
          && sign("ca", "trusted.pem") && sign("other", "untrusted.pem");
}

QSslCertificate TestCertificates::trusted_certificate() const
{
    return QSslCertificate(read_all(dir_.filePath(QStringLiteral("trusted.pem"))), QSsl::Pem);
}

QSslCertificate TestCertificates::untrusted_certificate() const
{
    return QSslCertificate(read_all(dir_.filePath(QStringLiteral("untrusted.pem"))), QSsl::Pem);
}

QSslKey TestCertificates::key() const
{
    return QSslKey(read_all(dir_.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
}

HttpsServer::HttpsServer(const QSslCertificate& certificate, const QSslKey& key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    setSslConfiguration(configuration);
    // Port 0 lets the system choose a free port, which url() reads back through serverPort().
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Several connections may be waiting by the time the signal is handled, so the queue is
        // emptied.
        while (auto socket = qobject_cast<QSslSocket*>(nextPendingConnection())) {
            // Shared with the readyRead handler below, so a request arriving in pieces adds up
            // across calls and is freed with the connection.
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                // An empty line ends the headers; until it has come, the handler waits for more
                // bytes.
                if (!request->contains("\r\n\r\n"))
                    return;
                last_request = *request;
                const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: text/plain\r\n"
                                        "Content-Length: " + QByteArray::number(body.size())
                                        + "\r\nConnection: close\r\n\r\n";
                socket->write(head + body);
                // The socket closes only after the bytes still waiting have been sent, so the
                // answer is not cut short.
                socket->disconnectFromHost();
                ++answered;
            });
        }
    });
}

QString HttpsServer::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

quint16 closed_port()
{
    // Listening for a moment makes the system hand out a free port; closing gives it up again.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

}  // namespace tavri::test
