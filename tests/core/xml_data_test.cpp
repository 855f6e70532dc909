/*
 * Tests for CXmlData, a wrapper around one pugixml document that creates, loads, queries, edits
 * and saves XML files and reports each failure through ErrorText and Result. Each test writes its
 * input into a CTempFolder, drives the wrapper, then checks the returned flag, the error text and
 * the bytes left on disk. Taken together they require that a refused load keeps the document
 * loaded before, and that a refused save leaves the old file and no temporary behind. They also
 * pin how encodings are decoded and written back as UTF-8, and the size, depth and memory bounds
 * that loads and saves share.
 */
#include "core/xml_data.h"
#include "tests/fixtures/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The exact bytes CreateXmlData writes for the root "Project": a UTF-8 declaration, a newline, the
// empty root and a final newline. Later tests also load it as a small valid document to fall back
// on.
const QByteArray kEmptyProject = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project />\n";

// Writes `bytes` under `name`, loads that file into `xml` and returns its path for later saves and
// reads. A failed load is recorded with the wrapper's error text but does not stop the test.
QString Loaded(CXmlData& xml, const CTempFolder& temp, const char* name, const QByteArray& bytes)
{
    const QString path = temp.WriteFile(QString::fromLatin1(name), bytes);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only return from functions
    // that return void.
    EXPECT_TRUE(xml.LoadXmlData(path)) << xml.ErrorText().toStdString();
    return path;
}

// Creating writes the file but does not load it. Creating over an existing file leaves both that
// file and the wrapper as they were.
TEST(XmlData, CreateWritesDeclarationAndRootAndKeepsAnExistingFile)
{
    CTempFolder temp;
    CXmlData xml;
    const QString path = temp.FilePath(QStringLiteral("p.xml"));
    ASSERT_TRUE(xml.CreateXmlData(path, QStringLiteral("Project")));
    EXPECT_FALSE(xml.IsLoaded()); // creating does not load
    EXPECT_EQ(temp.ReadFile(QStringLiteral("p.xml")), kEmptyProject);
    ASSERT_TRUE(xml.LoadXmlData(path));
    EXPECT_STREQ(xml.Root().name(), "Project");
    EXPECT_EQ(xml.Path(), path);

    const QByteArray other = "<?xml version=\"1.0\"?><Other><A>1</A></Other>";
    const QString existing = temp.WriteFile(QStringLiteral("o.xml"), other);
    // Over an existing file the call still returns true, yet it sets an error text, keeps o.xml
    // byte for byte and keeps Path at the file loaded before.
    EXPECT_TRUE(xml.CreateXmlData(existing, QStringLiteral("Project")));
    EXPECT_EQ(xml.ErrorText(), QStringLiteral("CreateXmlDataファイルが既に存在しています"));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("o.xml")), other);
    EXPECT_EQ(xml.Path(), path); // the wrapper's state did not change
}

// Each call below runs on a fresh wrapper, fails with its own error text and leaves Path empty.
TEST(XmlData, ArgumentAndFileErrors)
{
    CTempFolder temp;
    temp.WriteFile(QStringLiteral("bad.xml"), "<Project><A></Project>");
    temp.WriteFile(QStringLiteral("empty.xml"), "");
    // The name alone is kMaxPathLength characters, so with the folder in front the whole path is
    // longer than that.
    const QString tooLong = temp.FilePath(QString(CXmlData::kMaxPathLength, QLatin1Char('a')));
    struct Case {
        const char* name;
        std::function<bool(CXmlData&)> call;
        bool result;
        QString error;
    };
    const Case cases[] = {
        { "create without path", [](CXmlData& x) { return x.CreateXmlData(QString(), QStringLiteral("A")); },
            false, QStringLiteral("CreateXmlData引数エラー") },
        { "create with a path too long",
            [&](CXmlData& x) { return x.CreateXmlData(tooLong, QStringLiteral("A")); }, false,
            QStringLiteral("CreateXmlData引数エラー") },
        { "create with a bad root name",
            [&](CXmlData& x) {
                // "1 x" is not an XML name: it starts with a digit and holds a space.
                return x.CreateXmlData(temp.FilePath(QStringLiteral("n.xml")), QStringLiteral("1 x"));
            },
            false, QStringLiteral("CreateXmlDataルートノード作成エラー") },
        { "create in a missing folder",
            [&](CXmlData& x) {
                // The folder "no" does not exist, so the expected text names that folder and the
                // system's wording for ENOENT. That wording is decoded from the local 8-bit
                // encoding, just as the expected text assumes.
                return x.CreateXmlData(temp.FilePath(QStringLiteral("no/n.xml")), QStringLiteral("A"));
            },
            false,
            QStringLiteral("CreateXmlData saveエラー: cannot create a temporary file in %1: %2")
                .arg(temp.FilePath(QStringLiteral("no")), QString::fromLocal8Bit(std::strerror(ENOENT))) },
        { "load without path", [](CXmlData& x) { return x.LoadXmlData(QString()); }, false,
            QStringLiteral("LoadXmlData 引数エラー") },
        { "load a missing file",
            [&](CXmlData& x) { return x.LoadXmlData(temp.FilePath(QStringLiteral("none.xml"))); }, false,
            QStringLiteral("LoadXmlData ファイルが存在しません") },
        { "load a malformed file",
            [&](CXmlData& x) { return x.LoadXmlData(temp.FilePath(QStringLiteral("bad.xml"))); }, false,
            QStringLiteral("LoadXmlData loadエラー") },
        { "load an empty file",
            [&](CXmlData& x) { return x.LoadXmlData(temp.FilePath(QStringLiteral("empty.xml"))); }, false,
            QStringLiteral("LoadXmlData loadエラー") },
        { "save without path", [](CXmlData& x) { return x.SaveXmlData(QString()); }, false,
            QStringLiteral("SaveXmlData 引数エラー") },
        { "save into a missing folder",
            [&](CXmlData& x) { return x.SaveXmlData(temp.FilePath(QStringLiteral("no/s.xml"))); }, false,
            QStringLiteral("SaveXmlData saveエラー") },
    };
    // A fresh wrapper per case keeps one case's error text or path from showing up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CXmlData xml;
        EXPECT_EQ(c.call(xml), c.result);
        EXPECT_EQ(xml.ErrorText(), c.error);
        EXPECT_TRUE(xml.Path().isEmpty());
    }
}

// After a refused load the earlier tree can still be read, edited and saved, but only to a path
// the caller passes in.
TEST(XmlData, FailedLoadKeepsThePreviousDocumentUsable)
{
    CTempFolder temp;
    CXmlData xml;
    const QString good = Loaded(xml, temp, "good.xml", "<Project><Version>1.0</Version></Project>");
    temp.WriteFile(QStringLiteral("bad.xml"), "<Project><Version>");
    EXPECT_FALSE(xml.LoadXmlData(temp.FilePath(QStringLiteral("bad.xml"))));
    EXPECT_EQ(xml.Result(), CXmlData::E_FAIL);
    // Path is cleared even though the tree stays, so after a failed load the caller must name the
    // file again to save.
    EXPECT_TRUE(xml.Path().isEmpty());
    ASSERT_TRUE(xml.IsLoaded());
    QString version;
    EXPECT_TRUE(xml.GetNodeText(xml.Root(), "Version", version));
    EXPECT_EQ(version, QStringLiteral("1.0"));
    EXPECT_TRUE(xml.SetNodeText(xml.Root(), "Version", QStringLiteral("2.0")));
    EXPECT_TRUE(xml.SaveXmlData(good));
    EXPECT_EQ(xml.Result(), CXmlData::S_OK);
}

// Each failure names the public call that failed. The Int variants report under the Text call they
// go through, and AddIntNode reports under AddNode.
TEST(XmlData, NodeOperationErrorsInOrder)
{
    CTempFolder temp;
    CXmlData other;
    Loaded(other, temp, "other.xml", "<Project><Version>1.0</Version></Project>");
    CXmlData notLoaded;
    CXmlData xml;
    Loaded(xml, temp, "x.xml", "<Project><Version>1.0</Version><Cdata><![CDATA[a<b]]></Cdata></Project>");
    // A valid element of another loaded document. Passed to the wrapper that loaded nothing, it
    // shows the not-loaded check fails whatever element is given.
    const pugi::xml_node foreign = other.Root();
    struct Case {
        const char* name;
        CXmlData* xml;
        std::function<bool(CXmlData&)> call;
        QString error;
    };
    const Case cases[] = {
        { "get, null element", &xml,
            [](CXmlData& x) {
                QString t;
                return x.GetNodeText(pugi::xml_node(), "Version", t);
            },
            QStringLiteral("GetNodeText 引数エラー") },
        { "get, not loaded, whatever element", &notLoaded,
            [&](CXmlData& x) {
                QString t;
                return x.GetNodeText(foreign, "Version", t);
            },
            QStringLiteral("GetNodeText 未読込みエラー") },
        { "set, null element", &xml,
            [](CXmlData& x) { return x.SetNodeText(pugi::xml_node(), "Version", QString()); },
            QStringLiteral("SetNodeText 引数エラー") },
        { "set, not loaded", &notLoaded, [&](CXmlData& x) { return x.SetNodeInt(foreign, "Version", 1); },
            QStringLiteral("SetNodeText 未読込みエラー") },
        { "set, nothing selected", &xml, [](CXmlData& x) { return x.SetNodeInt(x.Root(), "Missing", 1); },
            QStringLiteral("SetNodeText selectSingleNodeエラー") },
        { "set, text XML cannot hold", &xml,
            [](CXmlData& x) { return x.SetNodeText(x.Root(), "Version", QStringLiteral("a\x01")); },
            QStringLiteral("SetNodeText put_textエラー") },
        { "set this, null element", &xml, [](CXmlData& x) { return x.SetThisNodeInt(pugi::xml_node(), 1); },
            QStringLiteral("SetThisNodeText 引数エラー") },
        { "set this, not loaded", &notLoaded,
            [&](CXmlData& x) { return x.SetThisNodeText(foreign, QString()); },
            QStringLiteral("SetThisNodeText 未読込みエラー") },
        { "set this, unpaired surrogate", &xml,
            [](CXmlData& x) { return x.SetThisNodeText(x.Root().child("Version"), QString(QChar(0xD800))); },
            QStringLiteral("SetThisNodeText put_textエラー") },
        { "set this, carriage return", &xml,
            [](CXmlData& x) { return x.SetThisNodeText(x.Root().child("Version"), QStringLiteral("a\rb")); },
            QStringLiteral("SetThisNodeText put_textエラー") },
        { "add, missing parent", &xml, [](CXmlData& x) { return bool(x.AddNode(pugi::xml_node(), "A")); },
            QStringLiteral("AddNode 引数エラー") },
        { "add, bad name", &xml, [](CXmlData& x) { return x.AddIntNode(x.Root(), "1A", 1); },
            QStringLiteral("AddNode createElementエラー") },
    };
    // Every case must fail and leave exactly its own error text. Cases on `xml` run in turn on one
    // wrapper, so each one overwrites the text left by the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call(*c.xml));
        EXPECT_EQ(c.xml->ErrorText(), c.error);
    }
    // Read after all refusals: Version must still hold 1.0, and the CDATA section is read as its
    // plain text "a<b".
    QString version;
    ASSERT_TRUE(xml.GetNodeText(xml.Root(), "Version", version));
    EXPECT_EQ(version, QStringLiteral("1.0")); // refused writes changed nothing
    QString cdata;
    EXPECT_TRUE(xml.GetNodeText(xml.Root(), "Cdata", cdata));
    EXPECT_EQ(cdata, QStringLiteral("a<b"));
}

// A path that selects nothing, or an XPath expression that does not parse ("Item["), both fail
// with the same selection error and leave the caller's out text as it was.
TEST(XmlData, SelectionMissLeavesTheOutTextUnchanged)
{
    CTempFolder temp;
    CXmlData xml;
    Loaded(xml, temp, "x.xml", "<Face><Item><MaskPos><W>7</W></MaskPos></Item></Face>");
    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(xml.GetNodeText(xml.Root(), "Start", text));
    EXPECT_EQ(xml.ErrorText(), QStringLiteral("GetNodeText selectSingleNodeエラー"));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    // Deeper paths and XPath expressions select below the element given.
    EXPECT_TRUE(xml.GetNodeText(xml.Root(), "Item/MaskPos/W", text));
    EXPECT_EQ(text, QStringLiteral("7"));
    EXPECT_TRUE(xml.GetNodeText(xml.Root(), "Item[1]//W", text));
    EXPECT_EQ(text, QStringLiteral("7"));
    // The text of an element is all the text below it.
    int32_t number = 0;
    // "Item" holds no text of its own, only W's "7", so the integer read gets 7 from the text
    // below it.
    EXPECT_TRUE(xml.GetNodeInt(xml.Root(), "Item", number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(xml.GetNodeText(xml.Root(), "Item[", text));
    EXPECT_EQ(xml.ErrorText(), QStringLiteral("GetNodeText selectSingleNodeエラー"));
}

// Integers, negative numbers, and texts with markup characters, blanks, an empty string, control
// whitespace and a character outside the BMP all come back unchanged after a save and a fresh
// load.
TEST(XmlData, WritesAndAddsRoundTripThroughTheFile)
{
    CTempFolder temp;
    CXmlData xml;
    const QString path = temp.FilePath(QStringLiteral("p.xml"));
    ASSERT_TRUE(xml.CreateXmlData(path, QStringLiteral("Project")));
    // An element can be added even before anything is loaded.
    EXPECT_TRUE(xml.AddNode(xml.Document(), "Loose"));
    ASSERT_TRUE(xml.LoadXmlData(path));
    pugi::xml_node root = xml.Root();
    // Time is added as 0 and then overwritten with -5, so the reread checks the overwrite and not
    // the first value.
    ASSERT_TRUE(xml.AddIntNode(root, "No", 3));
    ASSERT_TRUE(xml.AddIntNode(root, "Time", 0));
    EXPECT_TRUE(xml.SetNodeInt(root, "Time", -5));
    const QStringList texts = { QStringLiteral("C:\\映像\\a & <b>.mp4"), QStringLiteral(" "), QString(),
        QStringLiteral("tab\tand\nline"), QStringLiteral("😀") };
    // Five sibling elements with the same name "T". The reread below depends on their document
    // order to match them with `texts`.
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(xml.AddTextNode(root, "T", texts[i]));
    ASSERT_TRUE(xml.SaveXmlData(path));

    CXmlData reread;
    ASSERT_TRUE(reread.LoadXmlData(path));
    QString no;
    int32_t time = 0;
    EXPECT_TRUE(reread.GetNodeText(reread.Root(), "No", no));
    EXPECT_EQ(no, QStringLiteral("3"));
    EXPECT_TRUE(reread.GetNodeInt(reread.Root(), "Time", time));
    EXPECT_EQ(time, -5);
    int i = 0;
    // Walks the "T" siblings in document order. The ASSERT_LT stops the loop before texts[i] would
    // index past the list if the file held more of them.
    for (pugi::xml_node t = reread.Root().child("T"); t; t = t.next_sibling("T"), ++i) {
        ASSERT_LT(i, texts.size());
        EXPECT_EQ(CXmlData::ThisNodeText(t), texts[i]);
    }
    EXPECT_EQ(i, texts.size());
    EXPECT_TRUE(
        temp.ReadFile(QStringLiteral("p.xml")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

// Copies of a wrapper share one tree. A write through a copy that then goes out of scope is still
// seen through the first wrapper, and the copy keeps the same path.
TEST(XmlData, CopiesShareOneDocument)
{
    CTempFolder temp;
    CXmlData first;
    Loaded(first, temp, "x.xml", "<Project><A>1</A></Project>");
    CXmlData copy = first;
    {
        CXmlData scratch = copy;
        EXPECT_TRUE(scratch.SetNodeInt(scratch.Root(), "A", 2));
    }
    QString a;
    EXPECT_TRUE(first.GetNodeText(first.Root(), "A", a));
    EXPECT_EQ(a, QStringLiteral("2"));
    EXPECT_EQ(copy.Path(), first.Path());
}

// A save is refused when there is no tree, or when the document node has a second element beside
// the root. In the second case the file at the target path keeps its old bytes.
TEST(XmlData, SavingADocumentWithoutItsOneRootIsRefusedAndKeepsTheFile)
{
    CTempFolder temp;
    const QByteArray old = "<Project><A>old</A></Project>";
    const QString path = temp.WriteFile(QStringLiteral("x.xml"), old);
    CXmlData notLoaded;
    EXPECT_FALSE(notLoaded.SaveXmlData(path));
    EXPECT_EQ(notLoaded.ErrorText(), QStringLiteral("SaveXmlData saveエラー"));
    EXPECT_EQ(notLoaded.Result(), CXmlData::E_FAIL);
    CXmlData twoRoots;
    Loaded(twoRoots, temp, "y.xml", old);
    // y.xml is loaded but saved to x.xml's path, so the check that follows proves the refused save
    // did not touch x.xml.
    ASSERT_TRUE(twoRoots.AddNode(twoRoots.Document(), "Second"));
    EXPECT_FALSE(twoRoots.SaveXmlData(path));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("x.xml")), old);
}

// Byte-order-marked UTF-16 in either byte order, and UTF-8 with a mark, are read by that mark. A
// save then writes them as UTF-8 with a matching declaration.
TEST(XmlData, FilesReadInAnotherEncodingAreSavedAsDeclaredUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QString text
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Face><Item>映像</Item></Face>");
    const Case cases[] = {
        { "UTF-16 LE", Utf16LeWithBom(text) },
        { "UTF-16 BE", Utf16BeWithBom(text) },
        { "UTF-8 with BOM",
            Utf8WithBom(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Face><Item>映像</Item></Face>")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        CXmlData xml;
        const QString path = Loaded(xml, temp, "f.xml", c.bytes);
        ASSERT_TRUE(xml.SaveXmlData(path));
        const QByteArray saved = temp.ReadFile(QStringLiteral("f.xml"));
        // Compared in upper case, so the spelling of "utf-8" in the written declaration does not
        // matter.
        EXPECT_TRUE(saved.toUpper().startsWith("<?XML VERSION=\"1.0\" ENCODING=\"UTF-8\"?>"))
            << saved.constData();
        EXPECT_TRUE(saved.contains(QStringLiteral("<Item>映像</Item>").toUtf8()));
    }
}

// The declared encoding decides how the bytes are read. Shift_JIS in any letter case or quoting,
// and windows-31j, are decoded as CP932. UTF-16 is also accepted as a declared name, whether the
// bytes are UTF-8 or UTF-16 LE without a mark.
TEST(XmlData, DeclaredEncodingsAreDecodedAndSavedAsUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QString body = QStringLiteral("<Face><Item>映像ﾃｽﾄ①</Item></Face>");
    const auto declared = [&](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n").arg(QLatin1String(encoding))
            + body;
    };
    const Case cases[] = {
        // Older Windows tools name the Windows code page Shift_JIS (① is one of its extensions).
        { "Shift_JIS", Cp932(declared("Shift_JIS")) },
        { "shift_jis in single quotes",
            Cp932(QStringLiteral("<?xml version='1.0' encoding='shift_jis' ?>") + body) },
        { "windows-31j", Cp932(declared("windows-31j")) },
        { "UTF-8 declared as UTF-16 by a tool that kept a string's declaration",
            declared("UTF-16").toUtf8() },
        { "UTF-16 LE without a byte order mark", Utf16LeWithBom(declared("UTF-16")).mid(2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        CXmlData xml;
        const QString path = Loaded(xml, temp, "f.xml", c.bytes);
        QString text;
        ASSERT_TRUE(xml.GetNodeText(xml.Root(), "Item", text));
        EXPECT_EQ(text, QStringLiteral("映像ﾃｽﾄ①"));
        ASSERT_TRUE(xml.SaveXmlData(path));
        const QByteArray saved = temp.ReadFile(QStringLiteral("f.xml"));
        // Only the start of the declaration is compared, so anything written after the encoding
        // value is left open.
        EXPECT_TRUE(saved.toUpper().startsWith("<?XML VERSION=\"1.0\" ENCODING=\"UTF-8\""))
            << saved.constData();
        EXPECT_TRUE(saved.contains(QStringLiteral("<Item>映像ﾃｽﾄ①</Item>").toUtf8())) << saved.constData();
    }
}

// Every case is loaded after a valid document. A refusal must keep that document loaded, set the
// load error and leave the refused file's bytes as they were.
TEST(XmlData, TextThatCannotBeReadAsWrittenIsRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QString body = QStringLiteral("<Face><Item>映像</Item></Face>");
    // The UTF-16 and NUL cases give explicit lengths, because a C string literal would end at its
    // first NUL byte.
    const Case cases[] = {
        { "CP932 bytes without a declaration", Cp932(body) },
        { "CP932 bytes declared UTF-8",
            Cp932(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body) },
        { "an unknown encoding", QByteArray("<?xml version=\"1.0\" encoding=\"x-nothing\"?><Face/>") },
        { "a name that is no encoding name",
            QByteArray(
                "<?xml version=\"1.0\" encoding=\"UTF-8//IGNORE\"?><Face><Item>\x93\xfa</Item></Face>") },
        { "bytes that Shift_JIS does not have",
            QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Face><Item>\x85\x40</Item></Face>") },
        { "a cut-off Shift_JIS pair",
            QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Face><Item>A</Item></Face>\x93") },
        { "an unpaired surrogate in UTF-16", QByteArray("\xff\xfe<\0F\0/\0>\0\x00\xd8", 12) },
        { "a reference to NUL", QByteArray("<Face><Item>a&#0;b</Item></Face>") },
        { "a NUL byte", QByteArray("<Face><Item>a\0b</Item></Face>", 27) },
        { "text outside the root", QByteArray("zx<Face/>") },
        { "a declaration after the start",
            QByteArray("<!-- c --><?xml version=\"1.0\" encoding=\"UTF-8\"?><Face/>") },
        { "two roots", QByteArray("<Face/><Face/>") },
        { "a name ending in \"encoding\" is no encoding: CP932 bytes read as UTF-8",
            Cp932(QStringLiteral("<?xml version=\"1.0\" xencoding=\"Shift_JIS\"?>") + body) },
        { "a reference to a surrogate", QByteArray("<Face><Item>&#xD800;</Item></Face>") },
        { "a reference past the last code point", QByteArray("<Face><Item>&#1114112;</Item></Face>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        CXmlData xml;
        const QString earlier = Loaded(xml, temp, "earlier.xml", kEmptyProject);
        const QString path = temp.WriteFile(QStringLiteral("f.xml"), c.bytes);
        EXPECT_FALSE(xml.LoadXmlData(path));
        EXPECT_EQ(xml.ErrorText(), QStringLiteral("LoadXmlData loadエラー"));
        EXPECT_STREQ(xml.Root().name(), "Project") << "the earlier document stays loaded";
        EXPECT_EQ(temp.ReadFile(QStringLiteral("f.xml")), c.bytes);
    }
    // References to other characters are read, control characters too, which a save writes back
    // as references: the text survives the round trip.
    CTempFolder temp;
    CXmlData xml;
    // The raw control byte between <Face> and <Item> lies outside Item, so it is not part of
    // Item's text. Mark begins with the UTF-8 bytes of U+FEFF written twice, which are read as two
    // characters.
    const QString path = Loaded(xml, temp, "ok.xml",
        "<Face>\x15<Item>&#x6620;&#20687;&#9;&#x1F600;&#x14;\x01</Item>"
        "<Mark>\xEF\xBB\xBF\xEF\xBB\xBF"
        "a</Mark></Face>");
    const QString expected = QStringLiteral("映像\t😀\x14\x01");
    // A U+FEFF at the start of a text is a character like any other.
    const QString marks = QStringLiteral("\uFEFF\uFEFFa");
    QString text;
    ASSERT_TRUE(xml.GetNodeText(xml.Root(), "Item", text));
    EXPECT_EQ(text, expected);
    ASSERT_TRUE(xml.GetNodeText(xml.Root(), "Mark", text));
    EXPECT_EQ(text, marks);
    // A text that is only U+FEFF survives a save and a reload: it is not taken as a byte order
    // mark.
    ASSERT_TRUE(xml.SetNodeText(xml.Root(), "Mark", QStringLiteral("\uFEFF")));
    ASSERT_TRUE(xml.SaveXmlData(path));
    CXmlData again;
    ASSERT_TRUE(again.LoadXmlData(path)) << temp.ReadFile(QStringLiteral("ok.xml")).constData();
    ASSERT_TRUE(again.GetNodeText(again.Root(), "Item", text));
    EXPECT_EQ(text, expected);
    ASSERT_TRUE(again.GetNodeText(again.Root(), "Mark", text));
    EXPECT_EQ(text, QStringLiteral("\uFEFF"));
}

// Comments and processing instructions before the root and inside elements are written back after
// edits made through nested paths.
TEST(XmlData, CommentsAndProcessingInstructionsSurviveARewrite)
{
    CTempFolder temp;
    CXmlData xml;
    const QString path = Loaded(xml, temp, "f.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n<?editor keep?>\n"
        "<Face><!-- first item --><Item><Start>0</Start><FilePath><!-- media -->a.png</FilePath>"
        "<?note x?></Item></Face>");
    // FilePath holds a comment beside its text. After the set, the saved file still has the
    // comment but no "a.png", and the reread text is only "b.png".
    ASSERT_TRUE(xml.SetNodeText(xml.Root(), "Item/FilePath", QStringLiteral("b.png")));
    ASSERT_TRUE(xml.SetNodeInt(xml.Root(), "Item/Start", 100));
    ASSERT_TRUE(xml.SaveXmlData(path));
    const QByteArray saved = temp.ReadFile(QStringLiteral("f.xml"));
    for (const char* kept : { "<!-- made by hand -->", "<?editor keep?>", "<!-- first item -->",
             "<!-- media -->", "<?note x?>", "b.png", ">100<" }) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(saved.contains(kept)) << saved.constData();
    }
    EXPECT_FALSE(saved.contains("a.png"));
    CXmlData again;
    Loaded(again, temp, "f.xml", saved);
    QString text;
    ASSERT_TRUE(again.GetNodeText(again.Root(), "Item/FilePath", text));
    EXPECT_EQ(text, QStringLiteral("b.png"));
}

// The save must fail with the system's reason named and leave the file's old bytes in place.
TEST(XmlData, FailedSaveLeavesTheOldFile)
{
    // A file-size limit makes the system refuse the write the way a full disk does.
    CTempFolder temp;
    CXmlData xml;
    const QByteArray old = "<Project><A>old</A></Project>";
    const QString path = Loaded(xml, temp, "x.xml", old);
    // About 8000 bytes of text make the saved file far larger than the 1024-byte limit set below.
    ASSERT_TRUE(xml.SetNodeText(xml.Root(), "A", QString(8000, QLatin1Char('n'))));
    struct rlimit previous { };
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of ending the
    // test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The save runs between setting the limit and restoring it, so the checks after it run without
    // the limit.
    const bool saved = xml.SaveXmlData(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    // The cause of the failed call is named, as the user is to be told it.
    EXPECT_EQ(xml.ErrorText(),
        QStringLiteral("SaveXmlData saveエラー: cannot write %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
    // As the missing-folder case shows, a save writes through a temporary file, so a failed write
    // leaves the target as it was.
    EXPECT_EQ(temp.ReadFile(QStringLiteral("x.xml")), old);
}

// A save never writes a file that a load would refuse for its size: a document whose file would
// be larger than a load reads is not saved, whether the document or a text made by the caller is
// written, and the file stays as it was. A file of the largest size a load reads is written and
// loads again.
TEST(XmlData, ASaveWritesNoFileLargerThanALoadReads)
{
    // A file of exactly kMaxFileBytes is written and loads again. One byte more is refused by both
    // SaveXmlData and SaveXmlText, with the same text.
    CTempFolder temp;
    CXmlData xml;
    const QString path = Loaded(xml, temp, "x.xml", "<Project><A>x</A></Project>");
    ASSERT_TRUE(xml.SaveXmlData(path));
    // Saved with the text "x", so the file size minus one is the number of bytes the text does not
    // account for.
    const qint64 around = QFileInfo(path).size() - 1; // the file but for the text of "A"
    // "&" is written as "&amp;": a text of a fifth of the file, topped up to the exact size.
    const qint64 text = CXmlData::kMaxFileBytes - around;
    // Each "&" is written as five bytes. For example, 23 text bytes would be 4 "&" (20 bytes) plus
    // 3 "x", making the file exactly kMaxFileBytes.
    const QString largest
        = QString(qsizetype(text / 5), QLatin1Char('&')) + QString(qsizetype(text % 5), QLatin1Char('x'));
    ASSERT_TRUE(xml.SetNodeText(xml.Root(), "A", largest));
    ASSERT_TRUE(xml.SaveXmlData(path)) << xml.ErrorText().toStdString();
    ASSERT_EQ(QFileInfo(path).size(), CXmlData::kMaxFileBytes);
    {
        CXmlData reread;
        ASSERT_TRUE(reread.LoadXmlData(path)) << reread.ErrorText().toStdString();
        // A plain == inside EXPECT_TRUE, so a failure prints only the expression and not two texts
        // of this size.
        EXPECT_TRUE(CXmlData::ThisNodeText(reread.Root().child("A")) == largest);
    }
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    const QString refused = QStringLiteral(
        "SaveXmlData saveエラー: %1: 読み込める大きさの上限 (%2 バイト) を超えるため書き込めません")
                                .arg(path)
                                .arg(CXmlData::kMaxFileBytes);
    // One more character makes the file one byte over the bound.
    ASSERT_TRUE(xml.SetNodeText(xml.Root(), "A", largest + QLatin1Char('x')));
    EXPECT_FALSE(xml.SaveXmlData(path));
    EXPECT_EQ(xml.ErrorText(), refused);
    EXPECT_EQ(xml.Result(), CXmlData::E_FAIL);
    EXPECT_FALSE(xml.SaveXmlText(path, QByteArray(CXmlData::kMaxFileBytes + 1, ' ')));
    EXPECT_EQ(xml.ErrorText(), refused);
    // The file is the one written before, untouched, and no temporary stays beside it.
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode, size and modification time in nanoseconds show that the file was neither
    // replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Hidden names are listed too, so a leftover temporary would show up even if its name starts
    // with a dot.
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("x.xml") });
}

// Nor a file whose load would take more memory than a load may: a document grown beyond what its
// tree may take beside its text is not saved, and the file stays as it was. What the caller keeps
// of a load counts as it does for the load.
TEST(XmlData, ASaveWritesNoFileThatALoadWouldRefuseForItsMemory)
{
    // The memory a load may take for its tree is bounded at four times the file, and a save
    // refuses a document that would break that bound.
    CTempFolder temp;
    CXmlData xml;
    const QByteArray small = "<a><b/></a>";
    const QString path = Loaded(xml, temp, "a.xml", small);
    // Empty elements take a node of the tree for every few bytes of text: 50,000 fit the least a
    // load may take, a million do not fit four times their file.
    for (int i = 1; i < 50'000; ++i)
        ASSERT_TRUE(xml.AddNode(xml.Root(), "b"));
    ASSERT_TRUE(xml.SaveXmlData(path)) << xml.ErrorText().toStdString();
    const QByteArray fits = temp.ReadFile(QStringLiteral("a.xml"));
    CXmlData reread;
    ASSERT_TRUE(reread.LoadXmlData(path));
    const QString refused = QStringLiteral(
        "SaveXmlData saveエラー: %1: 読み込みに要するメモリがファイルの 4 倍の上限を超えるため書き込めません")
                                .arg(path);
    // Beside entries the caller would keep of it, taking all the load leaves, it does not fit.
    EXPECT_FALSE(xml.SaveXmlData(path, reread.LoadBytesLeft() + 1));
    EXPECT_EQ(xml.ErrorText(), refused);
    EXPECT_TRUE(xml.SaveXmlData(path, reread.LoadBytesLeft()));
    // Growing to a million empty elements breaks the bound even with nothing kept beside the load.
    for (int i = 50'000; i < 1'000'000; ++i)
        ASSERT_TRUE(xml.AddNode(xml.Root(), "b"));
    EXPECT_FALSE(xml.SaveXmlData(path));
    EXPECT_EQ(xml.ErrorText(), refused);
    EXPECT_EQ(xml.Result(), CXmlData::E_FAIL);
    // The file still holds the 50,000-element version written before, and no temporary is left
    // beside it.
    EXPECT_EQ(temp.ReadFile(QStringLiteral("a.xml")), fits);
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("a.xml") });
}

// Elements nested `levels` deep, the innermost holding the text.
QByteArray Nested(int levels, const QByteArray& text = "x")
{
    // Each level adds 7 bytes ("<a>" and "</a>"), so reserving 8 per level is enough. For example,
    // Nested(2) is "<a><a>x</a></a>".
    QByteArray bytes;
    bytes.reserve(levels * 8 + text.size());
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    bytes += text;
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes;
}

// Each refused file fails with the load error, clears Path and leaves the last good document, the
// one with root "a", loaded.
TEST(XmlData, FilesBeyondTheReadBoundsAreRefused)
{
    CTempFolder temp;
    CXmlData xml;
    // Empty elements take a node of the tree, some sixty bytes, for every four bytes of text: a
    // small file of them fits the least a load may take, a larger one does not fit four times its
    // size.
    const auto emptyElements = [](int count) {
        QByteArray text = "<a>";
        for (int i = 0; i < count; ++i)
            text += "<b/>";
        return text + "</a>";
    };
    Loaded(xml, temp, "small.xml", emptyElements(50'000));
    // The first 39 bytes of kEmptyProject are its declaration and newline. They sit in front of
    // elements nested exactly kMaxDepth deep, which still load.
    Loaded(xml, temp, "fits.xml", kEmptyProject.left(39) + Nested(CXmlData::kMaxDepth));
    EXPECT_EQ(xml.Root().name(), std::string("a"));

    // kMaxFileBytes spaces plus seven bytes of tags, so the file is over the bound.
    QByteArray tooLarge = "<a>" + QByteArray(CXmlData::kMaxFileBytes, ' ') + "</a>";
    const QString fifo = temp.FilePath(QStringLiteral("fifo.xml"));
    // A FIFO, which a load must refuse as a file that is not regular.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "one level too deep", temp.WriteFile(QStringLiteral("deep.xml"), Nested(CXmlData::kMaxDepth + 1)) },
        { "200,000 levels", temp.WriteFile(QStringLiteral("deeper.xml"), Nested(200'000)) },
        { "larger than a load reads", temp.WriteFile(QStringLiteral("large.xml"), tooLarge) },
        { "a tree beyond four times the file",
            temp.WriteFile(QStringLiteral("elements.xml"), emptyElements(1'000'000)) },
        { "not a regular file", fifo },
    };
    // Frees the large buffer once it is on disk. The cases only need the paths.
    tooLarge.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(xml.LoadXmlData(c.path));
        EXPECT_EQ(xml.ErrorText(), QStringLiteral("LoadXmlData loadエラー"));
        EXPECT_TRUE(xml.Path().isEmpty());
        EXPECT_EQ(xml.Root().name(), std::string("a")); // the loaded document stays
    }
}

TEST(XmlData, ElementsNestedBeyondTheRecordsAreWrittenWithoutGrowingIndentation)
{
    // Deeply nested content is written without one more tab per level. Its attribute escaping and
    // text come back unchanged, and a second save gives the same bytes.
    CTempFolder temp;
    CXmlData xml;
    // Kept as they are below an entry: an attribute that needs escaping, text, and elements
    // nested to the deepest level a load accepts.
    const QByteArray deep
        = "<b k=\"&quot;&lt;&amp;&#10;\">" + Nested(CXmlData::kMaxDepth - 3, "x &amp; y") + "</b>";
    const QString path = Loaded(xml, temp, "face.xml", "<Face><Item><No>1</No>" + deep + "</Item></Face>");
    ASSERT_TRUE(xml.AddIntNode(xml.Root(), "Count", 2));
    ASSERT_TRUE(xml.SaveXmlData(path));
    const QByteArray saved = temp.ReadFile(QStringLiteral("face.xml"));
    // No line may start with kIndentedLevels tabs or more, so indentation stops growing below that
    // level.
    for (const QByteArray& line : saved.split('\n')) {
        qsizetype tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t')
            ++tabs;
        EXPECT_LT(tabs, CXmlData::kIndentedLevels) << line.toStdString();
    }
    // Indenting every nested level would add tab runs that grow with depth, and that would take
    // the file past twice the size of the nested part.
    EXPECT_LT(saved.size(), 2 * (deep.size() + 64));

    CXmlData reread;
    ASSERT_TRUE(reread.LoadXmlData(path));
    pugi::xml_node b = reread.Root().child("Item").child("b");
    // The escaped attribute value comes back as a quote, "<", "&" and a newline.
    EXPECT_STREQ(b.attribute("k").value(), "\"<&\n");
    pugi::xml_node innermost = b;
    while (innermost.child("a"))
        innermost = innermost.child("a");
    EXPECT_STREQ(innermost.child_value(), "x & y");
    // Count, added after the load, is written and read back as the number 2.
    EXPECT_EQ(reread.Root().child("Count").text().as_int(), 2);
    // A second save writes the same bytes.
    ASSERT_TRUE(reread.SaveXmlData(path));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("face.xml")), saved);
}

} // namespace
