// For its lifetime, the calling thread formats and reads numbers through the C library (printf,
// strtod and the libraries that use them, such as the workbook writer) in the C locale: "0.5",
// never "0,5". The application object sets the C library's locale from the environment, and a
// German desktop's LC_NUMERIC would otherwise put decimal commas into files whose format demands
// points. Only the thread's numbers change; its other categories, other threads and the process's
// locale stay as they are.
//
//     {
//         const CNumericLocale numbers;
//         workbook_close(workbook); // writes <v>0.5</v>
//     }
#pragma once

#include <clocale>
#include <locale.h>

// From now on every thread of the process formats and reads numbers through the C library in the
// C locale (LC_NUMERIC "C"); the embedded database engine, for one, turns a double into text with
// printf. Called right after the application object, which set the C library's locale from the
// environment. Qt's own locale (QLocale::system()) reads the environment itself and stays.
void UseCNumericLocale();

class CNumericLocale
{
public:
    // Throws std::runtime_error when the C library cannot make the locale.
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_locale;
    locale_t m_previous;
};
