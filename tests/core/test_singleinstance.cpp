// Handing a later start's arguments to the running instance over a local socket.
#include "singleinstance.h"
#include "tavritest.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>
#include <QSignalSpy>
#include <QStandardPaths>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using tavri::Handover;
using tavri::HandoverResult;

Q_DECLARE_METATYPE(Handover)

namespace {

// hand_over blocks, so it runs on its own thread while the test's event loop serves the socket.
HandoverResult hand_over_waiting(const QString& path, const Handover& handover, int timeout_ms = 5000)
{
    // The async policy is required: a deferred task would never become ready, and the loop below
    // would not end. Capturing by copy gives the worker its own path and handover.
    auto result = std::async(std::launch::async, [=] { return tavri::hand_over(path, handover, timeout_ms); });
    // Waiting and event handling alternate in steps of about 5 ms, so a server living in this
    // thread can answer while the worker blocks. A plain get() here would stop that until the
    // worker timed out.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// A socket file as a killed instance leaves it: bound, then closed without being removed.
bool leave_stale_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be shorter than sun_path so that the zeroed address keeps a terminating null:
    // with the 108 bytes of Linux, 107 fit and 108 are refused.
    if (fd < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    // bind() creates the file. Closing the descriptor ends the listener but does not unlink it,
    // which leaves a path that exists and refuses connections.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

}  // namespace

// The tests share one temporary folder, but each socket test uses a file name of its own and
// cannot meet another's leftovers. Handovers that need an answer go through hand_over_waiting();
// those that expect none call tavri::hand_over() directly.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString socket_path(const QString& name) const { return folder.filePath(name); }

private Q_SLOTS:
    void socket_path_is_in_the_runtime_folder_per_configuration()
    {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString path = tavri::instance_socket_path(QStringLiteral("/home/a/.Tavri"));
        QVERIFY(path.startsWith(runtime + QStringLiteral("/tavri-")));
        // A trailing slash must not change the name, or two starts with the same configuration
        // folder would look for each other at different sockets.
        QCOMPARE(tavri::instance_socket_path(QStringLiteral("/home/a/.Tavri/")), path);
        QVERIFY(tavri::instance_socket_path(QStringLiteral("/home/b/.Tavri")) != path);
    }

    void message_round_trip()
    {
        // The empty last argument must survive the trip like the quotes and the non-ASCII letter;
        // it is dropped only later, in handover_targets().
        const Handover handover{QStringLiteral("/home/ü ser"), {QStringLiteral("a b.py"), QStringLiteral("\"c\\d.json\""), QString()}};
        const auto decoded = tavri::decode_handover(tavri::encode_handover(handover));
        QVERIFY(decoded);
        QCOMPARE(decoded->folder, handover.folder);
        QCOMPARE(decoded->arguments, handover.arguments);
    }

    void malformed_messages_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QByteArray good = tavri::encode_handover({QStringLiteral("/tmp"), {QStringLiteral("x")}});
        // Puts the right length in front of a body as four big-endian bytes, so these rows are
        // refused for their content or size alone. For "[1, 2]", six bytes long, the header is 00
        // 00 00 06.
        auto framed = [](const QByteArray& body) {
            QByteArray head(4, '\0');
            qToBigEndian<quint32>(quint32(body.size()), head.data());
            return head + body;
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short header") << QByteArray("\0\0", 2);
        // Without its last byte, the message has a header that announces one byte more than
        // follows; the next row has one more than announced. The length must match exactly.
        QTest::newRow("length too small") << good.left(good.size() - 1);
        QTest::newRow("length too large") << good + "x";
        QTest::newRow("not json") << framed("{folder");
        QTest::newRow("array") << framed("[1, 2]");
        QTest::newRow("folder missing") << framed(R"({"arguments": []})");
        QTest::newRow("folder a number") << framed(R"({"folder": 1, "arguments": []})");
        QTest::newRow("arguments an object") << framed(R"({"folder": "/", "arguments": {}})");
        QTest::newRow("argument a number") << framed(R"({"folder": "/", "arguments": ["a", 2]})");
        // The folder value alone has MAX_HANDOVER bytes, so the whole body is over the limit. Its
        // JSON and types are right, which leaves the size as the reason to refuse it.
        QTest::newRow("too large") << framed("{\"folder\": \"" + QByteArray(tavri::MAX_HANDOVER, 'a') + "\", \"arguments\": []}");
    }
    void malformed_messages()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!tavri::decode_handover(message));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("paths");
        // Expected entries read path@line, with 0 for no line given. Relative names are joined to
        // the sender's folder, and "sub/../b.py" is reduced to "b.py".
        QTest::newRow("relative") << "/work/p" << QStringList{"a.py", "sub/../b.py"} << QStringList{"/work/p/a.py@0", "/work/p/b.py@0"};
        QTest::newRow("absolute stays") << "/work/p" << QStringList{"/etc/x.json"} << QStringList{"/etc/x.json@0"};
        QTest::newRow("quotes and backslashes") << "/work/p" << QStringList{"\"sub\\c.py\""} << QStringList{"/work/p/sub/c.py@0"};
        QTest::newRow("empty argument skipped") << "/work/p" << QStringList{"", "\"\""} << QStringList{};
        QTest::newRow("blank in name") << "/work/my p" << QStringList{"my file.py"} << QStringList{"/work/my p/my file.py@0"};
        // "+12" applies to the next file only, so "a.py" gets 12 and "-b.py" falls back to 0. "--"
        // ends the options, which lets a name start with a dash.
        QTest::newRow("line and options") << "/work/p"
            << QStringList{"--no-extensions", "+12", "a.py", "--", "-b.py"} << QStringList{"/work/p/a.py@12", "/work/p/-b.py@0"};
        QTest::newRow("an unreadable line opens nothing") << "/work/p" << QStringList{"--bogus", "a.py"} << QStringList{};
    }
    void paths()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        QStringList got;
        for (const tavri::OpenTarget& target : tavri::handover_targets({folder, arguments}))
            got.append(target.path + '@' + QString::number(target.line));
        QCOMPARE(got, paths);
    }

    void line_of_name_colon_number_reaches_the_running_instance()
    {
        QTemporaryDir folder;
        // The file has to exist for ":40" to be read as a line; otherwise the colon stays part of
        // the name.
        tavri::test::write_file(folder.path() + "/f.py", "");
        const QList<tavri::OpenTarget> targets = tavri::handover_targets({folder.path(), {"f.py:40"}});
        QCOMPARE(targets, (QList<tavri::OpenTarget>{{folder.path() + "/f.py", 40}}));
    }

    void arguments_reach_the_running_instance()
    {
        const QString path = socket_path(QStringLiteral("live.socket"));
        tavri::InstanceServer server;
        // With false, listen() gives way to an instance that is listening at the path; true takes
        // the path over from it.
        QVERIFY(server.listen(path, false));
        // Reachable by this user only.
        const QFile::Permissions permissions = QFileInfo(path).permissions();
        QVERIFY(permissions & QFile::WriteOwner);
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

        QSignalSpy received(&server, &tavri::InstanceServer::received);
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/from"), {QStringLiteral("a.py"), QStringLiteral("b.hl")}}),
                 HandoverResult::Delivered);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toString(), QStringLiteral("/from"));
        QCOMPARE(received[0][1].toStringList(), (QStringList{"a.py", "b.hl"}));

        // A second instance leaves a live one alone.
        tavri::InstanceServer second;
        QVERIFY(!second.listen(path, false));
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/"), {QStringLiteral("c")}}), HandoverResult::Delivered);
        QTRY_COMPARE(received.size(), 2);

        // Closing removes the socket; nobody answers afterwards.
        server.close();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(tavri::hand_over(path, {QStringLiteral("/"), {}}, 2000), HandoverResult::NoInstance);
    }

    // Messages that open nothing: a malformed one gets no confirmation; a well-formed one whose
    // sender gave up waiting (it opens the files in a window of its own) is not opened late. The
    // server still serves the next start.
    void messages_that_open_nothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("sender_waits");
        // The header says 5 and "[1,2]" has 5 bytes, 9 in all: the framing is right, and the
        // message is refused for holding an array instead of an object.
        QTest::newRow("malformed") << QByteArray("\0\0\0\x05[1,2]", 9) << true;
        QTest::newRow("sender gave up") << tavri::encode_handover({QStringLiteral("/"), {QStringLiteral("a.py")}}) << false;
    }

    void messages_that_open_nothing()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, sender_waits);
        const QString path = socket_path(QStringLiteral("nothing.socket"));
        tavri::InstanceServer server;
        QVERIFY(server.listen(path, false));
        QSignalSpy received(&server, &tavri::InstanceServer::received);
        {
            QLocalSocket socket;
            socket.connectToServer(path);
            QVERIFY(socket.waitForConnected(2000));
            socket.write(message);
            // These waits drive this socket alone and run no event loop, so the server has not
            // handled the connection yet. A sender that gives up is destroyed at the end of this
            // block, before the server can read its message.
            QVERIFY(socket.waitForBytesWritten(2000));
            if (sender_waits) {
                QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
                QVERIFY(socket.readAll().isEmpty());
            }
        }
        // Gives a wrongly accepted message time to surface; without the wait the spy would be
        // empty in any case for a sender that gave up.
        QTest::qWait(300);
        QVERIFY(received.isEmpty());
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/"), {QStringLiteral("b.py")}}), HandoverResult::Delivered);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][1].toStringList(), QStringList{QStringLiteral("b.py")});
    }

    void stale_socket_does_not_block_a_new_start()
    {
        const QString path = socket_path(QStringLiteral("stale.socket"));
        QVERIFY(leave_stale_socket(path));
        // The file exists but nobody listens, which counts as NoInstance, not NoAnswer. For the
        // same reason listen() below takes the path even with false.
        QCOMPARE(tavri::hand_over(path, {QStringLiteral("/"), {QStringLiteral("a")}}, 2000), HandoverResult::NoInstance);
        tavri::InstanceServer server;
        QVERIFY(server.listen(path, false));
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/"), {QStringLiteral("a")}}), HandoverResult::Delivered);
    }

    void hanging_instance_times_out_and_is_replaced()
    {
        const QString path = socket_path(QStringLiteral("hanging.socket"));
        // Listens but never reads: hand_over blocks this thread, so the server is never served.
        QLocalServer hanging;
        QVERIFY(hanging.listen(path));
        // The system completes the connection from the listen queue although the server's event
        // loop never runs. The sender therefore connects, gets no reply and ends with NoAnswer
        // after 300 ms.
        QCOMPARE(tavri::hand_over(path, {QStringLiteral("/"), {QStringLiteral("a")}}, 300), HandoverResult::NoAnswer);
        tavri::InstanceServer server;
        QVERIFY(!server.listen(path, false));
        QVERIFY(server.listen(path, true));
        QSignalSpy received(&server, &tavri::InstanceServer::received);
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/"), {QStringLiteral("b")}}), HandoverResult::Delivered);
        QTRY_COMPARE(received.size(), 1);
    }

    // A window that hung and was replaced may still end normally later: its closing must not
    // remove the socket of the window that took its place.
    void closing_leaves_a_successors_socket()
    {
        const QString path = socket_path(QStringLiteral("successor.socket"));
        tavri::InstanceServer hung;
        QVERIFY(hung.listen(path, false));
        tavri::InstanceServer successor;
        QVERIFY(successor.listen(path, true));
        // By now the file at this path belongs to successor. The handover after the existence
        // check shows that it still leads there.
        hung.close();
        QVERIFY(QFileInfo::exists(path));
        QSignalSpy received(&successor, &tavri::InstanceServer::received);
        QCOMPARE(hand_over_waiting(path, {QStringLiteral("/"), {QStringLiteral("a")}}), HandoverResult::Delivered);
        QTRY_COMPARE(received.size(), 1);
    }

    // The lock decides which start runs: a later one waits for the holder to listen, and takes the
    // lock itself when the holder ends before that.
    void election_under_the_lock()
    {
        const QString path = socket_path(QStringLiteral("elect.socket"));
        tavri::InstanceLock first(path);
        QCOMPARE(tavri::elect_instance(first, path, {QStringLiteral("/"), {}}, 1000, 500), tavri::StartRole::Instance);
        QVERIFY(first.is_locked());

        // The holder starts listening only a while after the later start began to wait.
        tavri::InstanceServer server;
        QSignalSpy received(&server, &tavri::InstanceServer::received);
        // A second lock object on the same path competes with first even within one process, so
        // this test can play both starts.
        tavri::InstanceLock later(path);
        auto role = std::async(std::launch::async, [&] {
            return tavri::elect_instance(later, path, {QStringLiteral("/w"), {QStringLiteral("b.py")}}, 10000, 2000);
        });
        // Holds the server back while the other thread waits. Events must be pumped afterwards,
        // since the server answers from this thread.
        QTest::qWait(300);
        QVERIFY(server.listen(path, false));
        while (role.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCOMPARE(role.get(), tavri::StartRole::Delivered);
        QVERIFY(!later.is_locked());
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][1].toStringList(), QStringList{QStringLiteral("b.py")});

        // The holder ends without ever answering: the waiting start becomes the instance.
        server.close();
        // first still holds the lock but nothing listens any more, so this start can only wait. No
        // server needs serving here, and get() may block this thread.
        auto taker = std::async(std::launch::async, [&] {
            return tavri::elect_instance(later, path, {QStringLiteral("/"), {}}, 10000, 2000);
        });
        QTest::qWait(200);
        first.unlock();
        QCOMPARE(taker.get(), tavri::StartRole::Instance);
        QVERIFY(later.is_locked());

        // A holder that never listens is given up on after the limit.
        tavri::InstanceLock third(path);
        // later now holds the lock and nobody listens, so third can neither become the instance
        // nor deliver its arguments.
        QCOMPARE(tavri::elect_instance(third, path, {QStringLiteral("/"), {}}, 300, 100), tavri::StartRole::Unanswered);
        later.unlock();
    }

    // The system lets go of a holder's lock however it ends: a killed holder's lock is taken over.
    // The holder here is another process, which takes an flock on the same file.
    void a_killed_holders_lock_is_taken_over()
    {
        const QString path = socket_path(QStringLiteral("killed.socket"));
        QProcess holder;
        // The script keeps the file open while it sleeps, since closing it would drop the lock.
        // Python buffers output to a pipe, so without flush=True the line would not arrive until
        // the script ended.
        holder.start(QStringLiteral("python3"),
                     {"-c", "import fcntl, sys, time\n"
                            "f = open(sys.argv[1], 'a')\n"
                            "fcntl.flock(f, fcntl.LOCK_EX)\n"
                            "print('locked', flush=True)\n"
                            "time.sleep(60)\n",
                      path + ".lock"});
        // The line may come in pieces.
        QByteArray said;
        while (!said.contains('\n') && holder.waitForReadyRead(10000))
            said += holder.readAllStandardOutput();
        QCOMPARE(said, QByteArray("locked\n"));
        tavri::InstanceLock lock(path);
        QVERIFY(!lock.try_lock());
        // Tells a lock held by someone else from a lock file that cannot be used at all.
        QVERIFY(!lock.unusable());
        holder.kill();
        // kill() returns before the process is gone, and the lock is free only after that, so
        // try_lock() has to wait for this.
        QVERIFY(holder.waitForFinished());
        QVERIFY(lock.try_lock());
        lock.unlock();
        QVERIFY(!QFileInfo::exists(path + ".lock"));
    }

    void a_regular_file_at_the_socket_path_is_left_alone()
    {
        const QString path = socket_path(QStringLiteral("file.socket"));
        tavri::test::write_file(path, "keep me");
        tavri::InstanceServer server;
        // Even with true, only a socket may be replaced: deleting whatever is at the path would
        // lose the user's file.
        QVERIFY(!server.listen(path, true));
        QCOMPARE(tavri::test::read_file(path), QByteArray("keep me"));
    }
};

TAVRI_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
