// Every tab of a language reads the same rule file: the rules parsed from one text are shared,
// and a file changed since is read afresh, even when its size and time stamp stay the same.
#include "rulefile.h"
#include "rulematch.h"
#include "tavritest.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <utime.h>

using tavri::test::write_file;

class TestRuleCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_changed_rule_file_is_read_afresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("rules.hl");
        write_file(path, "def = {\"foreground\": [1, 2, 3]};\n");
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        const tavri::RuleSet first = tavri::read_rule_file(path);
        QCOMPARE(first.mapping.size(), 1);
        QCOMPARE(first.mapping.first().expression, QString("def"));
        const tavri::RuleSet again = tavri::read_rule_file(path);
        QCOMPARE(again.mapping.size(), 1);
        QCOMPARE(again.mapping.first().expression, QString("def"));
        tavri::LineBudget budget(7);
        int matches = 0;
        again.mapping.first().pattern.for_each_match("a def b", budget, [&](qsizetype, qsizetype) { ++matches; });
        QCOMPARE(matches, 1);

        // Same length, same time stamp, other rules.
        write_file(path, "for = {\"foreground\": [1, 2, 3]};\n");
        const utimbuf stamp{before.st_atime, before.st_mtime};
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &stamp), 0);
        const tavri::RuleSet changed = tavri::read_rule_file(path);
        QCOMPARE(changed.mapping.size(), 1);
        QCOMPARE(changed.mapping.first().expression, QString("for"));

        // A file gone gives no rules and says why, though it was read before.
        QVERIFY(QFile::remove(path));
        const tavri::RuleSet gone = tavri::read_rule_file(path);
        QVERIFY(gone.mapping.isEmpty());
        QCOMPARE(gone.problems.size(), 1);
    }
};

TAVRI_TEST_MAIN(TestRuleCache)
#include "test_rulecache.moc"
