/*
 * Fetches the client's master and utility interfaces once, on first use, and gives each Status its
 * own engine status object, disposed with it.
 */
#include "FbApi.h"

namespace FbApi
{

Firebird::IMaster *master()
{
    static Firebird::IMaster *const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *const instance = master()->getUtilInterface();
    return instance;
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

} // namespace FbApi
