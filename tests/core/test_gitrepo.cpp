#include "gitrepo.h"
#include "tavritest.h"

#include <QDir>
#include "libgit2.h"

using namespace tavri;

class TestGitRepo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString make_repository(const QString& name, bool bare)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        git_repository* repository = nullptr;
        const int status = git_repository_init(&repository, QFile::encodeName(path).constData(), bare ? 1 : 0);
        git_repository_free(repository);
        return status == 0 ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(git_library_init()); }

    void folders_are_told_apart()
    {
        const QString work = make_repository(QStringLiteral("work"), false);
        const QString bare = make_repository(QStringLiteral("bare.git"), true);
        QVERIFY(!work.isEmpty() && !bare.isEmpty());
        QDir().mkpath(work + QStringLiteral("/sub"));
        QDir().mkpath(dir.path() + QStringLiteral("/plain"));

        QVERIFY(is_repository(work));
        QVERIFY(is_repository(work + QLatin1Char('/')));
        QVERIFY(is_repository(bare));
        // Only the folder itself counts; a folder inside a repository is no repository.
        QVERIFY(!is_repository(work + QStringLiteral("/sub")));
        QVERIFY(!is_repository(dir.path() + QStringLiteral("/plain")));
        QVERIFY(!is_repository(dir.path() + QStringLiteral("/missing")));
        QVERIFY(!is_repository(QString()));
    }

    void handle_opens_the_folders_repository()
    {
        const QString work = make_repository(QStringLiteral("handle"), false);
        git_repository* repository = open_repository(work);
        QVERIFY(repository);
        QCOMPARE(QDir(QFile::decodeName(git_repository_workdir(repository))).canonicalPath(),
                 QDir(work).canonicalPath());
        free_repository(repository);
        QVERIFY(!open_repository(dir.path()));
        free_repository(nullptr);
    }
};

TAVRI_TEST_MAIN(TestGitRepo)
#include "test_gitrepo.moc"
