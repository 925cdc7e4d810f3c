// The XML tree: encodings, the writer's exact bytes, the reader, and the documents it refuses.
#include "XmlTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <vector>

namespace
{

// Takes the bytes as numbers from 0 to 255; the cast to char keeps the bit pattern of values above
// 127, also where char is signed.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// The text of the element at the path of child names below the root.
QByteArray TextAt(const XmlTree &tree, std::initializer_list<const char *> path)
{
    // The walk starts at the root, which the path does not name. A step that finds no child ends
    // it with "(missing)", so a comparison fails with a readable value instead of dereferencing
    // null.
    const XmlNode *node = tree.root;
    for (const char *name : path) {
        node = XmlTree::FindChild(node, name);
        if (!node)
            return "(missing)";
    }
    return node->m_text;
}

// xmllint's verdict on a document: empty when it is well-formed, its complaint otherwise.
QString XmllintComplaint(const QByteArray &document)
{
    // The directory and the document in it are removed when the function returns, on each of its
    // return paths.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return QStringLiteral("cannot write the document");
    // Closing flushes QFile's buffer; xmllint runs as another process and could otherwise read a
    // file that is still short.
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // This is false when the program cannot be started as well as after 30 seconds, so a machine
    // without xmllint fails the tests that ask for its verdict instead of skipping them.
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint did not run");
    if (lint.exitCode() != 0)
        return QString::fromLocal8Bit(lint.readAllStandardError());
    return QString();
}

} // namespace

// ---- encodings ----------------------------------------------------------------------------------

TEST(XmlEncodings, NamesAreFoundTrimmedWithoutRegardToCase)
{
    // The second argument comes back when no name matches. With -1 here, a failed lookup cannot
    // pass for a table index.
    EXPECT_EQ(EncodingIndex(QStringLiteral(" utf-8 "), -1), xeUtf8);
    EXPECT_EQ(EncodingIndex(QStringLiteral("Windows-1252"), -1), xeWin1252);
    EXPECT_EQ(EncodingIndex(QStringLiteral("iso-8859-1"), -1), xeIso8859_1);
    EXPECT_EQ(EncodingIndex(QStringLiteral("US-ASCII"), -1), xeUsAscii);
    EXPECT_EQ(EncodingIndex(QStringLiteral("UTF-16"), 4), 4);
    EXPECT_EQ(EncodingIndex(QString(), 4), 4);
}

// Each row converts in one direction only. The u with diaeresis shows the arithmetic: byte FC is
// U+00FC, which UTF-8 splits into C0 + 3 = C3 and 80 + 3C = BC. A character the target lacks
// becomes BF in US-ASCII but a question mark in the other single-byte encodings. Bytes without an
// assignment differ by code page: 81 in windows-1250 passes through as U+0081, while AA in
// windows-1253 turns into U+FFFD.
TEST(XmlEncodings, ConvertsBetweenTheTableEncodings)
{
    const QByteArray muellerUtf8 = QByteArray("M\xC3\xBCller");
    const QByteArray mueller1252 = QByteArray("M\xFCller");
    struct Case {
        const char *Name;
        QByteArray Text;
        int From;
        int To;
        QByteArray Expected;
    } cases[] = {
        {"1252 to UTF-8", mueller1252, xeWin1252, xeUtf8, muellerUtf8},
        {"UTF-8 to 1252", muellerUtf8, xeUtf8, xeWin1252, mueller1252},
        {"1252 to ASCII", mueller1252, xeWin1252, xeUsAscii, QByteArray("M\xBFller")},
        {"UTF-8 to ASCII takes a character, not a byte", muellerUtf8, xeUtf8, xeUsAscii,
         QByteArray("M\xBFller")},
        {"from ASCII nothing changes", QByteArray("M\xFC"), xeUsAscii, xeUtf8, QByteArray("M\xFC")},
        {"same encoding", mueller1252, xeWin1252, xeWin1252, mueller1252},
        {"1250 L with stroke to UTF-8", Bytes({0xA3}), xeWin1250, xeUtf8, Bytes({0xC5, 0x81})},
        {"UTF-8 to 1250", Bytes({0xC5, 0x81}), xeUtf8, xeWin1250, Bytes({0xA3})},
        {"1251 Cyrillic to UTF-8", Bytes({0xC0}), xeWin1251, xeUtf8, Bytes({0xD0, 0x90})},
        {"1250 unassigned byte keeps its value", Bytes({0x81}), xeWin1250, xeUtf8,
         Bytes({0xC2, 0x81})},
        {"1253 unassigned byte is U+FFFD", Bytes({0xAA}), xeWin1253, xeUtf8,
         Bytes({0xEF, 0xBF, 0xBD})},
        {"1257 unassigned byte is U+FFFD", Bytes({0xA1}), xeWin1257, xeUtf8,
         Bytes({0xEF, 0xBF, 0xBD})},
        {"1253 alpha to 1251 is missing there", Bytes({0xE1}), xeWin1253, xeWin1251,
         QByteArray("?")},
        {"1252 euro to Latin-1 is missing there", Bytes({0x80}), xeWin1252, xeIso8859_1,
         QByteArray("?")},
        {"Latin-1 to 1252", mueller1252, xeIso8859_1, xeWin1252, mueller1252},
        {"1257 to 1250 (S with caron in both)", Bytes({0xD0}), xeWin1257, xeWin1250, Bytes({0x8A})},
    };
    // Comparing hex digits keeps a failure message legible, as the raw bytes are not valid text in
    // one common encoding.
    for (const Case &c : cases)
        EXPECT_EQ(ConvertEncoding(c.Text, c.From, c.To).toHex(), c.Expected.toHex()) << c.Name;
}

// A bad index is a mistake of the caller and raises std::invalid_argument, not the XmlParseError
// of a bad document. The first call relies on 8 lying past the end of the table, so a longer table
// would need a higher number here.
TEST(XmlEncodings, AnIndexOutsideTheTableIsRefused)
{
    EXPECT_THROW(ConvertEncoding("a", 8, 1), std::invalid_argument);
    EXPECT_THROW(XmlTree("a", -1), std::invalid_argument);
}

// ---- writing ------------------------------------------------------------------------------------

TEST(XmlBaumWrite, WritesDeclarationIndentsEntitiesAndPreservedText)
{
    // Texts are assigned as raw bytes in the encoding given to the constructor, hence the single
    // byte FC below.
    XmlTree tree("root", xeWin1252);
    XmlNode *a = tree.root->AddChild("a");
    a->AddAttribute("id", "1 \"&<>'");
    XmlNode *b = a->AddChild("b");
    b->AddChild("c")->m_text = "M\xFCller";
    a->AddChild("empty");
    // Only this text holds a line break. That makes the writer add xml:space="preserve" and write
    // the \n as \r\n; without the attribute the reader would collapse the break into a space.
    tree.root->AddChild("note")->m_text = "line 1\nline 2 & <3>";

    // Each level indents by two spaces. An element with children puts its end tag on a line of its
    // own, while one with text stays on a single line, since added whitespace would become part of
    // the text.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n"
                                "<root>\r\n"
                                "  <a id=\"1 &quot;&amp;&lt;&gt;&apos;\">\r\n"
                                "    <b>\r\n"
                                "      <c>M\xFCller</c>\r\n"
                                "    </b>\r\n"
                                "    <empty />\r\n"
                                "  </a>\r\n"
                                "  <note xml:space=\"preserve\">line 1\r\nline 2 &amp; "
                                "&lt;3&gt;</note>\r\n"
                                "</root>\r\n";
    EXPECT_EQ(tree.SaveToBytes(xeWin1252), expected);
    // xmllint judges the bytes independently, so a mistake shared by this writer and this reader
    // would still show.
    EXPECT_EQ(XmllintComplaint(tree.SaveToBytes(xeWin1252)), QString());
}

// One tree is saved twice with different targets. The second result still starts from FC and gives
// BF, which shows that saving converts a copy and leaves the tree's own text as it was.
TEST(XmlBaumWrite, TargetEncodingConvertsTextsAndNamesItInTheDeclaration)
{
    XmlTree tree("n", xeWin1252);
    tree.root->m_text = "M\xFCller";
    EXPECT_EQ(
        tree.SaveToBytes(xeUtf8),
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<n>M\xC3\xBCller</n>\r\n"));
    EXPECT_EQ(tree.SaveToBytes(xeUsAscii),
              QByteArray("<?xml version=\"1.0\" encoding=\"us-ascii\" ?>\r\n<n>M\xBFller</n>\r\n"));
}

TEST(XmlBaumWrite, PrologDeclarationAndEmptyElementsFollowTheirSwitches)
{
    XmlTree tree("r", xeUtf8);
    tree.root->AddChild("e");
    tree.Prolog = "<!-- made by a test -->";
    EXPECT_EQ(tree.SaveToBytes(xeUtf8), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                                   "<!-- made by a test -->\r\n"
                                                   "<r>\r\n  <e />\r\n</r>\r\n"));
    // Prolog is still set here, yet the expected bytes lack it: switching the declaration off
    // drops the prolog too. With CompactEmpty off, an element without content gets a start and an
    // end tag.
    tree.WriteDeclaration = false;
    tree.CompactEmpty = false;
    EXPECT_EQ(tree.SaveToBytes(xeUtf8), QByteArray("<r>\r\n  <e></e>\r\n</r>\r\n"));
}

// An element holds either text or children. Code that wants both must not set the text first and
// expect it to survive AddChild.
TEST(XmlBaumWrite, InsertingAChildClearsTheText)
{
    XmlTree tree("r", xeUtf8);
    tree.root->m_text = "gone";
    tree.root->AddChild("c");
    EXPECT_TRUE(tree.root->m_text.isEmpty());
}

// ---- reading ------------------------------------------------------------------------------------

TEST(XmlBaumRead, DeclaredEncodingIsConvertedIntoTheTreeEncoding)
{
    // All the documents spell the same character differently and must end as the one byte FC, the
    // form of the tree's encoding. The reference &#252; is that byte in decimal. Note that a
    // document without a declaration is taken as Windows-1252, not as the UTF-8 that the XML
    // standard assumes.
    struct Case {
        const char *Name;
        QByteArray Document;
    } cases[] = {
        {"utf-8 in lower case",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><p><n>M\xC3\xBCller</n></p>"},
        {"windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\" ?><p><n>M\xFCller</n></p>"},
        {"undeclared is Windows-1252", "<p><n>M\xFCller</n></p>"},
        {"unknown encoding is Windows-1252",
         "<?xml version=\"1.0\" encoding='x-unknown'?><p><n>M\xFCller</n></p>"},
        {"byte-order mark is UTF-8", "\xEF\xBB\xBF<p><n>M\xC3\xBCller</n></p>"},
        {"character reference", "<p><n>M&#252;ller</n></p>"},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p><n>M\xFCller</n></p>"},
    };
    for (const Case &c : cases) {
        // The tree starts with a root named "x", so finding "p" afterwards proves that loading
        // replaced the root's name as well.
        XmlTree tree("x", xeWin1252);
        ASSERT_NO_THROW(tree.LoadFromBytes(c.Document)) << c.Name;
        EXPECT_EQ(tree.root->m_name, "p") << c.Name;
        EXPECT_EQ(TextAt(tree, {"n"}), QByteArray("M\xFCller")) << c.Name;
    }
}

TEST(XmlBaumRead, CodePagesQtLacksAndBadUtf8AreReadByTheTables)
{
    // Some literals are split before a "d" because a hex escape takes in as many hex digits as
    // follow it; "\xF3d" would be read as one oversized number. In the last row the byte-order
    // mark outranks the declaration: C3 A4 stays one character, whereas reading it as windows-1252
    // would give C3 83 C2 A4. The US-ASCII row differs from ConvertEncoding, which hands bytes
    // from US-ASCII on unchanged; the reader maps 80 to U+0080, written C2 80.
    struct Case {
        const char *Name;
        QByteArray Document;
        QByteArray Expected; // in UTF-8
    } cases[] = {
        {"windows-1250",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\xA3\xF3"
         "d\x9F</r>",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"windows-1257", "<?xml version='1.0' encoding='WINDOWS-1257'?><r>\xD0</r>", "\xC5\xA0"},
        {"a byte windows-1253 leaves unassigned is U+FFFD",
         "<?xml version=\"1.0\" encoding=\"windows-1253\"?><r>\xAA\xC1</r>",
         "\xEF\xBF\xBD\xCE\x91"},
        {"US-ASCII takes bytes above 127 as Latin-1",
         "<?xml version=\"1.0\" encoding=\"us-ascii\"?><r>\x80\xFF</r>", "\xC2\x80\xC3\xBF"},
        {"names and attribute values in windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><\xE4r \xF6='1'>\x80</\xE4r>",
         "\xE2\x82\xAC"},
        {"a stray byte in UTF-8 becomes U+FFFD",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>M\xFCller</r>", "M\xEF\xBF\xBDller"},
        {"byte-order mark before another declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" "
         "encoding=\"windows-1252\"?><r>\xC3\xA4</r>",
         "\xC3\xA4"},
    };
    for (const Case &c : cases) {
        // A UTF-8 tree can hold what these rows produce; U+FFFD or the L with stroke would be lost
        // in a Windows-1252 tree.
        XmlTree tree("x", xeUtf8);
        ASSERT_NO_THROW(tree.LoadFromBytes(c.Document)) << c.Name;
        EXPECT_EQ(tree.root->m_text.toHex(), c.Expected.toHex()) << c.Name;
    }
}

// The columns of a refusal count the characters of the document as it was written, whatever
// encoding of five characters or more its declaration names.
TEST(XmlBaumRead, RefusalColumnsCountTheCharactersAsWritten)
{
    // The end tag does not match the open a, which forces the refusal. Each E4 before it is one
    // character as written but two bytes in UTF-8, so a column counted on converted bytes would
    // come out too high.
    const QByteArray body = "<r><a>\xE4\xE4</r>";
    QString firstMessage;
    for (const QByteArray &declaration :
         {QByteArray(), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"),
          QByteArray("<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"x-unknown\"?>")}) {
        XmlTree tree("x", xeUtf8);
        try {
            tree.LoadFromBytes(declaration + body);
            ADD_FAILURE() << declaration.constData() << ": not refused";
        } catch (const XmlParseError &error) {
            const QString message = QString::fromUtf8(error.what());
            const QRegularExpressionMatch column =
                QRegularExpression(QStringLiteral("line 1, column (\\d+)")).match(message);
            ASSERT_TRUE(column.hasMatch()) << message.toStdString();
            // The declarations are plain ASCII, so their size in bytes is also their number of
            // characters. Subtracting it leaves the column within the body, which must be equal
            // for all of them.
            const QString withinBody =
                QString::number(column.captured(1).toInt() - declaration.size());
            // The part before " (line" is the reason without its position; changing that format of
            // the message breaks this test.
            const QString reason = message.left(message.indexOf(QLatin1String(" (line")));
            // The first round, without a declaration, sets the reference that the later rounds are
            // held against.
            if (firstMessage.isEmpty())
                firstMessage = reason + QLatin1Char('@') + withinBody;
            EXPECT_EQ((reason + QLatin1Char('@') + withinBody).toStdString(),
                      firstMessage.toStdString())
                << declaration.constData();
        }
    }
}

// For "joined", the parts "a & b", " <c> ", "d<e" and "f" form one text; neither the CDATA borders
// nor the comment leave a gap. In "spaced" the outer whitespace goes and the inner run shrinks to
// one space. In "kept" both \r\n and a lone \n end as \r\n, because an XML parser reduces line
// ends to \n and the tree stores them as \r\n.
TEST(XmlBaumRead, TextPartsAreJoinedAndWhitespaceCollapsedUnlessPreserved)
{
    XmlTree tree("x", xeUtf8);
    tree.LoadFromBytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<r>\n"
                       "  <joined>a &amp; b<![CDATA[ <c> ]]>d&lt;e<!-- note -->f</joined>\n"
                       "  <spaced>\n   two   words\t</spaced>\n"
                       "  <kept xml:space=\"preserve\">  line 1\r\n  line 2\n</kept>\n"
                       "  <other a=\"1\" xml:space=\"default\" b=\"2\"> x </other>\n"
                       "</r>\n");
    EXPECT_EQ(TextAt(tree, {"joined"}), "a & b <c> d<ef");
    EXPECT_EQ(TextAt(tree, {"spaced"}), "two words");
    EXPECT_EQ(TextAt(tree, {"kept"}), "  line 1\r\n  line 2\r\n");
    const XmlNode *other = XmlTree::FindChild(tree.root, "other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_text, "x");
    // xml:space is a switch of the reader, not an attribute of the element.
    EXPECT_EQ(other->Attributes.Count(), 2);
    // The switch stood between a and b in the document, so b moves up to index 1. An index past
    // the end yields an empty name, not an error.
    EXPECT_EQ(XmlTree::AttrName(other->Attributes, 1), "b");
    EXPECT_EQ(XmlTree::AttrValue(other->Attributes, 1), "2");
    EXPECT_EQ(XmlTree::AttrName(other->Attributes, 2), "");
    EXPECT_EQ(XmlTree::FindAttribute(other->Attributes, "xml:space"), nullptr);
    EXPECT_EQ(XmlTree::FindAttribute(other->Attributes, "a")->m_value, "1");
    // Whitespace between child elements is no text of their parent.
    EXPECT_TRUE(tree.root->m_text.isEmpty());
}

// The reader is handed a large document a piece at a time: texts, entities, multi-byte
// characters and tags that straddle the pieces' ends come out as in a small document, and a
// fault far into the document is reported at its own line.
TEST(XmlBaumRead, LargeDocumentsReadAcrossTheirPieces)
{
    struct Case {
        const char *Declared;
        QString Special; // characters beyond ASCII in every text
    };
    // This character lies outside the 16-bit range: four bytes in UTF-8 and a surrogate pair in a
    // QString, so a piece can end inside it in either form.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const std::vector<Case> cases = {{"windows-1252", QStringLiteral("\u20AC\u00E4")},
                                     {"utf-8", emoji + QStringLiteral("\u00E4")},
                                     {"ISO-8859-1", QStringLiteral("\u00E4\u00DF")}};
    constexpr int Elements = 12000; // several pieces of the reader's size
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Declared);
        // Gives the text as it should be read, with & and < in place of the entities written
        // below. The run of x changes length with i, which shifts the elements against the ends of
        // the pieces, so different parts get cut. Element 40, for instance, starts with 40 % 37 =
        // 3 of them.
        const auto textOf = [&c](int i) {
            return QString(i % 37, QLatin1Char('x')) + c.Special + QStringLiteral("&<") +
                   QString::number(i);
        };
        QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<r>\n")
                               .arg(QLatin1String(c.Declared));
        for (int i = 0; i < Elements; ++i)
            document += QStringLiteral("  <e n=\"%1\">%2</e>\n")
                            .arg(i)
                            .arg(QString(i % 37, QLatin1Char('x')) + c.Special +
                                 QStringLiteral("&amp;&lt;") + QString::number(i));
        document += QStringLiteral("</r>\n");
        const QByteArray bytes =
            EncodeXmlText(document, EncodingIndex(QLatin1String(c.Declared), xeUtf8));
        // Guards the test itself: with a document below 262,144 bytes, too few pieces would be
        // read to prove anything.
        ASSERT_GT(bytes.size(), 4 * 64 * 1024);

        XmlTree tree("x", xeUtf8);
        tree.LoadFromBytes(bytes);
        int i = 0;
        for (const XmlNode *e = tree.root->FirstChild(); e; e = e->NextSibling(), ++i) {
            // A fatal check, because one slip at the end of a piece could otherwise report
            // thousands of elements.
            ASSERT_EQ(QString::fromUtf8(e->m_text), textOf(i)) << "element " << i;
            ASSERT_EQ(XmlTree::AttrValue(e->Attributes, 0), QByteArray::number(i));
        }
        // The loop would also pass if elements were missing at the end; only the count reveals
        // that.
        EXPECT_EQ(i, Elements);

        // A broken tag near the end, and the document cut off after its first pieces.
        QByteArray broken = bytes;
        const qsizetype last = broken.lastIndexOf("<e n=");
        broken.insert(last + 1, '=');
        try {
            tree.LoadFromBytes(broken);
            ADD_FAILURE() << "a broken tag was read";
        } catch (const XmlParseError &error) {
            EXPECT_NE(QString::fromUtf8(error.what())
                          .indexOf(QStringLiteral("line %1,").arg(Elements + 2)),
                      -1)
                << error.what();
        }
        // The cut at 196,625 bytes comes after thousands of complete elements. The root must have
        // no child afterwards, so what was already read is dropped on a refusal. The same tree has
        // now been loaded three times, failures included.
        EXPECT_THROW(tree.LoadFromBytes(bytes.left(3 * 64 * 1024 + 17)), XmlParseError);
        EXPECT_EQ(tree.root->FirstChild(), nullptr);
    }
}

// Writes one tree in each encoding of the table and reads it back. Saving both trees as
// Windows-1252 then compares names, attributes, order and texts at once.
TEST(XmlBaumRead, WrittenTreeReadsBackInEveryEncoding)
{
    for (int encoding = 0; encoding < XmlEncodingCount; ++encoding) {
        XmlTree tree("r", xeWin1252);
        XmlNode *c = tree.root->AddChild("c");
        c->AddAttribute("v", "\"x\" & 'y'");
        // The line breaks make the writer mark this text as preserved, which is what brings the
        // two spaces before the & back.
        c->AddChild("t")->m_text = "a\r\n<b>\r\n  & c";
        // Cyrillic and Greek code pages hold no u with diaeresis.
        const bool hasUmlaut =
            encoding != xeUsAscii && encoding != xeWin1251 && encoding != xeWin1253;
        // Where the target lacks the character, the writer would put a substitute, and the trees
        // could not be equal after reading.
        c->AddChild("u")->m_text = hasUmlaut ? "M\xFCller" : "plain";
        c->AddChild("e");
        const QByteArray written = tree.SaveToBytes(encoding);
        EXPECT_EQ(XmllintComplaint(written), QString()) << encoding;

        XmlTree back("other", xeWin1252);
        back.LoadFromBytes(written);
        EXPECT_EQ(back.SaveToBytes(xeWin1252).toStdString(),
                  tree.SaveToBytes(xeWin1252).toStdString())
            << encoding;
    }
}

// Names are matched with regard to case, so M is not a third m. Positions count from 1 and only
// among children of the same name: the n in between does not keep the second m from being number
// 2. A position beyond the last match gives the default.
TEST(XmlBaumRead, ChildrenAreFoundByNameAndPosition)
{
    XmlTree tree("x", xeUtf8);
    tree.LoadFromBytes("<r><m>1</m><n>x</n><m>2</m><M>3</M></r>");
    EXPECT_EQ(XmlTree::GetChildText(tree.root, "m", "d", 1), "1");
    EXPECT_EQ(XmlTree::GetChildText(tree.root, "m", "d", 2), "2");
    EXPECT_EQ(XmlTree::GetChildText(tree.root, "m", "d", 3), "d");
    EXPECT_EQ(XmlTree::GetChildText(tree.root, "M", "d"), "3");
    EXPECT_EQ(XmlTree::GetChildText(tree.root, "missing", "d"), "d");
    // A null parent yields null, so lookups can be chained without a check after each step.
    EXPECT_EQ(XmlTree::FindChild(nullptr, "m"), nullptr);
}

// Elements of a reading share blocks: each must still live, move and be deleted on its own,
// after the tree and on another thread included.
TEST(XmlBaumRead, ReadElementsLiveMoveAndDieOnTheirOwn)
{
    QByteArray document = "<r>";
    const int count = 700; // more than two blocks
    for (int i = 0; i < count; ++i)
        document +=
            "<m a=\"" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i) + "</v></m>";
    document += "</r>";

    // Both owners are declared outside the inner scope so that they outlive the tree whose
    // elements they take over.
    std::vector<std::unique_ptr<XmlNode>> kept;
    XmlNode adopter("adopter");
    {
        XmlTree tree("x", xeUtf8);
        tree.LoadFromBytes(document);
        ASSERT_EQ(tree.root->Count(), count);
        // Every third element leaves the tree, one in ten of those for another element.
        int i = 0;
        for (XmlNode *child = tree.root->FirstChild(); child;) {
            // The sibling has to be fetched first: once the child is unlinked or added elsewhere,
            // its link no longer leads through this tree.
            XmlNode *next = child->NextSibling();
            if (i % 3 == 0) {
                // Unlink leaves the element without a parent, and the caller then has to own it,
                // here through the adopter or a unique_ptr. Multiples of 30 are also multiples of
                // 3, so the inner test splits the 234 unlinked elements into 24 and 210.
                tree.root->Unlink(child);
                if (i % 30 == 0)
                    adopter.Add(child);
                else
                    kept.emplace_back(child);
            }
            child = next;
            ++i;
        }
        // One stays until the tree is gone, the others are deleted now.
        for (XmlNode *child = tree.root->FirstChild(); child;) {
            XmlNode *next = child->NextSibling();
            // Of the 466 elements left in the tree only number 1 is spared. It is destroyed
            // together with the tree at the end of the scope, while others of the same reading
            // live on.
            if (XmlTree::GetChildText(child, "v", "") != "1")
                tree.root->Delete(child);
            child = next;
        }
        EXPECT_EQ(tree.root->Count(), 1);
    }
    ASSERT_EQ(int(kept.size()), 210);
    ASSERT_EQ(adopter.Count(), 24);
    // The kept elements read as they were read, then die on another thread.
    for (const auto &element : kept) {
        const QByteArray number = XmlTree::AttrValue(element->Attributes, 0);
        EXPECT_EQ(XmlTree::GetChildText(element.get(), "v", ""), number);
        EXPECT_EQ(number.toInt() % 3, 0);
        EXPECT_NE(number.toInt() % 30, 0);
    }
    // Joining at once makes sure the deletions are finished before the adopted elements, which
    // came from the same reading, are read again.
    std::thread([&kept] { kept.clear(); }).join();
    int n = 0;
    // Adopted children keep the order in which they were added, so the nth, counted from 0,
    // carries the number n * 30.
    for (const XmlNode *child = adopter.FirstChild(); child; child = child->NextSibling(), ++n)
        EXPECT_EQ(XmlTree::GetChildText(child, "v", ""), QByteArray::number(n * 30));
}

TEST(XmlBaumRead, FileIsReadAndAMissingFileRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<r><n>\xE4</n></r>\r\n");
    // Has to come before loading, since LoadFromFile is given only the path and would not see
    // bytes still in this object's buffer.
    file.close();
    XmlTree tree("x", xeUtf8);
    tree.LoadFromFile(path);
    EXPECT_EQ(TextAt(tree, {"n"}), "\xC3\xA4");
    // A file that cannot be opened raises the same exception as a bad document, so a caller needs
    // only one handler.
    EXPECT_THROW(tree.LoadFromFile(dir.filePath(QStringLiteral("none.xml"))), XmlParseError);
}

TEST(XmlBaumRead, NestingUpToTheLimitIsRead)
{
    QByteArray document;
    for (int i = 0; i < XmlTree::MaxDepth; ++i)
        document += "<e>";
    document += "deep";
    for (int i = 0; i < XmlTree::MaxDepth; ++i)
        document += "</e>";
    XmlTree tree("x", xeUtf8);
    ASSERT_NO_THROW(tree.LoadFromBytes(document));
    const XmlNode *node = tree.root;
    // The root counts as the first level, which makes a document of exactly MaxDepth start tags
    // the deepest one accepted.
    int depth = 1;
    while (node->FirstChild()) {
        node = node->FirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, XmlTree::MaxDepth);
    EXPECT_EQ(node->m_text, "deep");
    // Written back without running out of stack either.
    EXPECT_EQ(tree.SaveToBytes(xeUtf8).count("<e>"), XmlTree::MaxDepth);
}

// Documents the reader refuses as a whole: the tree keeps nothing of them.
TEST(XmlBaumRead, HostileAndBrokenDocumentsAreRefused)
{
    // Start and end tags match, so depth is the only thing wrong with this document.
    QByteArray nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<e>";
    for (int i = 0; i < 100000; ++i)
        nested += "</e>";
    // These 48 bytes are cut twice below: at 40, right after "<b>2</", and at 30, right after
    // "<a>1".
    const QByteArray complete = "<?xml version=\"1.0\"?>\r\n<r><a>1</a><b>2</b></r>\r\n";
    // In the entity case, lol4 would expand to 8 * 8 * 10 = 640 copies of "lol". That is little
    // text, so the refusal cannot depend on running out of memory. The external cases name a file
    // that a reader resolving them could really open.
    struct Case {
        const char *Name;
        QByteArray Document;
    } cases[] = {
        {"empty", QByteArray()},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
        {"truncated in an element", complete.left(complete.size() - 8)},
        {"truncated in a tag", complete.left(30)},
        {"mismatched end tag", "<r><a>1</b></r>"},
        {"second document element", "<r/><s/>"},
        {"text after the end", "<r/>x"},
        {"undeclared entity", "<r>&nbsp;</r>"},
        {"billion laughs",
         "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE lolz [\n"
         " <!ENTITY lol \"lol\">\n"
         " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
         " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
         " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
         "]>\n<lolz>&lol4;</lolz>"},
        {"external entity", "<?xml version=\"1.0\"?>\n"
                            "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                            "<r><n>&x;</n></r>"},
        {"external DTD", "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r/>"},
        {"100,000 nested elements", nested},
        {"not XML at all", "pa_no,name\n1,M\xFCller\n"},
    };
    for (const Case &c : cases) {
        // A fresh tree per row keeps one refusal from hiding what another leaves behind. Children,
        // text and attributes are checked separately because a reader may have filled some of them
        // before it meets the fault.
        XmlTree tree("keep", xeWin1252);
        EXPECT_THROW(tree.LoadFromBytes(c.Document), XmlParseError) << c.Name;
        EXPECT_TRUE(tree.root->IsEmpty()) << c.Name;
        EXPECT_TRUE(tree.root->m_text.isEmpty()) << c.Name;
        EXPECT_EQ(tree.root->Attributes.Count(), 0) << c.Name;
    }
}

TEST(XmlBaumRead, DocumentsLargerThanTheLimitAreRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A sparse file: the size counts, not what is in it.
    ASSERT_TRUE(file.resize(XmlTree::MaxDocumentSize + 1));
    file.close();
    XmlTree tree("x", xeUtf8);
    try {
        tree.LoadFromFile(path);
        FAIL() << "a document over the limit was read";
    } catch (const XmlParseError &error) {
        // A file of zero bytes is no XML and would be refused even after being read. Only the
        // wording shows that the size was the reason.
        EXPECT_NE(std::string(error.what()).find("larger"), std::string::npos) << error.what();
    }
}
