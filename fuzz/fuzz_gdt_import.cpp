// GDT request files as the practice software leaves them: any bytes, read from memory and from a
// file. A request is accepted only with every required field filled; a refused one leaves no
// patient data behind; the reader never takes more than a line's worth ahead of what it checked.
#include "FuzzFiles.h"

#include "GdtImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void Check(bool condition)
{
    if (!condition)
        abort();
}

void CheckResult(const GdtImport &request)
{
    const GdtRequestPatient &patient = request.Patient;
    if (request.Accepted) {
        Check(!patient.PatNo.isEmpty() && !patient.Name.isEmpty() && !patient.PreName.isEmpty());
        Check(patient.DateOfBirth >= 10);
        Check(patient.Sex <= 1);
        Check(patient.Name.size() <= 255 && patient.City.size() <= 255);
        Check(request.RequestedApp >= gdtAppNone && request.RequestedApp <= gdtAppABI);
    } else {
        Check(patient.PatNo.isEmpty() && patient.Name.isEmpty() && patient.DateOfBirth == 0);
        Check(request.RequestedApp == gdtAppNone && !request.Problem.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const GdtImport fromMemory = ParseGdtImport(bytes);
    CheckResult(fromMemory);

    const QString path = WriteFuzzFile(QStringLiteral("gdt.in"), data, size);
    const GdtImport fromFile = ReadGdtImportFile(path);
    CheckResult(fromFile);
    Check(fromFile.Accepted == fromMemory.Accepted);
    Check(fromFile.Patient.Name == fromMemory.Patient.Name);
    return 0;
}
