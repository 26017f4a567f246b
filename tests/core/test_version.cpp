// Reading dotted versions and deciding whether an endpoint's answer offers an update.
#include "tavritest.h"
#include "version.h"

// Lets the enum travel in a QVariant, which is how addColumn and QFETCH store and return it. The
// macro has to stand outside any namespace, after the type is defined.
Q_DECLARE_METATYPE(tavri::UpdateAnswer)

class TestVersion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answer_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("body");
        QTest::addColumn<tavri::UpdateAnswer>("expected");
        using A = tavri::UpdateAnswer;
        QTest::newRow("same") << "1.1.0" << "1.1.0" << A::NotNewer;
        QTest::newRow("same with line end") << "1.1.0" << "1.1.0\n" << A::NotNewer;
        QTest::newRow("same with CRLF") << "1.1.0" << "1.1.0\r\n" << A::NotNewer;
        // Blanks around a part are dropped before it is read, giving 1, 2, 0, which is higher than
        // 1, 1, 0 at the second part.
        QTest::newRow("blanks around parts") << "1.1.0" << " 1 . 2 .0 " << A::Newer;
        QTest::newRow("longer is higher") << "1.1.0" << "1.1.0.1" << A::Newer;
        // When all shared parts are equal the length decides, so 1.1 is lower than 1.1.0 and not
        // its equal.
        QTest::newRow("shorter is lower") << "1.1.0" << "1.1" << A::NotNewer;
        QTest::newRow("numbers not texts") << "1.1.0" << "1.10.0" << A::Newer;
        QTest::newRow("leading zeros") << "1.1.0" << "1.01.00" << A::NotNewer;
        QTest::newRow("first unequal decides") << "1.1.0" << "2.0.0" << A::Newer;
        QTest::newRow("older") << "1.1.0" << "1.0.9" << A::NotNewer;
        QTest::newRow("older major") << "1.1.0" << "0.99.99" << A::NotNewer;
        QTest::newRow("single number") << "1.1.0" << "2" << A::Newer;
        // The largest value a quint64 holds. The next row is one higher and must be refused, since
        // wrapping round to 0 would turn it into a readable version 1.0.
        QTest::newRow("huge part") << "1.1.0" << "1.18446744073709551615" << A::Newer;
        QTest::newRow("too large part") << "1.1.0" << "1.18446744073709551616" << A::Unreadable;
        QTest::newRow("empty") << "1.1.0" << "" << A::Unreadable;
        QTest::newRow("only line end") << "1.1.0" << "\n" << A::Unreadable;
        QTest::newRow("empty part") << "1.1.0" << "1..0" << A::Unreadable;
        QTest::newRow("trailing dot") << "1.1.0" << "1.2." << A::Unreadable;
        QTest::newRow("letters") << "1.1.0" << "1.2.0beta" << A::Unreadable;
        QTest::newRow("sign") << "1.1.0" << "1.+2.0" << A::Unreadable;
        QTest::newRow("negative") << "1.1.0" << "1.-2.0" << A::Unreadable;
        // Joining the digits across the blank would give 1.23.0 and offer an update.
        QTest::newRow("blank inside a part") << "1.1.0" << "1.2 3.0" << A::Unreadable;
        QTest::newRow("html page") << "1.1.0" << "<html><body>502 Bad Gateway</body></html>" << A::Unreadable;
        QTest::newRow("two lines") << "1.1.0" << "1.2.0\n1.3.0" << A::Unreadable;
        // U+0662 is a decimal digit in Unicode, so a digit test wider than 0 to 9 would accept it.
        QTest::newRow("arabic-indic digits") << "1.1.0" << QString::fromUtf8("1.\u0662.0") << A::Unreadable;
    }
    void answer()
    {
        QFETCH(QString, current);
        QFETCH(QString, body);
        QFETCH(tavri::UpdateAnswer, expected);
        QCOMPARE(tavri::judge_update_answer(current, body), expected);
    }

    void parsed_parts()
    {
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(tavri::parse_version(QStringLiteral("1.10.0\n")), (QList<quint64>{1, 10, 0}));
        QCOMPARE(tavri::compare_versions({1, 1}, {1, 1, 0}), -1);
        QCOMPARE(tavri::compare_versions({1, 1, 0}, {1, 1, 0}), 0);
        // The second part decides, 2 against 1, before the greater length of the other list can
        // matter.
        QCOMPARE(tavri::compare_versions({1, 2}, {1, 1, 9}), 1);
    }
};

TAVRI_TEST_MAIN(TestVersion)
#include "test_version.moc"
