// XML tree: an XML document in memory as elements with attributes and text, read from a file or
// from bytes and written to a stream in a chosen character encoding.
//
// The tree holds its texts (names, attribute values, element texts) as bytes of one encoding of
// the table below, chosen when the tree is made. Reading converts from the document's declared
// encoding into it; writing converts from it into the target encoding.
//
//     XmlTree tree("dral-abi", xeWin1252);
//     tree.LoadFromFile(path);                     // throws XmlParseError for a bad document
//     const XmlNode *patient = XmlTree::FindChild(tree.root, "patient");
//     const QByteArray name = XmlTree::GetChildText(patient, "pa_name", QByteArray());
//
// Reading is strict: a document that is not well-formed, holds a document type declaration (so
// no entity of its own and nothing external is ever read), nests deeper than MaxDepth or is
// larger than MaxDocumentSize is refused as a whole. Text that the reader hands over in several
// parts (around CDATA sections, entities) is joined.
#pragma once

#include "LinkedList.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <array>
#include <memory>
#include <stdexcept>

class QIODevice;

// ---- encodings ----------------------------------------------------------------------------------

// Indexes of the encoding table.
enum XmlEncoding : int {
    xeUsAscii = 0,
    xeUtf8 = 1,
    xeWin1250 = 2,
    xeWin1251 = 3,
    xeWin1252 = 4,
    xeWin1253 = 5,
    xeWin1257 = 6,
    xeIso8859_1 = 7,
};
constexpr int XmlEncodingCount = 8;

// The encoding names as written into declarations (in lower case there) and recognised.
extern const std::array<const char *, XmlEncodingCount> XmlEncodingNames;

// The index of the name, trimmed and compared without regard to case; the default when the
// table does not hold it.
int EncodingIndex(const QString &name, int defaultIndex);

// UTF-8 decoded, every character above 127 written as the byte 0xBF.
QByteArray Utf8ToAscii(const QByteArray &text);
// Every byte above 127 written as 0xBF.
QByteArray AnsiToAscii(const QByteArray &text);

// The text converted between two encodings of the table; unchanged when both are the same or
// the source is US-ASCII. Characters the target code page lacks become "?"; US-ASCII takes 0xBF
// for every character above 127.
QByteArray ConvertEncoding(const QByteArray &text, int from, int to);

// Unicode text in an encoding of the table, with the same substitutions as ConvertEncoding.
QByteArray EncodeXmlText(QStringView text, int encoding);
// Bytes of an encoding of the table as Unicode text (US-ASCII bytes are taken as Latin-1).
QString DecodeXmlText(const QByteArray &text, int encoding);

// ---- the tree -----------------------------------------------------------------------------------

// A document the tree refuses to read; what() names the reason and, where it has one, the line.
class XmlParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class XmlAttribute : public ListNode
{
public:
    XmlAttribute(const QByteArray &name, const QByteArray &value) : m_name(name), m_value(value) {}
    QByteArray m_name;
    QByteArray m_value;
};

class XmlAttributeList : public LinkedList
{
};

struct XmlNodeBlock;

// Where the elements of one reading come from: blocks of a few hundred elements each, taken in
// turn, instead of one heap allocation per element (a large document has hundreds of thousands).
// A block is freed with the last of its elements, whichever thread deletes it and whether or not
// the reading is still going on; the elements live as long as any other. One object serves one
// thread.
class XmlNodeBlocks
{
public:
    XmlNodeBlocks() = default;
    ~XmlNodeBlocks();
    XmlNodeBlocks(const XmlNodeBlocks &) = delete;
    XmlNodeBlocks &operator=(const XmlNodeBlocks &) = delete;

    // Room for one element, in the current block or in a new one.
    void *Allocate();

private:
    void ReleaseBlock();
    XmlNodeBlock *m_block = nullptr;
    int m_used = 0;
};

// An element; its list nodes are its child elements in document order. Inserting a child clears
// the element's text, so that an element holds either text or children.
class XmlNode : public LinkedList
{
public:
    explicit XmlNode(const QByteArray &name = QByteArray()) : m_name(name) {}

    XmlNode *FirstChild() const { return static_cast<XmlNode *>(Head()); }
    XmlNode *NextSibling() const { return static_cast<XmlNode *>(Next()); }
    XmlNode *AddChild(const QByteArray &name);
    // The same, the child made in one of the blocks.
    XmlNode *AddChild(const QByteArray &name, XmlNodeBlocks &blocks);
    XmlAttribute *AddAttribute(const QByteArray &name, const QByteArray &value);

    // Every element made with new, on the heap or in a block, is freed with delete alike.
    static void *operator new(size_t size);
    static void *operator new(size_t size, XmlNodeBlocks &blocks);
    static void operator delete(void *element) noexcept;
    static void operator delete(void *element, XmlNodeBlocks &blocks) noexcept;

    QByteArray m_name;
    XmlAttributeList Attributes;
    QByteArray m_text;

protected:
    void Notify(ListNode *node, ListAction action) override;
};

// The scanner the tree reads from: Qt's stream reader on a document already decoded from its
// declared encoding, with the target encoding of the tree's texts and the switch that collapses
// whitespace in element text.
class XmlTreeParser
{
public:
    // Reads the document as UTF-8 with a byte-order mark; otherwise in the declared encoding,
    // Windows-1252 when none is declared or the table lacks it. Throws XmlParseError for a
    // document larger than XmlTree::MaxDocumentSize.
    XmlTreeParser(const QByteArray &document, int targetEncoding);
    ~XmlTreeParser();
    XmlTreeParser(const XmlTreeParser &) = delete;
    XmlTreeParser &operator=(const XmlTreeParser &) = delete;

    // The reader; its tokens are taken with Next, which hands it the document piece by piece.
    QXmlStreamReader &Reader() { return *m_reader; }
    // The reader's next token, after handing it the next piece of the document where it has
    // read all it has been given.
    QXmlStreamReader::TokenType Next();
    int TargetEncoding() const { return m_targetEncoding; }
    int DeclaredEncoding() const { return m_declaredEncoding; }
    // A piece of the document's text in the target encoding.
    QByteArray Text(QStringView piece) const { return EncodeXmlText(piece, m_targetEncoding); }

    bool Normalize = true;

private:
    struct Feed;
    // Bytes (8-bit documents) or characters (decoded ones) handed to the reader at a time.
    static constexpr qsizetype FeedPieceSize = 64 * 1024;

    void AddDecoded(const QString &decoded);
    // Hands the reader the next piece of the document; false when it has all of it.
    bool FeedMore();

    std::unique_ptr<QXmlStreamReader> m_reader;
    std::unique_ptr<Feed> m_feed;
    int m_targetEncoding;
    int m_declaredEncoding;
};

class XmlTree
{
public:
    // Documents larger than this are refused before they are parsed.
    static constexpr qint64 MaxDocumentSize = 128LL * 1024 * 1024;
    // Elements nested deeper than this are refused (the document element is depth 1).
    static constexpr int MaxDepth = 256;

    XmlTree(const QByteArray &rootName, int encoding);
    virtual ~XmlTree();
    XmlTree(const XmlTree &) = delete;
    XmlTree &operator=(const XmlTree &) = delete;

    // Reads the file (shared with other readers and writers) into the tree, then AfterLoad.
    // Throws XmlParseError when the file cannot be read or the document is refused; the tree is
    // then left with an empty root of the name it had.
    void LoadFromFile(const QString &fileName);
    // The same for a document already in memory.
    void LoadFromBytes(const QByteArray &document);

    // The bytes of the file (shared with other readers and writers), refused with XmlParseError
    // when the file cannot be read or is larger than MaxDocumentSize.
    static QByteArray ReadDocumentFile(const QString &fileName);

    // Reads the document element into root (which takes its name). Throws XmlParseError for a
    // refused document, leaving what was read so far in the tree.
    virtual void LoadFromParser(XmlTreeParser &parser);
    virtual void AfterLoad() {}
    // Called while reading, when an element has been read completely (its text, attributes and
    // children are final); `parent` is the open element holding it (nullptr for the document
    // element, whose depth is 1). The element's later siblings are not read yet.
    virtual void ElementRead(XmlNode *element, XmlNode *parent, int depth);
    // Writes the declaration, the prolog and the elements in the target encoding, lines ended by
    // CR LF, two blanks of indentation per level. Throws XmlParseError when the stream refuses
    // the bytes.
    virtual void SaveToStream(QIODevice &stream, int targetEncoding) const;
    QByteArray SaveToBytes(int targetEncoding) const;

    // The n-th child (from 1) of that name (case-sensitive); nullptr when there are fewer.
    static XmlNode *FindChild(const XmlNode *node, const QByteArray &name, int n = 1);
    // The text of FindChild(node, name, n), or the default when there is no such child.
    static QByteArray GetChildText(const XmlNode *node, const QByteArray &name,
                                   const QByteArray &defaultText, int n = 1);
    static XmlAttribute *FindAttribute(const XmlAttributeList &list, const QByteArray &name);
    // Name and value of the i-th attribute (from 0); empty when there is none.
    static QByteArray AttrName(const XmlAttributeList &list, int i);
    static QByteArray AttrValue(const XmlAttributeList &list, int i);

    XmlNode *root;
    int Encoding;
    QByteArray Prolog; // written after the declaration when not empty
    bool WriteDeclaration = true;
    bool CompactEmpty = true; // an element without children and text as "<name />"

private:
    void ReadFromParser(XmlTreeParser &parser, XmlNode *element);
    void WriteToStream(QByteArray &out, const XmlNode *element, int indent,
                       int targetEncoding) const;
};
