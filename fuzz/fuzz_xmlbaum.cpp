// The XML tree's reader on any bytes: it reads a document or refuses it, never crashes, leaks or
// runs away. A document it read, written in UTF-8 and read again, reaches a fixed point after
// one more round: what the writer makes of a tree, the reader reads back as the same tree.
#include "XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

// The tree of the bytes in the encoding, or nullptr when the reader refuses them.
std::unique_ptr<XmlTree> Read(const QByteArray &bytes, int encoding)
{
    auto tree = std::make_unique<XmlTree>(QByteArray("none"), encoding);
    try {
        tree->LoadFromBytes(bytes);
    } catch (const XmlParseError &) {
        // A refused document leaves nothing in the tree.
        if (!tree->root->IsEmpty() || !tree->root->m_text.isEmpty() ||
            tree->root->Attributes.Count() != 0)
            abort();
        return nullptr;
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the encoding of the tree's texts; the rest is the document.
    const int encoding = data[0] % XmlEncodingCount;
    const QByteArray document(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (const auto tree = Read(document, encoding))
        tree->SaveToBytes(encoding);

    const auto first = Read(document, xeUtf8);
    if (!first)
        return 0;
    const QByteArray once = first->SaveToBytes(xeUtf8);
    const auto second = Read(once, xeUtf8);
    if (!second)
        abort(); // the writer wrote what the reader refuses
    const QByteArray twice = second->SaveToBytes(xeUtf8);
    const auto third = Read(twice, xeUtf8);
    if (!third || third->SaveToBytes(xeUtf8) != twice)
        abort();
    return 0;
}
