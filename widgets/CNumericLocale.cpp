#include "CNumericLocale.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{

[[noreturn]] void Failed(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

void UseCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

CNumericLocale::CNumericLocale()
{
    // A copy of the thread's locale (the global one when the thread has none of its own) with the
    // C locale's numbers.
    const locale_t base = duplocale(uselocale(locale_t(nullptr)));
    if (!base)
        Failed("duplocale");
    m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!m_locale) {
        freelocale(base); // newlocale leaves its base alone when it fails
        Failed("newlocale");
    }
    m_previous = uselocale(m_locale);
}

CNumericLocale::~CNumericLocale()
{
    uselocale(m_previous);
    freelocale(m_locale);
}
