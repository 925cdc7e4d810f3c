/*
 * Opens, creates, drops and detaches one Firebird attachment and reads its version and page data.
 * open() builds the parameter block, gets the attachment and starts a watchdog if a request limit
 * is set. info() and drop() run through FbApi::callOn(), which asks checkedAttachment() first and
 * passes errors to noteError(); the first loss of the link is kept in m_loss and shared by later
 * errors. Registered transactions are told before the attachment goes away, and detach() clears
 * handle, watchdog and loss so that a new attach() starts afresh.
 */
#include "FbDatabase.h"

#include "FbApi.h"
#include "FbText.h"
#include "FbTransaction.h"
#include "RequestWatchdog.h"

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace
{

// Little-endian integer of 1 to 8 bytes, as the engine writes numbers into info buffers.
qint64 infoInteger(const unsigned char *p, int length)
{
    quint64 value = 0;
    // The highest byte comes last, so the loop runs backwards: 00 20 gives 0x2000 = 8192.
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    // A shorter number with its top bit set is negative: the single byte FF is first 255, then -1.
    // With 8 bytes no bits are left to fill, and a shift by 64 would be undefined.
    if (length > 0 && length < 8 && (p[length - 1] & 0x80))
        value |= ~quint64(0) << (8 * length); // sign extension
    return qint64(value);
}

// The first of the counted texts of a version or file-name item.
QString firstInfoText(const unsigned char *p, int length)
{
    // Byte 0 is the number of texts, byte 1 the length of the first, and the text starts at byte
    // 2. The bytes 1, 4, "abcd" have length 6 and give "abcd"; the minimum below keeps a too large
    // length byte inside the item.
    if (length < 2 || p[0] == 0)
        return QString();
    const int textLength = std::min<int>(p[1], length - 2);
    return FbDecodeText(reinterpret_cast<const char *>(p + 2), textLength);
}

struct DpbBuilder {
    IXpbBuilder *builder;
    explicit DpbBuilder(ThrowStatusWrapper *status)
        : builder(FbApi::util()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0))
    {
    }
    ~DpbBuilder() { builder->dispose(); }
};

} // namespace

QString FbConnectParams::databaseName(const QString &server, const QString &path)
{
    return server.trimmed().isEmpty() ? path : server.trimmed() + QLatin1Char(':') + path;
}

FbDatabase::FbDatabase() = default;

FbDatabase::~FbDatabase()
{
    // detach() comes first, so that the transactions hear of it while the attachment exists;
    // databaseGone() then goes to those still registered.
    detach();
    for (FbTransaction *transaction : m_transactions)
        transaction->databaseGone();
}

void FbDatabase::attach(const FbConnectParams &params)
{
    open(params, false);
}

void FbDatabase::create(const FbConnectParams &params)
{
    open(params, true);
}

void FbDatabase::open(const FbConnectParams &params, bool createNew)
{
    detach();
    // Uses call() and not callOn(), because checkedAttachment() would throw while there is no
    // attachment yet.
    FbApi::call([&](ThrowStatusWrapper *status) {
        DpbBuilder dpb(status);
        if (!params.user.isEmpty())
            dpb.builder->insertString(status, isc_dpb_user_name,
                                      FbEncodeText(params.user).constData());
        if (!params.password.isEmpty())
            dpb.builder->insertString(status, isc_dpb_password,
                                      FbEncodeText(params.password).constData());
        if (!params.role.isEmpty())
            dpb.builder->insertString(status, isc_dpb_sql_role_name,
                                      FbEncodeText(params.role).constData());
        dpb.builder->insertString(status, isc_dpb_lc_ctype, params.charset.toLatin1().constData());
        dpb.builder->insertInt(status, isc_dpb_sql_dialect, params.sqlDialect);
        // Only a server connection waits for an answer; the embedded engine ignores it.
        if (params.connectTimeout > 0)
            dpb.builder->insertInt(status, isc_dpb_connect_timeout, params.connectTimeout);
        if (createNew) {
            dpb.builder->insertInt(status, isc_dpb_page_size, params.pageSize);
            dpb.builder->insertString(status, isc_dpb_set_db_charset,
                                      params.charset.toLatin1().constData());
            if (!params.forcedWrites)
                dpb.builder->insertInt(status, isc_dpb_force_write, 0);
        }
        const QByteArray name = params.database.toLocal8Bit();
        IProvider *provider = FbApi::master()->getDispatcher();
        FbApi::Ref<IProvider> providerRef(provider);
        const unsigned length = dpb.builder->getBufferLength(status);
        const unsigned char *buffer = dpb.builder->getBuffer(status);
        m_attachment = createNew
                           ? provider->createDatabase(status, name.constData(), length, buffer)
                           : provider->attachDatabase(status, name.constData(), length, buffer);
    });
    // Reached only when the engine call succeeded; after a failure m_params keeps its former
    // values and m_attachment stays null.
    m_params = params;
    if (params.requestTimeout > 0)
        m_watchdog = std::make_unique<RequestWatchdog>(m_attachment,
                                                       std::chrono::seconds(params.requestTimeout));
}

void FbDatabase::detach()
{
    if (!m_attachment)
        return;
    // The list is walked directly, so databaseDetaching() must not register or unregister a
    // transaction.
    for (FbTransaction *transaction : m_transactions)
        transaction->databaseDetaching();
    if (!m_loss) {
        FbApi::Status status;
        try {
            // With a watchdog, a silent server cannot hold up this call without end.
            RequestWatchdog::Scope request(m_watchdog.get());
            m_attachment->detach(status.get());
            m_attachment = nullptr; // detach() released the interface
        } catch (const FbException &) {
            // A broken link: the handle is useless anyway.
        }
    }
    // A lost link is not asked to detach: the server is gone or does not answer.
    m_watchdog.reset();
    // Still set when the link was lost or the engine's detach() threw. The watchdog, which was
    // made with this attachment, has to be gone before the release.
    if (m_attachment) {
        m_attachment->release();
        m_attachment = nullptr;
    }
    m_loss.reset();
}

void FbDatabase::noteError(FbError &error) const
{
    if (!m_attachment)
        return;
    // Only the first loss creates the object; later errors get the same one. unansweredSeconds is
    // set only when the watchdog fired, which tells a timeout from a broken link.
    if (!m_loss && error.isConnectionLoss()) {
        m_loss = std::make_shared<FbLinkLoss>();
        if (m_watchdog && m_watchdog->fired())
            m_loss->unansweredSeconds = int(
                std::chrono::duration_cast<std::chrono::seconds>(m_watchdog->timeout()).count());
    }
    if (m_loss)
        error.setLinkLoss(m_loss);
}

void FbDatabase::drop()
{
    // Checked before the transactions are told, so a call without a usable connection changes
    // nothing.
    IAttachment *attachment = checkedAttachment();
    for (FbTransaction *transaction : m_transactions)
        transaction->databaseDetaching();
    // If this throws, the lines below are skipped and the attachment stays for a later detach().
    FbApi::callOn(*this, [&](ThrowStatusWrapper *status) { attachment->dropDatabase(status); });
    m_watchdog.reset();
    m_attachment = nullptr; // dropDatabase() released the interface
}

IAttachment *FbDatabase::checkedAttachment() const
{
    if (!m_attachment)
        throw FbError(QStringLiteral("The database is not connected."), 0);
    if (m_loss) {
        FbError error(QStringLiteral("The connection to the database server is lost."),
                      FbCode::LostConnection);
        error.setLinkLoss(m_loss);
        throw error;
    }
    return m_attachment;
}

FbAttachmentInfo FbDatabase::info() const
{
    const unsigned char items[] = {isc_info_ods_version,
                                   isc_info_ods_minor_version,
                                   isc_info_page_size,
                                   isc_info_db_sql_dialect,
                                   isc_info_firebird_version,
                                   isc_info_version,
                                   isc_info_db_id,
                                   isc_info_end};
    unsigned char buffer[1024];
    IAttachment *attachment = checkedAttachment();
    FbApi::callOn(*this, [&](ThrowStatusWrapper *status) {
        attachment->getInfo(status, sizeof items, items, sizeof buffer, buffer);
    });

    FbAttachmentInfo info;
    const unsigned char *p = buffer;
    const unsigned char *end = buffer + sizeof buffer;
    // Each entry is an item byte, a two-byte length and the data. For a page size of 8192 stored
    // as 00 20 00 00 the length is 4 and p moves on by 7. At least three bytes must remain for the
    // next header.
    while (p + 3 <= end && *p != isc_info_end && *p != isc_info_truncated) {
        const unsigned char item = *p;
        const int length = int(infoInteger(p + 1, 2));
        const unsigned char *data = p + 3;
        // An entry that would reach past the buffer ends the parsing; fields not read keep their
        // defaults.
        if (data + length > end)
            break;
        switch (item) {
        case isc_info_ods_version:
            info.odsMajor = int(infoInteger(data, length));
            break;
        case isc_info_ods_minor_version:
            info.odsMinor = int(infoInteger(data, length));
            break;
        case isc_info_page_size:
            info.pageSize = int(infoInteger(data, length));
            break;
        case isc_info_db_sql_dialect:
            info.sqlDialect = int(infoInteger(data, length));
            break;
        case isc_info_firebird_version:
            info.firebirdVersion = firstInfoText(data, length);
            break;
        case isc_info_version:
            info.serverVersion = firstInfoText(data, length);
            break;
        case isc_info_db_id:
            info.databaseFile = firstInfoText(data, length);
            break;
        default:
            break;
        }
        p = data + length;
    }
    return info;
}

QString FbDatabase::firebirdVersion() const
{
    return info().firebirdVersion;
}

QString FbDatabase::serverVersion() const
{
    return info().serverVersion;
}

QString FbDatabase::odsVersion() const
{
    // One info() call serves both numbers, since each call asks the engine again.
    const FbAttachmentInfo i = info();
    return QStringLiteral("%1.%2").arg(i.odsMajor).arg(i.odsMinor);
}

void FbDatabase::registerTransaction(FbTransaction *transaction)
{
    // The list holds plain pointers and does not own the transactions.
    m_transactions.push_back(transaction);
}

void FbDatabase::unregisterTransaction(FbTransaction *transaction)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), transaction),
                         m_transactions.end());
}
