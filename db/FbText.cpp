/*
 * Converts between QString and the database's 8-bit text through one code page table, so that
 * encoding, decoding and the check for unstorable characters agree with each other.
 */
#include "FbText.h"

#include "FbError.h"
#include "StringUtils.h"

QByteArray FbEncodeText(const QString &text)
{
    const CodePage &codePage = Win1252CodePage();
    QByteArray bytes = codePage.FromWide(text);
    // A character the code page lacks comes out as "?": only then is the text looked at again.
    if (bytes.contains('?')) {
        // A "?" can also be the text's own: "Why?" encodes with a "?" but has no missing
        // characters, so its bytes are returned. Only a replaced character leads to the throw.
        const QString missing = codePage.MissingChars(text);
        if (!missing.isEmpty())
            throw FbUnstorableText(missing);
    }
    return bytes;
}

QString FbDecodeText(const char *data, int length)
{
    return Win1252CodePage().ToWide(data, length);
}

QString FbUnstorableChars(const QString &text)
{
    return Win1252CodePage().MissingChars(text);
}

FbError FbUnstorableText(const QString &chars)
{
    return FbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                  "-Cannot transliterate character between character sets\n"
                                  "-characters the database cannot hold: %1")
                       .arg(chars),
                   FbCode::ArithmeticException, QStringLiteral("22018"),
                   {FbCode::ArithmeticException, FbCode::Transliteration});
}
