/*
 * Checks decode_strict and encode_text against bytes and texts recorded from Python in a JSON
 * fixture. initTestCase loads it first, because the data functions build their rows from it. The
 * general tests run each encoding through reading, writing, a long round trip, invalid bytes and
 * an unwritable character. After them come cases written out by hand for UTF-8, HZ and the
 * ISO-2022-JP family, where a converter can easily differ from Python. Both functions return no
 * value on failure and put the reason into the error string.
 */
#include "defaults.h"
#include "tavritest.h"
#include "textcodec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

using namespace tavri;

// Every encoding name against what Python's codec of that name does (tests/fixtures/encodings,
// written by generate.py there).
class TestTextCodec : public QObject {
    Q_OBJECT

    QJsonObject fixture;

    // The fixture keeps bytes as hex text, since a JSON string cannot hold arbitrary bytes.
    static QByteArray bytes_of(const QJsonValue& hex) { return QByteArray::fromHex(hex.toString().toLatin1()); }

    // "utf-16" and "utf-32" write in the platform's byte order, so Python's bytes hold only where
    // the fixture was made on a machine of the same order.
    bool same_byte_order() const
    {
        const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        return fixture.value("byteorder").toString() == (little ? "little" : "big");
    }
    // Only these two names leave the byte order to the machine. All others are compared
    // everywhere.
    static bool order_dependent(const QString& name) { return name == "utf-16" || name == "utf-32"; }

    // Shared by the tests that need one row per encoding. The values of a row must come in the
    // order of the columns: name, text, bytes.
    void add_encoding_columns()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        for (const QJsonValue& value : fixture.value("encodings").toArray()) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value("name").toString();
            QTest::newRow(qPrintable(name)) << name << entry.value("text").toString() << bytes_of(entry.value("bytes"));
        }
    }

    QJsonObject entry(const QString& name) const
    {
        for (const QJsonValue& value : fixture.value("encodings").toArray())
            if (value.toObject().value("name").toString() == name)
                return value.toObject();
        // An empty object for a name the fixture lacks. It does not pass unnoticed: in
        // invalid_bytes_fail it has neither invalid samples nor the flag all_bytes_defined, and
        // the test fails.
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QFile file(QStringLiteral(TAVRI_FIXTURES "/encodings/encodings.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        fixture = QJsonDocument::fromJson(file.readAll()).object();
        // A file that is not valid JSON gives an empty object rather than an error, and the tests
        // would then run with no rows. This check stops that.
        QVERIFY(!fixture.isEmpty());
    }

    void fixture_covers_every_listed_name_in_order()
    {
        QStringList names;
        for (const QJsonValue& value : fixture.value("encodings").toArray())
            names << value.toObject().value("name").toString();
        // Order counts as well as content. The fixed number below also catches a name lost from
        // the list and the fixture at the same time.
        QCOMPARE(names, ENCODINGS());
        QCOMPARE(names.size(), 97);
    }

    void known_exactly_for_the_listed_names()
    {
        for (const QString& name : ENCODINGS())
            QVERIFY2(is_known_encoding(name), qPrintable(name));
        // Names must match to the letter. Spellings that Python takes as aliases, such as "utf8"
        // and "latin-1", are unknown here, and so is the empty name.
        for (const char* other : {"", "utf8", "UTF-8", "latin-1", "utf_8", "cp65001", "mbcs", "ebcdic"})
            QVERIFY2(!is_known_encoding(other), other);
        QString error;
        // Both directions refuse an unknown name before anything else: "abc" would be plain in
        // either encoding.
        QVERIFY(!decode_strict("abc", "utf8", &error));
        QCOMPARE(error, QString("Unknown encoding utf8"));
        QVERIFY(!encode_text("abc", "latin-1", &error));
        QCOMPARE(error, QString("Unknown encoding latin-1"));
    }

    void decoding_gives_pythons_text_data() { add_encoding_columns(); }
    void decoding_gives_pythons_text()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Skipped rather than compared, because the same text has its bytes swapped on the other
        // kind of machine.
        if (order_dependent(name) && !same_byte_order())
            QSKIP("the fixture was made on a machine of the other byte order");
        QString error;
        const auto decoded = decode_strict(bytes, name, &error);
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(*decoded, text);
    }

    void encoding_gives_pythons_bytes_data() { add_encoding_columns(); }
    void encoding_gives_pythons_bytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        if (order_dependent(name) && !same_byte_order())
            QSKIP("the fixture was made on a machine of the other byte order");
        QString error;
        const auto encoded = encode_text(text, name, &error);
        QVERIFY2(encoded, qPrintable(error));
        // Compared as spaced hex, so that a failure shows which byte differs.
        QCOMPARE(encoded->toHex(' '), bytes.toHex(' '));
    }

    // Long texts with many switches between character sets: stateful codecs must read and write the
    // buffer as a whole, and the converters' output buffers must grow.
    void long_text_round_trips_data() { add_encoding_columns(); }
    void long_text_round_trips()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        const QString longer = text.repeated(200);
        // No byte-order check is needed: the same machine writes and reads, and the result is held
        // against the text, not against Python's bytes.
        const auto encoded = encode_text(longer, name);
        QVERIFY(encoded);
        const auto decoded = decode_strict(*encoded, name);
        QVERIFY(decoded);
        QVERIFY(*decoded == longer);
    }

    void invalid_bytes_fail_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : ENCODINGS())
            QTest::newRow(qPrintable(name)) << name;
    }
    void invalid_bytes_fail()
    {
        QFETCH(QString, name);
        const QJsonObject codec = entry(name);
        const QJsonArray invalid = codec.value("invalid").toArray();
        // An encoding without invalid samples must be marked as defining every byte. Otherwise a
        // gap in the fixture would look like a pass.
        if (invalid.isEmpty()) {
            // A single-byte codec that defines every byte: there is nothing invalid to read.
            QVERIFY(codec.value("all_bytes_defined").toBool());
            QByteArray every_byte;
            for (int b = 0; b < 256; ++b)
                every_byte.append(char(b));
            // One character for each byte, so 256 bytes must give a length of 256.
            QCOMPARE(decode_strict(every_byte, name)->size(), 256);
            return;
        }
        // Each sample alone must make the whole decoding fail; no replacement character and no
        // partial text is accepted.
        for (const QJsonValue& hex : invalid) {
            QString error;
            const auto decoded = decode_strict(bytes_of(hex), name, &error);
            QVERIFY2(!decoded, qPrintable(hex.toString()));
            QCOMPARE(error, "The data is not valid " + name);
        }
    }

    // UTF-8 takes a faster path than the other codecs; it must accept and refuse what Python does.
    void utf8_reads_as_python_does_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("four-byte character") << QByteArray("a\xF0\x9F\x98\x80") << true << QString::fromUtf8("a\U0001F600");
        // The mark stays in the text as U+FEFF. The literal is in two parts because "a" is a hex
        // digit and would be read as part of the escape before it.
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "a") << true << QStringLiteral("\uFEFFa");
        QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBF") << true << QString(QChar(0xFFFF));
        // The length is given on both sides, or the strings would end at the NUL.
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << true << QString::fromUtf16(u"a\0b", 3);
        // These bytes would give U+D800, half of a surrogate pair and no character of its own.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false << QString();
        QTest::newRow("overlong NUL") << QByteArray("\xC0\x80") << false << QString();
        // Three bytes for "/" (U+002F), which fits in one. UTF-8 allows only the shortest form.
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false << QString();
        // The first value past the end of Unicode, U+110000.
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << QString();
        // E2 announces three bytes and only two are there. At the end of the data this is an
        // error, not something to wait for.
        QTest::newRow("cut off at the end") << QByteArray("ab\xE2\x82") << false << QString();
        QTest::newRow("lone continuation byte") << QByteArray("a\x80") << false << QString();
        // One MiB of plain ASCII and then a bad byte: a fast path for ASCII must still check the
        // data to its very end.
        QTest::newRow("invalid byte far in") << QByteArray(1 << 20, 'x') + "\xFF" << false << QString();
    }
    void utf8_reads_as_python_does()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const auto decoded = decode_strict(bytes, "utf-8");
        QCOMPARE(bool(decoded), valid);
        if (valid)
            QCOMPARE(*decoded, text);
    }

    void unwritable_character_fails_data() { invalid_bytes_fail_data(); }
    void unwritable_character_fails()
    {
        QFETCH(QString, name);
        const QJsonValue unwritable = entry(name).value("unwritable");
        // In the fixture null means that there is no such character for this encoding.
        if (unwritable.isNull())
            QSKIP("Python's codec writes every character");
        // The fixture gives the code point as a number. Above FFFF it takes two UTF-16 units,
        // below that one.
        const char32_t code = char32_t(unwritable.toInt());
        // A lone surrogate is what the Unicode forms cannot write.
        const QString character =
            code > 0xFFFF ? QString::fromUcs4(&code, 1) : QString(QChar(char16_t(code)));
        QString error;
        // The bad character stands between good ones, so neither the text before it nor the text
        // after it may hide the failure.
        QVERIFY(!encode_text("ab" + character + "cd", name, &error));
        QVERIFY2(error.endsWith("cannot be written in " + name), qPrintable(error));
    }

    void byte_order_marks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decoding");
        for (const QJsonValue& value : fixture.value("bom_cases").toArray()) {
            const QJsonObject c = value.toObject();
            const QString name = c.value("encoding").toString();
            const bool decoding = c.value("direction").toString() == "decode";
            const QByteArray bytes = bytes_of(c.value("bytes"));
            // One encoding can have several cases, so direction and bytes go into the row's name
            // to tell them apart.
            const QString row = QString("%1 %2 %3").arg(name, decoding ? "reads" : "writes", bytes.toHex(' '));
            QTest::newRow(qPrintable(row)) << name << bytes << c.value("text").toString() << decoding;
        }
    }
    void byte_order_marks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, decoding);
        if (order_dependent(name) && !same_byte_order())
            QSKIP("the fixture was made on a machine of the other byte order");
        // Each case is checked only in the direction it was recorded for; nothing here asks that a
        // case also hold the other way round.
        if (decoding) {
            const auto decoded = decode_strict(bytes, name);
            QVERIFY(decoded);
            QCOMPARE(*decoded, text);
        } else {
            const auto encoded = encode_text(text, name);
            QVERIFY(encoded);
            QCOMPARE(encoded->toHex(' '), bytes.toHex(' '));
        }
    }

    // HZ files with "~" next to mode switches: read and written again, the bytes are the same.
    void hz_reads_and_writes_back_the_same_bytes_data()
    {
        // In HZ "~~" stands for one "~", while "~{" starts and "~}" ends a run of two-byte GB
        // characters.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("tilde first") << QByteArray("~~A") << QStringLiteral("~A");
        QTest::newRow("tilde then NUL") << QByteArray("~~\0", 3) << QString::fromUtf16(u"~\0", 2);
        QTest::newRow("tildes amid ASCII") << QByteArray("a~~b~~") << QStringLiteral("a~b~");
        QTest::newRow("tilde after GB") << QByteArray("~{VP~}~~") << QString::fromUtf8("\u4e2d~");
        // The tilde is ASCII, so the writer has to leave GB mode for it and enter it again:
        // "~{VP~}", "~~", "~{VP~}".
        QTest::newRow("tilde between GB") << QByteArray("~{VP~}~~~{VP~}") << QString::fromUtf8("\u4e2d~\u4e2d");
        // The pair "!~" is one GB character, followed by "~}" and a plain "}". A reader that did
        // not go by pairs would take the two tildes in the middle for an escaped one.
        QTest::newRow("GB byte 7E before a brace") << QByteArray("~{!~~}}") << QString::fromUtf8("\u3013}");
    }
    void hz_reads_and_writes_back_the_same_bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const auto decoded = decode_strict(bytes, "hz");
        QVERIFY(decoded);
        QCOMPARE(*decoded, text);
        const auto encoded = encode_text(text, "hz");
        QVERIFY(encoded);
        QCOMPARE(encoded->toHex(' '), bytes.toHex(' '));
    }

    // JIS X 0213 gained ten characters in 2004; glibc's ISO-2022-JP-3 reads them in plane 1, but the
    // codec (of the 2000 edition) neither reads nor writes them.
    void iso2022_jp_3_refuses_the_additions_of_2004_data()
    {
        // Row names give plane, row and cell. Each byte is the number plus 0x20: row 94 is 7E and
        // cell 90 is 7A, written "~z" after the escape that selects plane 1.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1-94-90") << QByteArray("\x1b$(O~z\x1b(B") << QString::fromUtf8("\u59f8");
        QTest::newRow("1-14-1") << QByteArray("a\x1b$(O.!\x1b(B") << QString::fromUtf8("\u4ff1");
        // U+20B9F takes a surrogate pair in a QString, so the error must name the whole pair and
        // not half of it.
        QTest::newRow("1-47-52, outside the BMP") << QByteArray("\x1b$(OOT\x1b(B") << QString::fromUtf8("\U00020b9f");
    }
    void iso2022_jp_3_refuses_the_additions_of_2004()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QString error;
        QVERIFY(!decode_strict(bytes, "iso2022_jp_3", &error));
        QVERIFY(!error.isEmpty());
        // Both directions must refuse. A codec that read the character but could not write it
        // would open a file that cannot be saved.
        QVERIFY(!encode_text(text, "iso2022_jp_3", &error));
        QVERIFY2(error.contains(text), qPrintable(error));
    }

    // In JIS X 0212 glibc writes "~" as the code it reads back as U+FF5E; a file with "~" after such a
    // character changed on Save. Both are written as Python writes them.
    void tilde_after_jis_x_0212_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QString kanji = QString::fromUtf8("\u689a");  // in JIS X 0212 only
        for (const char* name : {"iso2022_jp_1", "iso2022_jp_2", "iso2022_jp_ext"}) {
            const QString codec = QString::fromLatin1(name);
            // The kanji is "Cq" in JIS X 0212. The escape back to ASCII has to come before the
            // tilde, which is then the plain byte.
            QTest::addRow("%s tilde", name) << codec << kanji + "~" << QByteArray("\x1b$(DCq\x1b(B~");
            QTest::addRow("%s tilde between", name)
                << codec << kanji + "~" + kanji << QByteArray("\x1b$(DCq\x1b(B~\x1b$(DCq\x1b(B");
            // The letter has already brought the text back to ASCII, so the tilde needs no second
            // escape.
            QTest::addRow("%s letter and tilde", name) << codec << kanji + "a~" << QByteArray("\x1b$(DCq\x1b(Ba~");
        }
        // The real U+FF5E stays distinct from "~": this codec writes it in a set of its own, the
        // Korean one, after another escape.
        QTest::newRow("iso2022_jp_2 fullwidth tilde")
            << QStringLiteral("iso2022_jp_2") << kanji + QString::fromUtf8("\uff5e") << QByteArray("\x1b$(DCq\x1b$(C\"&\x1b(B");
    }
    void tilde_after_jis_x_0212()
    {
        QFETCH(QString, codec);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto encoded = encode_text(text, codec);
        QVERIFY(encoded);
        QCOMPARE(encoded->toHex(' '), bytes.toHex(' '));
        // Reading back closes the circle: the bytes must give the plain tilde again and not its
        // fullwidth form.
        const auto decoded = decode_strict(bytes, codec);
        QVERIFY(decoded);
        QCOMPARE(*decoded, text);
    }

    void error_names_the_character_that_cannot_be_written()
    {
        QString error;
        QVERIFY(!encode_text(QString::fromUtf8("price: 5 \u20ac"), "ascii", &error));
        // The message names the first character that cannot be written, as itself and by its code,
        // and then the encoding.
        QCOMPARE(error, QString::fromUtf8("The character \"\u20ac\" (U+20AC) cannot be written in ascii"));
        QVERIFY(!encode_text(QString::fromUtf8("\U0001F600"), "cp1251", &error));
        // Outside the BMP the code has five digits and names one character, not the two surrogates
        // that hold it in the QString.
        QCOMPARE(error, QString::fromUtf8("The character \"\U0001F600\" (U+1F600) cannot be written in cp1251"));
        // Refused by the codec although glibc's converter would drop it without a word.
        QVERIFY(!encode_text(QString::fromUtf8("a\U000E0041"), "gbk", &error));
        // This character is invisible, so the code in the message is what identifies it.
        QVERIFY(error.contains("U+E0041"));
        // glibc writes the yen sign in a set this codec does not allow; the error still names it.
        QVERIFY(!encode_text(QString::fromUtf8("abc \u00a5 def"), "iso2022_jp_2004", &error));
        QCOMPARE(error, QString::fromUtf8("The character \"\u00a5\" (U+00A5) cannot be written in iso2022_jp_2004"));
    }
};

TAVRI_TEST_MAIN(TestTextCodec)
#include "test_textcodec.moc"
