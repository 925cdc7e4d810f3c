// The lengths, in characters, of the text columns that dialogs and imports fill from what the
// user typed or a file held. An edit bound to such a column takes its length as its maximum, so
// that nothing longer reaches the database and is refused there.
#pragma once

namespace ColumnLength
{
// PATIENTS
constexpr int PatientNo = 10; // PA_NO, "-B" included
constexpr int PatientName = 60;
constexpr int PatientPreName = 60;
constexpr int PatientSex = 1;
constexpr int PatientStreet = 60;
constexpr int PatientPlz = 20;
constexpr int PatientCity = 60;
constexpr int PatientInsuranceNo = 30;
// SETTINGS
constexpr int SettingName = 100;
constexpr int SettingContent = 1024;
// REM_TEMPLATES
constexpr int TemplateName = 100;
// OSZ_PROFILES, PWTS, PERIODS
constexpr int ProfilePos = 2;
constexpr int PwtPos = 2;
constexpr int PeriodDevice = 1;
} // namespace ColumnLength
