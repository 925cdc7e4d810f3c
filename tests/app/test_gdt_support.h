// Helpers of the GDT export tests.
//
// A small GDT reader of the tests' own, written from the line rules alone and sharing nothing
// with the exporter: every line "3-digit length + 4-digit field + content + CR LF", the length
// equal to the line's bytes with its CR LF, 8000 first, the 8100 content equal to the file's size.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

struct ReadGdtLine {
    QByteArray Field;
    QByteArray Content;
};

struct ReadGdtFile {
    bool Ok = false;
    QString Problem; // why the file was refused
    std::vector<ReadGdtLine> Lines;

    // The contents of every line with that field, in file order.
    std::vector<QByteArray> All(const char *field) const
    {
        std::vector<QByteArray> found;
        for (const ReadGdtLine &line : Lines)
            if (line.Field == field)
                found.push_back(line.Content);
        return found;
    }
    // The first line's content with that field; "<none>" when there is none.
    QByteArray One(const char *field) const
    {
        const std::vector<QByteArray> found = All(field);
        return found.empty() ? QByteArray("<none>") : found.front();
    }
    bool Has(const char *field) const { return !All(field).empty(); }
    QStringList Fields() const
    {
        QStringList fields;
        for (const ReadGdtLine &line : Lines)
            fields << QString::fromLatin1(line.Field);
        return fields;
    }
    // The 6228 lines' contents as text (Windows-1252).
    QStringList Block() const
    {
        QStringList block;
        QStringDecoder ansi("windows-1252");
        for (const QByteArray &content : All("6228"))
            block << ansi.decode(content);
        return block;
    }
};

inline bool AllDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

inline ReadGdtFile ReadGdtBytes(const QByteArray &bytes)
{
    ReadGdtFile file;
    const auto refuse = [&file](const QString &problem) {
        file.Ok = false;
        file.Problem = problem;
        return file;
    };
    if (!bytes.endsWith("\r\n"))
        return refuse(QStringLiteral("the last line has no CR LF"));
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        const QByteArray line = bytes.mid(start, end - start);
        const int lineBytes = int(line.size() + 2);
        if (line.contains('\r') || line.contains('\n'))
            return refuse(QStringLiteral("a bare CR or LF at byte %1").arg(start));
        if (line.size() < 7 || !AllDigits(line.left(3)) || !AllDigits(line.mid(3, 4)))
            return refuse(QStringLiteral("malformed line at byte %1: %2")
                              .arg(start)
                              .arg(QString::fromLatin1(line)));
        if (line.left(3).toInt() != lineBytes)
            return refuse(QStringLiteral("length %1 but %2 bytes: %3")
                              .arg(QString::fromLatin1(line.left(3)))
                              .arg(lineBytes)
                              .arg(QString::fromLatin1(line)));
        file.Lines.push_back({line.mid(3, 4), line.mid(7)});
        start = end + 2;
    }
    if (file.Lines.empty() || file.Lines.front().Field != "8000")
        return refuse(QStringLiteral("8000 is not the first line"));
    const QByteArray size = file.One("8100");
    if (size.size() != 5 || !AllDigits(size) || size.toLongLong() != bytes.size())
        return refuse(QStringLiteral("8100 says %1, the file has %2 bytes")
                          .arg(QString::fromLatin1(size))
                          .arg(bytes.size()));
    file.Ok = true;
    return file;
}

// A folder in which no file can be made for the object's life, also for root (who ignores the
// permission bits): by the permissions for other users, by the immutable flag for root. Active()
// is false when neither could be set (a file system without the flag).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        m_asRoot = geteuid() == 0;
        if (m_asRoot)
            m_active = SetImmutable(true);
        else
            m_active = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyFolder()
    {
        if (!m_active)
            return;
        if (m_asRoot)
            SetImmutable(false);
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool Active() const { return m_active; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    bool m_asRoot = false;
    bool m_active = false;
};

// A request of the practice software for patient 4711, Müller Jörg, born 24.12.1960, 182.5 cm,
// asking for the device of the test ident (8410: "AVM01" the 24-hour recorder, "ABI02" the ABI
// device), from the sender "PRAXIS01"; 8100 holds the file's size.
inline QByteArray GdtRequest(const QByteArray &testIdent)
{
    const auto line = [](const char *field, const QByteArray &content) {
        return QByteArray::number(3 + 4 + content.size() + 2).rightJustified(3, '0') + field +
               content + "\r\n";
    };
    QByteArray request = line("8000", "6302") + line("8100", "#####") + line("8315", "OSTRELQZ") +
                         line("8316", "PRAXIS01") + line("9218", "02.10") + line("3000", "4711") +
                         line("3101", "M\x81ller") + line("3102", "J\x94rg") +
                         line("3103", "24121960") +
                         line("3107", "Hauptstra\xE1"
                                      "e 5") +
                         line("3110", "1") + line("3622", "182.5") + line("8410", testIdent);
    request.replace("#####", QByteArray::number(request.size()).rightJustified(5, '0'));
    return request;
}

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the bytes as the whole file (a test failure when it cannot be opened).
inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
