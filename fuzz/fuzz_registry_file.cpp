// The files the registry keys live in, as a user or another program may have left them: every
// key and value of the product's file, read as each type. A text or binary value written back
// under another name must read back unchanged.
#include "FuzzFiles.h"

#include "RegistryStore.h"
#include "SettingsStores.h"

#include <QStringList>

namespace
{

constexpr int MaxNames = 16;
const QString Product = QStringLiteral("\\Software\\Dral\\OstrelQZ");
const QString ProbeName = QStringLiteral("FuzzProbe");

void ReadKey(RegistryStore &registry, const QString &key, int depth)
{
    const QStringList values = registry.GetValueNames(key);
    for (const QString &name : values.mid(0, MaxNames)) {
        registry.ValueExists(key, name);
        registry.ReadInteger(key, name);
        // A value written reads back as written; a key whose name the file format cannot hold is
        // refused with the store's own error.
        try {
            if (const auto text = registry.ReadString(key, name)) {
                registry.WriteString(key, ProbeName, *text);
                if (registry.ReadString(key, ProbeName) != *text)
                    abort();
            }
            if (const auto binary = registry.ReadBinaryData(key, name)) {
                registry.WriteBinaryData(key, ProbeName, *binary);
                if (registry.ReadBinaryData(key, ProbeName) != *binary)
                    abort();
            }
        } catch (const RegistryError &) {
        }
    }
    if (depth >= 2)
        return;
    const QStringList subkeys = registry.GetKeyNames(key);
    for (const QString &subkey : subkeys.mid(0, MaxNames))
        ReadKey(registry, key + QLatin1Char('\\') + subkey, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WriteFuzzFile(QStringLiteral("Dral/OstrelQZ.conf"), data, size);
    RegistryStore registry(rrCurrentUser, FuzzFolder().path());
    registry.KeyExists(Product);
    ReadKey(registry, Product, 0);

    // The settings store's lists are binary values.
    RegistrySettingsStore settings(QStringLiteral("Software/Dral/OstrelQZ"), rrCurrentUser,
                                   FuzzFolder().path());
    settings.WriteDefaults = false;
    QStringList list;
    settings.ReadStrings(QStringLiteral("Misc\rHistory"), list, QString());
    settings.ReadSection(QStringLiteral("Misc"), list);
    settings.ReadString(QStringLiteral("Database\rMode\rLOC"));
    settings.ReadInteger(QStringLiteral("Misc\rApps\r0"));
    return 0;
}
