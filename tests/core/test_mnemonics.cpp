/*
 * Checks how with_mnemonics() picks a keyboard letter for each label of a group and marks it with
 * an ampersand, and how plain_label() and mnemonic_of() read such a label back. The choice depends
 * on the whole group: a letter is used once, marks already present are kept, and a label may end
 * up with none. The choose() test compares the marked labels, then uses the two reading functions
 * to confirm that the wording is unchanged and the letters are unique.
 */
#include "mnemonics.h"
#include "tavritest.h"

#include <QSet>

class TestMnemonics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Hints are matched to labels by position and may be fewer than the labels, or none at all.
    void choose_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("first letters") << QStringList{"File", "Edit", "View"} << QStringList{}
                                       << QStringList{"&File", "&Edit", "&View"};
        // "Save" has the S, so "Save as" takes the start of its second word, and "Settings", with
        // no other word, takes its next letter.
        QTest::newRow("a later word start before an inner letter")
            << QStringList{"Save", "Save as", "Settings"} << QStringList{}
            << QStringList{"&Save", "Save &as", "S&ettings"};
        QTest::newRow("same first letter, inner letter next")
            << QStringList{"Open", "Open Project", "Options"} << QStringList{}
            << QStringList{"&Open", "Open &Project", "Op&tions"};
        QTest::newRow("case folded") << QStringList{"Cut", "copy"} << QStringList{}
                                     << QStringList{"&Cut", "c&opy"};
        QTest::newRow("German umlaut and eszett")
            << QStringList{"Über das Programm", "Rückmeldung", "Auf Aktualisierung prüfen", "Schließen"}
            << QStringList{} << QStringList{"&Über das Programm", "&Rückmeldung", "&Auf Aktualisierung prüfen", "&Schließen"};
        QTest::newRow("Russian") << QStringList{"Создать", "Открыть", "Сохранить", "Сохранить как", "Выход"}
                                 << QStringList{}
                                 << QStringList{"&Создать", "&Открыть", "Со&хранить", "Сохранить &как", "&Выход"};
        QTest::newRow("Chinese takes the English letter")
            << QStringList{"文件", "编辑", "看法"} << QStringList{"File", "Edit", "View"}
            << QStringList{"文件(&F)", "编辑(&E)", "看法(&V)"};
        // The hint "Copy" finds C taken and gives O. The third label has no hint and gets A, the
        // first free letter of the alphabet.
        QTest::newRow("Chinese without hints, and a taken hint letter")
            << QStringList{"剪切", "复制", "粘贴"} << QStringList{"Cut", "Copy"}
            << QStringList{"剪切(&C)", "复制(&O)", "粘贴(&A)"};
        // The appended letter uses the hint but goes before the colon and its blank, so the label
        // still ends as it did.
        QTest::newRow("the mark goes before a trailing colon")
            << QStringList{"缩进尺寸: "} << QStringList{"Tab size: "} << QStringList{"缩进尺寸(&T): "};
        QTest::newRow("Latin inside a Chinese label") << QStringList{"更新Tavri", "退出"} << QStringList{}
                                                      << QStringList{"更新&Tavri", "退出(&A)"};
        QTest::newRow("Hindi") << QStringList{"फ़ाइल", "नया"} << QStringList{"File", "New"}
                               << QStringList{"फ़ाइल(&F)", "नया(&N)"};
        // The existing mark holds C from the start, so "Close" and "Cut" move on to their second
        // letters.
        QTest::newRow("kept marks are reserved") << QStringList{"&Cancel", "Close", "Cut"} << QStringList{}
                                                 << QStringList{"&Cancel", "C&lose", "C&ut"};
        // A doubled ampersand is a literal one and not a mark; the third label gets its mark after
        // it, on the b.
        QTest::newRow("plain ampersand and an empty label")
            << QStringList{"a && b", "", "&& b"} << QStringList{} << QStringList{"&a && b", "", "&& &b"};
        // Two letters cannot serve three labels, so the last stays unmarked instead of repeating
        // one.
        QTest::newRow("all letters taken: none") << QStringList{"ab", "ba", "ab"} << QStringList{}
                                                 << QStringList{"&ab", "&ba", "ab"};
        // "Add" has only A and D, and "Dark" holds D. "Autorun" therefore goes without A and takes
        // u, which pushes "Autosave" on to t.
        QTest::newRow("a short label whose letters were taken gets one given up by another")
            << QStringList{"System", "Light", "Dark", "Autorun", "Autosave", "Open recent", "Completer", "Add"}
            << QStringList{}
            << QStringList{"&System", "&Light", "&Dark", "A&utorun", "Au&tosave", "&Open recent", "&Completer", "&Add"};
        // Only the part before the tab is searched: G is taken by "Go", so "Gone" gets its o.
        QTest::newRow("shortcut text after a tab is left alone")
            << QStringList{"Go\tCtrl+G", "Gone\tG"} << QStringList{} << QStringList{"&Go\tCtrl+G", "G&one\tG"};
        QTest::newRow("digits and punctuation are skipped, a label without letters gets none")
            << QStringList{"1. Start", "-"} << QStringList{} << QStringList{"1. &Start", "-"};
    }
    void choose()
    {
        QFETCH(QStringList, labels);
        QFETCH(QStringList, hints);
        QFETCH(QStringList, marked);
        const QStringList result = tavri::with_mnemonics(labels, hints);
        QCOMPARE(result, marked);
        QSet<QChar> letters;
        for (qsizetype i = 0; i < result.size(); ++i) {
            QCOMPARE(tavri::plain_label(result[i]), tavri::plain_label(labels[i]));
            // Letters are compared as mnemonic_of() returns them, in upper case, so marks on "s"
            // and "S" would clash here.
            const QChar letter = tavri::mnemonic_of(result[i]);
            // Unmarked labels have no letter; several of them in one group are not a clash.
            if (letter.isNull())
                continue;
            QVERIFY2(!letters.contains(letter), qPrintable(result.join(" | ")));
            letters.insert(letter);
        }
        // Marking again changes nothing.
        QCOMPARE(tavri::with_mnemonics(result, hints), result);
    }

    void plain_label_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("letter");
        QTest::newRow("inner") << "Save &as" << "Save as" << "A";
        QTest::newRow("ampersands") << "R&&D && &more" << "R&D & more" << "M";
        // An appended mark is removed with its brackets, while a mark inside a word loses just the
        // ampersand.
        QTest::newRow("appended") << "文件(&F)" << "文件" << "F";
        QTest::newRow("appended before colon") << "缩进尺寸(&T): " << "缩进尺寸: " << "T";
        QTest::newRow("none") << "Plain" << "Plain" << "";
        QTest::newRow("Cyrillic") << "&выход" << "выход" << "В";
    }
    void plain_label()
    {
        QFETCH(QString, label);
        QFETCH(QString, plain);
        QFETCH(QString, letter);
        QCOMPARE(tavri::plain_label(label), plain);
        // A null QChar would turn into a string of one null character, which is not equal to the
        // empty text expected for an unmarked label.
        QCOMPARE(QString(tavri::mnemonic_of(label).isNull() ? QString() : QString(tavri::mnemonic_of(label))), letter);
    }
};

TAVRI_TEST_MAIN(TestMnemonics)
#include "test_mnemonics.moc"
