/*
 * Edits the program's settings in a tabbed dialog, with values from two places: rows of the
 * database's settings table and per-user keys in RegSettings. ExecuteSettingsDialog sets the
 * order: construct, LoadSettings, exec, and SaveSettings only after an accepted close, so the
 * handlers change just widgets and in-memory lists. The mode bits read into Apps decide which
 * pages are shown, loaded and saved. Print configurations live as nodes in cfgList, with list
 * items pointing to them, and deletions wait in DeletedCfgs until saving. Writes that fail are
 * gathered by name and reported together at the end.
 */
#include "SettingsDialog.h"

#include "StringUtils.h"

#include "ColumnLengths.h"
#include "DataModule.h"
#include "DeviceHelpers.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "FtdiDriver.h"
#include "LimitDefaults.h"
#include "PdfFolderDialog.h"
#include "PrintConfigNameDialog.h"
#include "ProgramSupport.h"
#include "SerialPort.h"
#include "SettingsStore.h"
#include "SettingsStores.h"
#include "StandardControls.h"
#include "TextStorageCheck.h"
#include "Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace
{

const QString FormName = QStringLiteral("FrmSettings");

// The application modes' bits in Misc\Apps (the main window's AppMode).
constexpr int AppABI = 1;
// The modes are bits and can be combined: Apps 6 is 2 + 4 and brings up the pages of both App8617
// and AppVelun.
constexpr int App8617 = 2;
constexpr int AppVelun = 4;
const QString AppsKey = QStringLiteral("Misc\rApps\r2");
// Carriage returns part the pieces of a key, here "Interface", "8617OldCommandSet" and "0". The
// digits that follow "\r" are plain characters and not part of the escape.
const QString OldCommandSetKey = QStringLiteral("Interface\r8617OldCommandSet\r0");

const QString PrintCfgPrefix = QStringLiteral("PRN_CFG|");
// Used twice: between the prefix and the name in a row's name, and between the flags in its
// content.
const QChar FieldSeparator = QLatin1Char('|');
// Must equal the number of flags PrintCfgContent writes and the length of the pointer table in
// SetPrintCfgFlags.
constexpr int PrintCfgFlagCount = 5;

const QString RecorderLimitPrefix = QStringLiteral("8617_LIMIT_");
// The prefix does more than build row names: LoadLimits compares it with RecorderLimitPrefix to
// choose the reader.
const QString MonitorLimitPrefix = QStringLiteral("VUQ_LIMIT_");

// The order of kinds and scopes is a contract: a limit's index is scope * 5 + kind in the row
// names, the edits, the defaults and LimitFields. Reordering one of these tables without the
// others would store a value under another limit's name.
const char *const LimitKinds[5] = {"SYS", "DIA", "PULS", "MAP", "PP"};
const char *const LimitKindNames[5] = {"Sys", "Dia", "Puls", "Map", "PP"};
const char *const LimitKindCaptions[5] = {"Systole", "Diastole", "Puls", "MAP", "PP"};
const char *const LimitScopes[3] = {"TOTAL", "DAY", "NIGHT"};
const char *const LimitScopeNames[3] = {"Total", "Day", "Night"};

const QString GdtFileFilter = QStringLiteral("gdt-Dateien (*.gdt)");

// Null while there is no data module, which the constructor passes on to the translator as it is.
LanguageSwitcher *Dispatcher()
{
    return DMMain ? DMMain->siLangDispatcher : nullptr;
}

QString Latin(const char *text)
{
    return QString::fromLatin1(text);
}

// How a per-user key reads in a message: "Interface\8617Port".
QString UserValueName(const QString &key)
{
    return KeySection(key) + QLatin1Char('\\') + KeyIdent(key);
}

// The FTDI driver library while the dialog lists the ports.
class FtdiLibUse
{
public:
    // Loading and unloading are tied to the object's lifetime, so the library is released on every
    // way out of the scope, an exception included.
    FtdiLibUse() { LoadFtdiLib(); }
    ~FtdiLibUse() { UnloadFtdiLib(); }
    // A copy would run the destructor a second time and unload the library twice for one load.
    FtdiLibUse(const FtdiLibUse &) = delete;
    FtdiLibUse &operator=(const FtdiLibUse &) = delete;
};

} // namespace

// ---- print configurations -----------------------------------------------------------------------

QString PrintCfgRowName(const QString &name)
{
    return PrintCfgPrefix + name;
}

QString PrintCfgNameOfRow(const QString &rowName)
{
    // The name starts after the first separator: in "PRN_CFG|Kurz" that is index 7, so the name is
    // "Kurz". A row name without a separator gives an empty name.
    const qsizetype separator = rowName.indexOf(FieldSeparator);
    return separator < 0 ? QString() : rowName.mid(separator + 1);
}

QString PrintCfgContent(const PrintConfigs &cfg)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    // The order of the fields is the stored format, and SetPrintCfgFlags reads them back by
    // position. With only PatData and MeasData set the content is "1|0|0|0|1".
    return QStringList{flag(cfg.PatData), flag(cfg.SysDia), flag(cfg.Map), flag(cfg.PP),
                       flag(cfg.MeasData)}
        .join(FieldSeparator);
}

void SetPrintCfgFlags(PrintConfigs &cfg, const QString &content)
{
    // Tolerates content of any length: value() gives an empty text past the end, so "1|1" sets
    // PatData and SysDia and clears the other three, and surplus fields are ignored. Only the
    // exact text "1" counts as set.
    const QStringList fields = content.split(FieldSeparator);
    bool *const flags[PrintCfgFlagCount] = {&cfg.PatData, &cfg.SysDia, &cfg.Map, &cfg.PP,
                                            &cfg.MeasData};
    for (int index = 0; index < PrintCfgFlagCount; ++index)
        *flags[index] = fields.value(index) == QLatin1String("1");
}

// ---- rows of the settings table -----------------------------------------------------------------

QString YesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

bool IsYes(const QString &content)
{
    // IsYes and IsNo are not opposites: an empty or unknown content is neither. The loading code
    // uses this for defaults, with IsYes(...) for options that start off and !IsNo(...) for
    // options that start on.
    return content.trimmed().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

bool IsNo(const QString &content)
{
    return content.trimmed().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
}

std::array<QString, 15> LimitRowNames(const QString &prefix)
{
    std::array<QString, 15> names;
    for (int scope = 0; scope < 3; ++scope)
        for (int kind = 0; kind < 5; ++kind)
            names[size_t(scope * 5 + kind)] =
                prefix + Latin(LimitKinds[kind]) + QLatin1Char('_') + Latin(LimitScopes[scope]);
    return names;
}

const std::array<int, 15> &LimitDefaults()
{
    // The one table of limit defaults, which the statistics and the charts use as well.
    static const std::array<int, 15> defaults = [] {
        // Filled once, on the first call. The rows of BpLimitRows are taken by position, so they
        // have to stand in the order of LimitRowNames.
        std::array<int, 15> values{};
        for (size_t index = 0; index < values.size(); ++index)
            values[index] = BpLimitRows()[index].Default;
        return values;
    }();
    return defaults;
}

bool LinkSettingChanged(const LinkSetting &loaded, bool autoUsb, const QString &port)
{
    // Every non-zero stored value counts as on, so a stored 1 and a checked box are equal.
    if (autoUsb != (loaded.AutoUsb != 0))
        return true;
    // Case does not matter: "com1" against "COM1" is no change. The port is compared even when the
    // automatic choice is on.
    return port.compare(loaded.Port, Qt::CaseInsensitive) != 0;
}

namespace
{

// The limits of a BpLimits in the order of LimitRowNames.
std::array<int *, 15> LimitFields(BpLimits &limits)
{
    // The pointers lead into the caller's object and are valid only as long as it lives. The
    // position must match the row names: index 7 is PulsDay, as the row at index 7 is PULS_DAY.
    return {&limits.SysTotal,  &limits.DiaTotal, &limits.PulsTotal, &limits.MapTotal,
            &limits.PPTotal,   &limits.SysDay,   &limits.DiaDay,    &limits.PulsDay,
            &limits.MapDay,    &limits.PPDay,    &limits.SysNight,  &limits.DiaNight,
            &limits.PulsNight, &limits.MapNight, &limits.PPNight};
}

// The entry of the port list a stored port names: the same text, or for a serial port the same
// device ("COM1" is /dev/ttyS0); -1 when the list has none.
int PortIndex(const QStringList &ports, const QString &stored)
{
    const int exact = int(ports.indexOf(stored));
    // The search ends here on an exact match, for an empty name and for a USB name; only other
    // names go on to the comparison by device path.
    if (exact >= 0 || stored.isEmpty() || UsbLinkFlag({stored, 0}) == 1)
        return exact;
    const QString device = PortDevicePath(stored);
    for (int index = 0; index < ports.size(); ++index)
        if (PortDevicePath(ports[index]) == device)
            return index;
    // The caller selects nothing for -1, and SaveLink then keeps the stored port.
    return -1;
}

} // namespace

// ---- the dialog: components ---------------------------------------------------------------------

SettingsDialog::SettingsDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Einstellungen"));
    // The order matters: ConnectHandlers needs the widgets CreateComponents makes, and the
    // translator is applied once they all exist. No values are loaded here; LoadSettings must run
    // before the dialog is shown.
    CreateComponents();
    ConnectHandlers();
    siLang = new FormTranslator(FormName, this, Dispatcher());
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->Apply();
}

SettingsDialog::~SettingsDialog()
{
    // The list items point to the nodes: both go together.
    LstCfg->clear();
    DeletedCfgs.clear();
    // The nodes are freed last, because clearing the list can still report a change of row, and
    // LstCfgClick then reads the selected node.
    cfgList.Clear();
}

QString SettingsDialog::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

QWidget *SettingsDialog::AddPage(const char *name, const QString &caption)
{
    auto *page = new QWidget(PgcSettings);
    // The object name is more than a label: CreateProfilePage derives the name of its group box
    // from it.
    page->setObjectName(Latin(name));
    PgcSettings->addTab(page, caption);
    return page;
}

namespace
{

// Returns the widget with its own type, so that a new widget can be named and assigned in one
// expression.
template <typename T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(Latin(name));
    return widget;
}

QLabel *BuddyLabel(const char *name, const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = Named(new QLabel(caption, parent), name);
    // The letter after "&" in the caption becomes the Alt shortcut that moves the focus to the
    // buddy.
    label->setBuddy(buddy);
    return label;
}

QCheckBox *CheckBox(const char *name, const QString &caption, QWidget *parent)
{
    return Named(new QCheckBox(caption, parent), name);
}

QPushButton *Button(const char *name, const QString &caption, QWidget *parent)
{
    return Named(new QPushButton(caption, parent), name);
}

// An edit of a settings row: it holds what the row's column holds.
QLineEdit *LineEdit(const char *name, QWidget *parent)
{
    auto *edit = Named(new QLineEdit(parent), name);
    // CheckTexts relies on this cap and passes no length of its own. An edit made without it would
    // need a length check there.
    edit->setMaxLength(ColumnLength::SettingContent);
    return edit;
}

DecimalEdit *LimitEdit(const char *name, QWidget *parent)
{
    auto *edit = Named(new DecimalEdit(parent), name);
    edit->SetDecimals(2);
    edit->SetNegativeAllowed(false);
    // The opposite of the whole-number limits in CreateLimitsPage, where a zero stays visible.
    edit->SetEmptyOnZero(true);
    edit->setMaximumWidth(80);
    return edit;
}

} // namespace

void SettingsDialog::CreateComponents()
{
    PgcSettings = Named(new QTabWidget(this), "PgcSettings");
    // Every shown tab in full in the tab bar: the dialog is made as wide as its tabs. (Scroll
    // arrows can stay disabled with tabs out of view once tabs are hidden.)
    PgcSettings->setUsesScrollButtons(false);
    PgcSettings->setElideMode(Qt::ElideNone);
    // Every page is built in every mode, and the order of these calls is the order of the tabs.
    // ShowPages later hides what the mode does not need, so the other methods can use any widget
    // without asking whether it exists.
    CreateDoctorPage();
    CreateImpExpPage();
    CreateRatingPage();
    CreateTestModePage();
    CreatePrintOptionsPage();
    Tsh8617Interface = AddPage("Tsh8617Interface", QStringLiteral("Schnittstelle"));
    // The builder fills the member pointers through references, so one method serves both devices.
    // The prefix goes into the object names.
    CreateInterfacePage(Tsh8617Interface, Lbl8617ComPort, Cmb8617ComPort, Chb8617AutoUSB, "8617",
                        QStringLiteral("Automatische USB-Auswahl"));
    Chb8617OldCommandSet =
        CheckBox("Chb8617OldCommandSet", QStringLiteral("SN < 0713551"), Tsh8617Interface);
    // The page's layout then holds the port row at 0, the automatic box at 1 and the stretch at 2.
    // Inserting at 2 puts this box under the automatic one and above the stretch; a change in
    // CreateInterfacePage has to keep this index right.
    static_cast<QBoxLayout *>(Tsh8617Interface->layout())->insertWidget(2, Chb8617OldCommandSet);
    Tsh8617Limits = AddPage("Tsh8617Limits", QStringLiteral("Grenzwerte"));
    CreateLimitsPage(Tsh8617Limits, Edt8617Limits, "8617",
                     {QStringLiteral("Gesamt"), QStringLiteral("Tag"), QStringLiteral("Nacht")});
    Tsh8617Profile = AddPage("Tsh8617Profile", QStringLiteral("Profil"));
    CreateProfilePage(Tsh8617Profile, ChbCover, ChbLimits, "ChbCover", "ChbLimits");
    TshVelunInterface = AddPage("TshVelunInterface", QStringLiteral("Schnittstelle"));
    CreateInterfacePage(TshVelunInterface, LblVelunComPort, CmbVelunComPort, ChbVelunAutoUSB,
                        "Velun", QStringLiteral("Erster verfügbarer USB-Anschluss"));
    TshVelunLimits = AddPage("TshVelunLimits", QStringLiteral("Grenzwerte"));
    // The same three scopes as for the 8617 under other captions: here DAY reads "Vormittag" and
    // NIGHT "Nachmittag", while the row names keep DAY and NIGHT.
    CreateLimitsPage(
        TshVelunLimits, EdtVelunLimits, "Vuq",
        {QStringLiteral("Gesamt"), QStringLiteral("Vormittag"), QStringLiteral("Nachmittag")});
    TshVelunProfile = AddPage("TshVelunProfile", QStringLiteral("Profil"));
    CreateProfilePage(TshVelunProfile, ChbVuqCover, ChbVuqLimits, "ChbVuqCover", "ChbVuqLimits");

    BtnOK = Button("BtnOK", QStringLiteral("OK"), this);
    BtnOK->setDefault(true);
    BtnCancel = Button("BtnCancel", QStringLiteral("Abbruch"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(PgcSettings, 1);
    column->addLayout(buttons);
}

void SettingsDialog::CreateDoctorPage()
{
    TshDoctor = AddPage("TshDoctor", QStringLiteral("Arzt"));
    auto *form = new QFormLayout(TshDoctor);
    // The edit is taken as a reference to the member pointer, so each call both creates the widget
    // and sets the member.
    const auto row = [this, form](QLineEdit *&edit, const char *editName, const char *labelName,
                                  const char *caption) {
        edit = LineEdit(editName, TshDoctor);
        form->addRow(BuddyLabel(labelName, QString::fromUtf8(caption), edit, TshDoctor), edit);
    };
    row(EdtName, "EdtName", "LblName", "&Name");
    row(EdtStreet, "EdtStreet", "LblStreet", "&Straße");
    row(EdtCity, "EdtCity", "LblCity", "&PLZ/Ort");
    row(EdtPhone, "EdtPhone", "LblPhone", "&Telefon");
    row(EdtFax, "EdtFax", "LblFax", "Tele&fax");
}

void SettingsDialog::CreateImpExpPage()
{
    TshImpExp = AddPage("TshImpExp", QStringLiteral("Import/Export"));
    GrpGdt = Named(new QGroupBox(QStringLiteral("GDT"), TshImpExp), "GrpGdt");
    auto *grid = new QGridLayout(GrpGdt);
    // One grid line of label, edit and browse button; the two pointer references set the members,
    // as in the doctor page.
    const auto fileRow = [this, grid](int row, QLineEdit *&edit, QPushButton *&button,
                                      const char *editName, const char *labelName,
                                      const char *buttonName, const char *caption) {
        edit = LineEdit(editName, GrpGdt);
        button = Button(buttonName, QStringLiteral("..."), GrpGdt);
        button->setMaximumWidth(32);
        grid->addWidget(BuddyLabel(labelName, QString::fromUtf8(caption), edit, GrpGdt), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
    };
    fileRow(0, EdtImpFile, BtnImpFile, "EdtImpFile", "LblImpFile", "BtnImpFile", "&Import-Datei");
    fileRow(1, EdtExpFile, BtnExpFile, "EdtExpFile", "LblExpFile", "BtnExpFile", "&Export-Datei");
    auto *column = new QVBoxLayout(TshImpExp);
    column->addWidget(GrpGdt);
    ChbPdfWithGdt = CheckBox(
        "ChbPdfWithGdt", QStringLiteral("&PDF-Datei parallel zu GDT-Export erzeugen"), TshImpExp);
    ChbPermanentGDTExport = CheckBox(
        "ChbPermanentGDTExport",
        QStringLiteral("G&DT-Export permanent aktiv - inkl. variable Dateinamen (yyyymmdd_hhmmss)"),
        TshImpExp);
    column->addWidget(ChbPdfWithGdt);
    column->addWidget(ChbPermanentGDTExport);
    column->addStretch(1);
}

void SettingsDialog::CreateRatingPage()
{
    TshRating = AddPage("TshRating", QStringLiteral("Beurteilung"));
    auto *grid = new QGridLayout(TshRating);
    const auto row = [this, grid](int index, DecimalEdit *&edit, const char *editName,
                                  const char *sign, const char *labelName, const char *caption) {
        // The rows carry a comparison sign, the limit and the name of the class. The first three
        // limits must fall from top to bottom, which ValidateSettings checks.
        edit = LimitEdit(editName, TshRating);
        grid->addWidget(new QLabel(Latin(sign), TshRating), index, 0);
        grid->addWidget(edit, index, 1);
        grid->addWidget(Named(new QLabel(QString::fromUtf8(caption), TshRating), labelName), index,
                        2);
    };
    row(0, Edt1, "Edt1", ">", "Lbl1", "Keine PAVK");
    row(1, Edt2, "Edt2", ">", "Lbl2", "Leichte PAVK");
    row(2, Edt3, "Edt3", ">", "Lbl3", "Mittelschwere PAVK");
    row(3, Edt4, "Edt4", "<", "Lbl4", "Schwere PAVK");
    // The lowest class begins where the third limit ends: shown, never stored.
    Edt4->setReadOnly(true);
    Edt4->setFocusPolicy(Qt::NoFocus);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
}

void SettingsDialog::CreateTestModePage()
{
    TshTestMode = AddPage("TshTestMode", QStringLiteral("Testmodus"));
    auto *column = new QVBoxLayout(TshTestMode);
    BtnStartTestModeA = Button("BtnStartTestModeA", QStringLiteral("Drucksensoren A"), TshTestMode);
    BtnStartTestModeB = Button("BtnStartTestModeB", QStringLiteral("Drucksensoren B"), TshTestMode);
    column->addWidget(BtnStartTestModeA);
    column->addWidget(BtnStartTestModeB);
    column->addStretch(1);
}

void SettingsDialog::CreatePrintOptionsPage()
{
    TshPrintOptions = AddPage("TshPrintOptions", QStringLiteral("Druck-Einstellungen"));
    GrpDestination =
        Named(new QGroupBox(QStringLiteral("Ziel"), TshPrintOptions), "GrpDestination");
    auto *destination = new QGridLayout(GrpDestination);
    // The boxes span all three columns, while the path row between them uses one column each for
    // label, edit and button.
    ChbDestPrinter = CheckBox("ChbDestPrinter", QStringLiteral("&Drucker"), GrpDestination);
    ChbDestPDF = CheckBox("ChbDestPDF", QStringLiteral("&PDF-Datei"), GrpDestination);
    EdtPDFPath = LineEdit("EdtPDFPath", GrpDestination);
    LblPDFPath = BuddyLabel("LblPDFPath", QStringLiteral("PDF-Pf&ad"), EdtPDFPath, GrpDestination);
    BtnPDFPath = Button("BtnPDFPath", QStringLiteral("..."), GrpDestination);
    BtnPDFPath->setMaximumWidth(32);
    ChbMonochrome = CheckBox("ChbMonochrome", QStringLiteral("&Monochrom"), GrpDestination);
    destination->addWidget(ChbDestPrinter, 0, 0, 1, 3);
    destination->addWidget(ChbDestPDF, 1, 0, 1, 3);
    destination->addWidget(LblPDFPath, 2, 0);
    destination->addWidget(EdtPDFPath, 2, 1);
    destination->addWidget(BtnPDFPath, 2, 2);
    destination->addWidget(ChbMonochrome, 3, 0, 1, 3);

    GrpPrintCfg =
        Named(new QGroupBox(QStringLiteral("Formate für konfigurierten Ausdruck"), TshPrintOptions),
              "GrpPrintCfg");
    auto *formats = new QGridLayout(GrpPrintCfg);
    LstCfg = Named(new QListWidget(GrpPrintCfg), "LstCfg");
    // SelectedCfg and the flag boxes work with one configuration at a time, so more than one
    // selected row must not be possible.
    LstCfg->setSelectionMode(QAbstractItemView::SingleSelection);
    BtnNew = Button("BtnNew", QStringLiteral("Neu..."), GrpPrintCfg);
    BtnDelete = Button("BtnDelete", QStringLiteral("Löschen"), GrpPrintCfg);
    ChbPatData = CheckBox("ChbPatData", QStringLiteral("Patientendaten"), GrpPrintCfg);
    ChbSysDia = CheckBox("ChbSysDia", QStringLiteral("Sys/Dia"), GrpPrintCfg);
    ChbMAP = CheckBox("ChbMAP", QStringLiteral("MAP"), GrpPrintCfg);
    ChbPP = CheckBox("ChbPP", QStringLiteral("PP"), GrpPrintCfg);
    ChbMeasData = CheckBox("ChbMeasData", QStringLiteral("Messwerte"), GrpPrintCfg);
    auto *boxes = new QVBoxLayout;
    // The same order as the flags in the stored content, though the link between box and flag is
    // made by name in ChbPatDataClick and ShowCfgFlags.
    for (QCheckBox *box : {ChbPatData, ChbSysDia, ChbMAP, ChbPP, ChbMeasData})
        boxes->addWidget(box);
    boxes->addStretch(1);
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(BtnNew);
    listButtons->addWidget(BtnDelete);
    formats->addWidget(LstCfg, 0, 0);
    formats->addLayout(boxes, 0, 1);
    formats->addLayout(listButtons, 1, 0);

    auto *column = new QVBoxLayout(TshPrintOptions);
    column->addWidget(GrpDestination);
    column->addWidget(GrpPrintCfg, 1);
}

void SettingsDialog::CreateInterfacePage(QWidget *page, QLabel *&label, QComboBox *&ports,
                                         QCheckBox *&autoUsb, const char *prefix,
                                         const QString &autoUsbCaption)
{
    // The list stays empty until LoadLink fills it with the ports found at that time.
    ports = new QComboBox(page);
    ports->setObjectName(QStringLiteral("Cmb%1ComPort").arg(Latin(prefix)));
    label = new QLabel(QStringLiteral("Port"), page);
    label->setObjectName(QStringLiteral("Lbl%1ComPort").arg(Latin(prefix)));
    label->setBuddy(ports);
    autoUsb = new QCheckBox(autoUsbCaption, page);
    autoUsb->setObjectName(QStringLiteral("Chb%1AutoUSB").arg(Latin(prefix)));
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(label);
    portRow->addWidget(ports, 1);
    auto *column = new QVBoxLayout(page);
    column->addLayout(portRow);
    column->addWidget(autoUsb);
    // Chb8617OldCommandSet is inserted in front of this stretch by its index, so the number of
    // entries above it matters.
    column->addStretch(1);
}

void SettingsDialog::CreateLimitsPage(QWidget *page, std::array<IntEdit *, 15> &edits,
                                      const char *prefix,
                                      const std::array<QString, 3> &groupCaptions)
{
    auto *row = new QHBoxLayout(page);
    for (int scope = 0; scope < 3; ++scope) {
        auto *group = new QGroupBox(groupCaptions[size_t(scope)], page);
        // The prefix and scope make the name: "8617" and "Night" give "Grp8617Night".
        group->setObjectName(
            QStringLiteral("Grp%1%2").arg(Latin(prefix), Latin(LimitScopeNames[scope])));
        auto *form = new QFormLayout(group);
        for (int kind = 0; kind < 5; ++kind) {
            // For scope 2 and kind 0 the suffix is "SysNight", the edit is called
            // "Edt8617SysNight", and it goes to index 2 * 5 + 0 = 10.
            const QString suffix = Latin(LimitKindNames[kind]) + Latin(LimitScopeNames[scope]);
            auto *edit = new IntEdit(group);
            edit->setObjectName(QStringLiteral("Edt%1").arg(Latin(prefix)) + suffix);
            // A stored 0 shows as 0, so that the row is written back as it was.
            edit->SetEmptyOnZero(false);
            // Four characters cap the typed value at 9999.
            edit->setMaxLength(4);
            edit->setMaximumWidth(60);
            auto *label = new QLabel(Latin(LimitKindCaptions[kind]), group);
            label->setObjectName(QStringLiteral("Lbl%1").arg(Latin(prefix)) + suffix);
            label->setBuddy(edit);
            form->addRow(label, edit);
            // The same index as in LimitRowNames; SaveLimits pairs edits and rows by nothing but
            // this position.
            edits[size_t(scope * 5 + kind)] = edit;
        }
        row->addWidget(group);
    }
}

void SettingsDialog::CreateProfilePage(QWidget *page, QCheckBox *&cover, QCheckBox *&limits,
                                       const char *coverName, const char *limitsName)
{
    auto *group = new QGroupBox(QStringLiteral("Anzeige"), page);
    // Drops the leading "Tsh" of the page's name: "TshVelunProfile" gives
    // "GrpDisplayVelunProfile". The page must have its name before this runs, which AddPage sees
    // to.
    group->setObjectName(QStringLiteral("GrpDisplay") + page->objectName().mid(3));
    cover = CheckBox(coverName, QStringLiteral("&Hüllkurve zeichnen"), group);
    limits = CheckBox(limitsName, QStringLiteral("&Grenzwerte einzeichnen"), group);
    auto *boxes = new QVBoxLayout(group);
    boxes->addWidget(cover);
    boxes->addWidget(limits);
    auto *column = new QVBoxLayout(page);
    column->addWidget(group);
    column->addStretch(1);
}

void SettingsDialog::ConnectHandlers()
{
    connect(BtnOK, &QPushButton::clicked, this, &SettingsDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnStartTestModeA, &QPushButton::clicked, this,
            &SettingsDialog::BtnStartTestModeAClick);
    connect(BtnStartTestModeB, &QPushButton::clicked, this,
            &SettingsDialog::BtnStartTestModeBClick);
    connect(BtnImpFile, &QPushButton::clicked, this, &SettingsDialog::BtnImpFileClick);
    connect(BtnExpFile, &QPushButton::clicked, this, &SettingsDialog::BtnExpFileClick);
    connect(BtnPDFPath, &QPushButton::clicked, this, &SettingsDialog::BtnPDFPathClick);
    // The boxes are connected by clicked and not by toggled, so setChecked() from code runs no
    // handler. Whoever sets a box from code has to call its handler too, as LoadSettings does.
    connect(ChbDestPDF, &QCheckBox::clicked, this, &SettingsDialog::ChbDestPDFClick);
    connect(Chb8617AutoUSB, &QCheckBox::clicked, this, &SettingsDialog::Chb8617AutoUSBClick);
    connect(Chb8617OldCommandSet, &QCheckBox::clicked, this, &SettingsDialog::Chb8617AutoUSBClick);
    connect(ChbVelunAutoUSB, &QCheckBox::clicked, this, &SettingsDialog::ChbVelunAutoUSBClick);
    // A selection changed by the user; the code selects with the signals blocked and runs the
    // handler itself.
    connect(LstCfg, &QListWidget::currentRowChanged, this, &SettingsDialog::LstCfgClick);
    // Each lambda keeps its own box, because ChbPatDataClick must know which one was clicked to be
    // able to switch it back on.
    for (QCheckBox *box : {ChbPatData, ChbSysDia, ChbMAP, ChbPP, ChbMeasData})
        connect(box, &QCheckBox::clicked, this, [this, box] { ChbPatDataClick(box); });
    connect(BtnNew, &QPushButton::clicked, this, &SettingsDialog::BtnNewClick);
    connect(BtnDelete, &QPushButton::clicked, this, &SettingsDialog::BtnDeleteClick);
}

bool SettingsDialog::PageVisible(QWidget *page) const
{
    return PgcSettings->isTabVisible(PgcSettings->indexOf(page));
}

// ---- loading ------------------------------------------------------------------------------------

QString SettingsDialog::Row(const QString &name)
{
    // The name is bound as a parameter and not pasted into the SQL. The data module must exist by
    // the time anything is loaded.
    return DMMain->SelectOneString(
        QStringLiteral("select content from settings where name = :name"),
        {{QStringLiteral("name"), name}});
}

void SettingsDialog::ShowPages()
{
    const auto show = [this](QWidget *page, bool visible) {
        // A hidden tab keeps its index and its widgets; only its place in the tab bar goes.
        PgcSettings->setTabVisible(PgcSettings->indexOf(page), visible);
    };
    // Each bit is tested on its own. With Apps 5 the rating, test-mode and Velun pages show and
    // the 8617 pages do not. The doctor, import/export and print pages depend on no bit and are
    // left alone.
    const bool abi = Apps & AppABI;
    const bool recorder = Apps & App8617;
    const bool monitor = Apps & AppVelun;
    show(TshRating, abi);
    show(TshTestMode, abi);
    for (QWidget *page : {Tsh8617Interface, Tsh8617Limits, Tsh8617Profile})
        show(page, recorder);
    for (QWidget *page : {TshVelunInterface, TshVelunLimits, TshVelunProfile})
        show(page, monitor);
}

void SettingsDialog::LoadSettings()
{
    // Without the settings store the dialog falls back to the 8617 mode. The value is kept in the
    // member, so SaveSettings later writes the same groups that were loaded here.
    Apps = RegSettings ? RegSettings->ReadInteger(AppsKey) : App8617;
    // The first page is chosen before any tab is hidden, because hiding the current tab would make
    // Qt move to another one.
    PgcSettings->setCurrentWidget(TshDoctor);
    ShowPages();

    EdtName->setText(Row(QStringLiteral("DOCNAME")));
    EdtStreet->setText(Row(QStringLiteral("DOCSTREET")));
    EdtCity->setText(Row(QStringLiteral("DOCCITY")));
    EdtPhone->setText(Row(QStringLiteral("DOCPHONE")));
    EdtFax->setText(Row(QStringLiteral("DOCFAX")));
    EdtImpFile->setText(Row(QStringLiteral("IMPFILE")));
    EdtExpFile->setText(Row(QStringLiteral("EXPFILE")));
    // A missing or unreadable value means off here, since only "YES" switches the box on.
    ChbPdfWithGdt->setChecked(IsYes(Row(QStringLiteral("PDF_WITH_GDT"))));
    ChbPermanentGDTExport->setChecked(IsYes(Row(QStringLiteral("PERMANENT_GDT_EXPORT"))));

    // The rating limits are loaded in every mode: they are checked and stored in every mode.
    Edt1->SetAsFloat(ParseAbiLimit(Row(QStringLiteral("LIMIT_1")), AbiLimitDefaults[0]));
    Edt2->SetAsFloat(ParseAbiLimit(Row(QStringLiteral("LIMIT_2")), AbiLimitDefaults[1]));
    Edt3->SetAsFloat(ParseAbiLimit(Row(QStringLiteral("LIMIT_3")), AbiLimitDefaults[2]));
    // Shows the third limit as the border of the lowest class; there is no row for the fourth
    // edit.
    Edt4->SetAsFloat(Edt3->AsFloat());
    // ExecuteSettingsDialog sets m_testB before it calls this method, so the dialog can open on
    // the test page again. The page must be visible by then, hence the test of the mode bit.
    if ((Apps & AppABI) && m_testB)
        PgcSettings->setCurrentWidget(TshTestMode);

    // Here a missing value means on: only an explicit "NO" clears the box.
    ChbDestPrinter->setChecked(!IsNo(Row(QStringLiteral("DEST_PRINTER"))));
    ChbMonochrome->setChecked(IsYes(Row(QStringLiteral("MONOCHROME"))));
    ChbDestPDF->setChecked(IsYes(Row(QStringLiteral("DEST_PDF"))));
    // The setChecked() above runs no handler, so the path controls are enabled or disabled by this
    // call.
    ChbDestPDFClick();
    EdtPDFPath->setText(Row(QStringLiteral("PDFPATH")));

    // The list is filled for the 8617 and Velun modes only. Otherwise cfgList stays empty, and
    // SavePrintConfigs then returns without touching the stored rows.
    const bool printConfigs = Apps & (App8617 | AppVelun);
    GrpPrintCfg->setVisible(printConfigs);
    if (printConfigs)
        LoadPrintConfigs();

    if (Apps & App8617) {
        LoadLink(LinkDevice::Recorder, Cmb8617ComPort, Chb8617AutoUSB, F8617Link, F8617PortIndex);
        Chb8617OldCommandSet->setChecked(RegSettings &&
                                         RegSettings->ReadInteger(OldCommandSetKey) != 0);
        // Must follow LoadLink, which sets the box this handler reads.
        Chb8617AutoUSBClick();
        LoadLimits(RecorderLimitPrefix, Edt8617Limits);
        ChbCover->setChecked(!IsNo(Row(QStringLiteral("8617_COVER_CURVE"))));
        ChbLimits->setChecked(!IsNo(Row(QStringLiteral("8617_LIMITS_SYS_DIA_MAP_PP"))));
    }
    if (Apps & AppVelun) {
        LoadLink(LinkDevice::HomeMonitor, CmbVelunComPort, ChbVelunAutoUSB, VelunLink,
                 m_velunPortIndex);
        ChbVelunAutoUSBClick();
        LoadLimits(MonitorLimitPrefix, EdtVelunLimits);
        ChbVuqCover->setChecked(!IsNo(Row(QStringLiteral("VUQ_COVER_CURVE"))));
        ChbVuqLimits->setChecked(!IsNo(Row(QStringLiteral("VUQ_LIMITS_SYS_DIA_MAP_PP"))));
    }
}

void SettingsDialog::LoadLink(LinkDevice device, QComboBox *ports, QCheckBox *autoUsb,
                              LinkSetting &loaded, int &loadedIndex)
{
    // With the driver loaded the FTDI devices come first, as "USB (serial)".
    QStringList list;
    if (FtdiLoaded())
        FillPortList(list);
    else
        GetSerialPorts(list);
    // Old entries go first, so that loading again does not list the ports twice.
    ports->clear();
    ports->addItems(list);
    // Without the settings store the link counts as COM1 with the automatic choice on. The loaded
    // setting is kept in the caller's member as the yardstick for SaveLink.
    loaded = RegSettings ? ReadLinkSetting(*RegSettings, device)
                         : LinkSetting{QStringLiteral("COM1"), 1};
    // Kept next to the setting, so that SaveLink can tell an untouched selection from a new one
    // even where the list spells the port differently. With -1 the box shows no entry.
    loadedIndex = PortIndex(list, loaded.Port);
    ports->setCurrentIndex(loadedIndex);
    autoUsb->setChecked(loaded.AutoUsb != 0);
}

void SettingsDialog::LoadLimits(const QString &prefix, std::array<IntEdit *, 15> &edits)
{
    BpLimits limits;
    const std::array<int *, 15> fields = LimitFields(limits);
    // Each limit gets its default before the reader runs, so one that the reader leaves alone
    // shows its default.
    for (size_t index = 0; index < fields.size(); ++index)
        *fields[index] = LimitDefaults()[index];
    // Only the recorder prefix leads to the recorder's reader; any other prefix is treated as the
    // monitor's.
    if (prefix == RecorderLimitPrefix)
        DMMain->ReadRecorderLimits(limits);
    else
        DMMain->ReadMonitorLimits(limits);
    for (size_t index = 0; index < fields.size(); ++index)
        edits[index]->SetAsInteger(*fields[index]);
}

void SettingsDialog::LoadPrintConfigs()
{
    {
        const QSignalBlocker blocker(LstCfg);
        // The items go before the nodes they point to. With the signals blocked LstCfgClick does
        // not run in the half-cleared state.
        LstCfg->clear();
    }
    cfgList.Clear();
    FbQuery query(*DMMain->Transaction,
                  QStringLiteral("select name, content from settings where name like 'PRN_CFG%' "
                                 "order by name"));
    query.open();
    while (query.next()) {
        // The node belongs to cfgList; the list item made below only carries a pointer to it.
        auto *cfg = cfgList.Add(new PrintConfigs);
        cfg->Name = PrintCfgNameOfRow(query.asString(QStringLiteral("NAME")));
        SetPrintCfgFlags(*cfg, query.asString(QStringLiteral("CONTENT")));
        AddCfgItem(cfg);
    }
    query.close();

    const QString current = Row(QStringLiteral("CURRENT_CFG"));
    int row = -1;
    // Stops at the first configuration with the stored name, compared letter for letter. An empty
    // or unknown name leaves row at -1, so nothing is selected.
    for (int index = 0; index < LstCfg->count() && row < 0 && !current.isEmpty(); ++index)
        if (LstCfg->item(index)->text() == current)
            row = index;
    SelectCfgRow(row);
    // SelectCfgRow blocks the signals, so the boxes and the delete button are brought in line by
    // hand.
    LstCfgClick();
}

// ---- handlers -----------------------------------------------------------------------------------

void SettingsDialog::ChbDestPDFClick()
{
    // Only the enabled state changes. The path stays in its edit and is stored even while the PDF
    // target is off.
    const bool pdf = ChbDestPDF->isChecked();
    LblPDFPath->setEnabled(pdf);
    EdtPDFPath->setEnabled(pdf);
    BtnPDFPath->setEnabled(pdf);
}

void SettingsDialog::AutoUsbClick(QCheckBox *autoUsb, QComboBox *ports, QLabel *label)
{
    const bool automatic = autoUsb->isChecked();
    // The selection in the port list is kept while it is disabled, so switching the automatic
    // choice off brings it back.
    ports->setEnabled(!automatic);
    // The label is not disabled but only coloured as if it were. Both colours come from the
    // application's palette and not from the label's own, which an earlier call may already have
    // changed.
    const QPalette application = QApplication::palette();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     automatic ? application.color(QPalette::Disabled, QPalette::WindowText)
                               : application.color(QPalette::Active, QPalette::WindowText));
    label->setPalette(palette);
}

void SettingsDialog::Chb8617AutoUSBClick()
{
    AutoUsbClick(Chb8617AutoUSB, Cmb8617ComPort, Lbl8617ComPort);
}

void SettingsDialog::ChbVelunAutoUSBClick()
{
    AutoUsbClick(ChbVelunAutoUSB, CmbVelunComPort, LblVelunComPort);
}

void SettingsDialog::BtnOKClick()
{
    // A failed check keeps the dialog open on the control concerned. Nothing is stored here:
    // accept() only ends exec(), and ExecuteSettingsDialog does the saving.
    if (ValidateSettings())
        accept();
}

void SettingsDialog::BtnStartTestModeAClick()
{
    // Only the texts are checked before a test mode starts, not the order of the limits or the
    // print targets. The dialog is still accepted, so the settings are saved on this way too.
    if (!CheckTexts())
        return;
    // The two test flags exclude each other, so each of the two handlers sets its own and clears
    // the other.
    TestA = true;
    m_testB = false;
    accept();
}

void SettingsDialog::BtnStartTestModeBClick()
{
    if (!CheckTexts())
        return;
    m_testB = true;
    TestA = false;
    accept();
}

namespace
{

// The open dialog of the GDT files, preset with the edit's file; the chosen file goes into it.
void BrowseGdtFile(QWidget *owner, QLineEdit *edit)
{
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("DlgOpen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet can be chosen as well, which the export file needs before the
    // first export.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(GdtFileFilter);
    const QFileInfo current(edit->text());
    // With an empty edit the dialog keeps its own starting folder. Otherwise it opens in the
    // folder of the current file with that name filled in.
    if (!edit->text().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().constFirst());
}

} // namespace

void SettingsDialog::BtnImpFileClick()
{
    BrowseGdtFile(this, EdtImpFile);
}

void SettingsDialog::BtnExpFileClick()
{
    BrowseGdtFile(this, EdtExpFile);
}

void SettingsDialog::BtnPDFPathClick()
{
    QString folder = EdtPDFPath->text();
    // The picker can be accepted with nothing selected and then gives an empty path, which must
    // not wipe the path in the edit.
    if (ExecutePdfDestDialog(this, folder) == QDialog::Accepted && !folder.isEmpty())
        EdtPDFPath->setText(folder);
}

// ---- print configurations -----------------------------------------------------------------------

PrintConfigs *SettingsDialog::SelectedCfg() const
{
    const QListWidgetItem *item = LstCfg->currentItem();
    // Current and selected are separate states in Qt: a row can keep the focus after its selection
    // was removed. Both are required, so such a row counts as no selection.
    if (!item || !item->isSelected())
        return nullptr;
    // The pointer must be read back as the type it was stored from; AddCfgItem stores a
    // PrintConfigs pointer as void. The result stays owned by cfgList and is valid until the node
    // is deleted.
    return static_cast<PrintConfigs *>(item->data(Qt::UserRole).value<void *>());
}

void SettingsDialog::AddCfgItem(PrintConfigs *cfg)
{
    auto *item = new QListWidgetItem(cfg->Name);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(cfg)));
    // Adding a row never runs LstCfgClick, so callers select a row and call the handler once they
    // are done.
    const QSignalBlocker blocker(LstCfg);
    LstCfg->addItem(item);
}

void SettingsDialog::SelectCfgRow(int row)
{
    const QSignalBlocker blocker(LstCfg);
    if (row < 0) {
        // Both steps are needed to end with nothing chosen: the first drops the current row, the
        // second the highlighting.
        LstCfg->setCurrentRow(-1);
        LstCfg->clearSelection();
    } else {
        // Makes the row current and selected in one step, as SelectedCfg asks for both.
        LstCfg->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
}

void SettingsDialog::ShowCfgFlags(const PrintConfigs *cfg)
{
    // Setting the boxes from code does not run ChbPatDataClick (it answers clicks only).
    ChbPatData->setChecked(cfg && cfg->PatData);
    ChbSysDia->setChecked(cfg && cfg->SysDia);
    ChbMAP->setChecked(cfg && cfg->Map);
    ChbPP->setChecked(cfg && cfg->PP);
    ChbMeasData->setChecked(cfg && cfg->MeasData);
}

void SettingsDialog::LstCfgClick()
{
    const PrintConfigs *cfg = SelectedCfg();
    // The pointer serves as a truth value: without a selected configuration the button and the
    // boxes are disabled, and ShowCfgFlags clears the boxes.
    BtnDelete->setEnabled(cfg);
    for (QCheckBox *box : {ChbPatData, ChbSysDia, ChbMAP, ChbPP, ChbMeasData})
        box->setEnabled(cfg);
    ShowCfgFlags(cfg);
}

void SettingsDialog::ChbPatDataClick(QCheckBox *sender)
{
    PrintConfigs *cfg = SelectedCfg();
    if (!cfg)
        return;
    // Copies all five boxes into the node, which is what SavePrintConfigs later writes. It is used
    // twice: for the click itself and again after a refused click is undone.
    const auto take = [this, cfg] {
        cfg->PatData = ChbPatData->isChecked();
        cfg->SysDia = ChbSysDia->isChecked();
        cfg->Map = ChbMAP->isChecked();
        cfg->PP = ChbPP->isChecked();
        cfg->MeasData = ChbMeasData->isChecked();
    };
    take();
    if (cfg->PatData || cfg->SysDia || cfg->Map || cfg->PP || cfg->MeasData)
        return;
    // The clicked box was the last one set. If only Sys/Dia was on ("0|1|0|0|0") and is clicked
    // off, all five are false; it is checked again and the node goes back to its former state.
    // setChecked() raises no click, so this handler does not call itself, and the message comes
    // only once box and node agree.
    sender->setChecked(true);
    take();
    sender->setFocus();
    MsgBoxEx(Text("StrCfgHeadline", "Konfigurierter Ausdruck"),
             Text("StrCfgOneFormat", "Mindestens eine Einstellung muss aktiviert sein."), QString(),
             MB_ICONINFORMATION, this);
}

void SettingsDialog::BtnNewClick()
{
    QString name;
    if (ExecutePrintCfgDialog(this, name) != QDialog::Accepted)
        return;
    auto *cfg = cfgList.Add(new PrintConfigs);
    cfg->Name = name;
    // A new configuration starts with one flag set, so the rule that at least one must be active
    // holds before the first click.
    cfg->PatData = true;
    AddCfgItem(cfg);
    // The new item was appended, so it is the last row. Selecting it and running the handler shows
    // its flags at once.
    SelectCfgRow(LstCfg->count() - 1);
    LstCfgClick();
}

void SettingsDialog::BtnDeleteClick()
{
    PrintConfigs *cfg = SelectedCfg();
    if (!cfg)
        return;
    {
        const QSignalBlocker blocker(LstCfg);
        // takeItem() hands the item over to the caller, who has to delete it. The item goes while
        // its node still exists, so no row ever points to freed memory.
        delete LstCfg->takeItem(LstCfg->currentRow());
    }
    // The first remaining row is selected, or none when the list is empty.
    SelectCfgRow(LstCfg->count() > 0 ? 0 : -1);
    LstCfgClick();
    // The name is read from the node, so this has to come before the node is deleted. The table is
    // changed only by SavePrintConfigs, so Cancel keeps the row. A configuration made and deleted
    // in the same session is noted as well, though it may have no row.
    DeletedCfgs.append(PrintCfgRowName(cfg->Name));
    cfgList.Delete(cfg);
}

// ---- validation ---------------------------------------------------------------------------------

void SettingsDialog::ShowProblem(QWidget *page, QWidget *control, const QString &text)
{
    // A page hidden in this mode is shown, so that the user can mend what it holds.
    PgcSettings->setTabVisible(PgcSettings->indexOf(page), true);
    // The page is brought to the front before the focus is set, since a control on a covered page
    // cannot take it. The message comes last, so the user is back at the control when it closes.
    PgcSettings->setCurrentWidget(page);
    control->setFocus();
    MsgBox(text, MB_ICONWARNING, this);
}

bool SettingsDialog::CheckTexts()
{
    // The page stands beside each edit so that ShowProblem can open it. A new text edit that is
    // stored in the settings table has to be added here to be checked.
    const std::pair<QWidget *, QLineEdit *> texts[] = {
        {TshDoctor, EdtName},    {TshDoctor, EdtStreet},       {TshDoctor, EdtCity},
        {TshDoctor, EdtPhone},   {TshDoctor, EdtFax},          {TshImpExp, EdtImpFile},
        {TshImpExp, EdtExpFile}, {TshPrintOptions, EdtPDFPath}};
    const TextStorageCheck check(siLang->Dispatcher());
    for (const auto &[page, edit] : texts) {
        // The edits hold no more than their rows do.
        const QString problem = check.Problem(edit->text());
        if (!problem.isEmpty()) {
            // The first problem ends the check, so the user sees one message at a time.
            ShowProblem(page, edit, problem);
            return false;
        }
    }
    return true;
}

bool SettingsDialog::ValidateSettings()
{
    if (!CheckTexts())
        return false;
    const QString order = Text(
        "StrLimitsOrder", "Die Grenzwerte müssen in absteigender Reihenfolge eingegeben werden.");
    // Equal values are refused too, so each class keeps a range of its own. With 1.0, 0.9 and 0.9
    // this test passes and the next one fails, with the focus on Edt2, the upper edit of the pair.
    if (Edt2->AsFloat() >= Edt1->AsFloat()) {
        ShowProblem(TshRating, Edt1, order);
        return false;
    }
    if (Edt3->AsFloat() >= Edt2->AsFloat()) {
        ShowProblem(TshRating, Edt2, order);
        return false;
    }
    if (!ChbDestPDF->isChecked() && !ChbDestPrinter->isChecked()) {
        ShowProblem(TshPrintOptions, ChbDestPrinter,
                    Text("StrNoDestination", "Mindestens ein Druck-Ziel muss aktiviert sein."));
        return false;
    }
    // The folder matters only while the PDF target is on; an old path may stay in the edit
    // otherwise. An empty path is no folder and is refused here.
    if (ChbDestPDF->isChecked() && !QFileInfo(EdtPDFPath->text()).isDir()) {
        ShowProblem(TshPrintOptions, EdtPDFPath,
                    QLatin1Char('<') + EdtPDFPath->text() + QLatin1Char('>') +
                        Text("StrNoFolder", " ist kein gültiges Verzeichnis."));
        return false;
    }
    return true;
}

// ---- saving -------------------------------------------------------------------------------------

void SettingsDialog::Store(const QString &row, const QString &content)
{
    // A row that cannot be stored is only noted, so the remaining settings still get their turn.
    // ReportFailedSettings names them all at the end.
    if (!DMMain || !DMMain->SetSetting(row, content))
        m_failedSettings.append(row);
}

void SettingsDialog::StoreUserValue(const QString &key, const QString &value)
{
    // The store skips a write it cannot make without a word: reading the value back tells.
    bool stored = false;
    if (RegSettings) {
        try {
            RegSettings->WriteString(key, value);
            // Covers a refused write, and an exception from either call leads to the same result.
            // Failed keys are listed in their readable form among the failed rows.
            stored = RegSettings->ReadString(key) == value;
        } catch (const std::exception &) {
            stored = false;
        }
    }
    if (!stored)
        m_failedSettings.append(UserValueName(key));
}

void SettingsDialog::StoreUserFlag(const QString &key, bool value)
{
    bool stored = false;
    if (RegSettings) {
        try {
            RegSettings->WriteInteger(key, value ? 1 : 0);
            // The flag is stored as 0 or 1 and must read back as exactly that number.
            stored = RegSettings->ReadInteger(key) == (value ? 1 : 0);
        } catch (const std::exception &) {
            stored = false;
        }
    }
    if (!stored)
        m_failedSettings.append(UserValueName(key));
}

void SettingsDialog::SaveLink(LinkDevice device, QComboBox *ports, QCheckBox *autoUsb,
                              const LinkSetting &loaded, int loadedIndex)
{
    // The stored port stays while its entry is still selected ("COM1" stays "COM1", though the
    // list calls it /dev/ttyS0) or while nothing is selected (the stored device is not attached
    // now): an untouched dialog never changes an interface.
    const int index = ports->currentIndex();
    // If COM1 was loaded and found at index 0 as /dev/ttyS0, index 0 still writes "COM1". Choosing
    // index 1 writes that entry's text, and index -1 writes the loaded port again.
    const QString port = index >= 0 && index != loadedIndex ? ports->currentText() : loaded.Port;
    const bool automatic = autoUsb->isChecked();
    StoreUserValue(LinkPortKey(device), port);
    StoreUserFlag(LinkAutoUsbKey(device), automatic);
    // Compares with the setting as it was loaded, so choosing another port and going back again
    // counts as no change.
    if (LinkSettingChanged(loaded, automatic, port))
        InterfaceChanged = true;
}

void SettingsDialog::SaveLimits(const QString &prefix, const std::array<IntEdit *, 15> &edits)
{
    const std::array<QString, 15> rows = LimitRowNames(prefix);
    // The texts are stored as they stand in the edits, paired with the rows by index alone.
    for (size_t index = 0; index < rows.size(); ++index)
        Store(rows[index], edits[index]->text());
}

void SettingsDialog::SavePrintConfigs()
{
    // Nothing to write and nothing to remove, so no transaction is opened. This is also the way
    // out in modes that show no configurations.
    if (cfgList.IsEmpty() && DeletedCfgs.isEmpty())
        return;
    // Deletions and updates share one transaction of their own, so either all of them take effect
    // or none. The rows written by Store are not part of it.
    FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
    // Deleted rows go first: a configuration deleted and made again under its name, or one of
    // two of the same name deleted, keeps its row.
    if (!DeletedCfgs.isEmpty()) {
        FbQuery remove(transaction, QStringLiteral("delete from settings where name = :name"));
        for (const QString &row : std::as_const(DeletedCfgs)) {
            // One prepared statement serves all names, with the parameter set anew before each
            // execution.
            remove.setParam(QStringLiteral("name"), row);
            remove.execute();
        }
    }
    if (!cfgList.IsEmpty()) {
        FbQuery store(transaction, QStringLiteral("update or insert into settings (name, content) "
                                                  "values (:name, :content)"));
        ListNode *cursor;
        cfgList.ResetIterator(cursor);
        while (cfgList.Iterate(cursor)) {
            // The cast holds because this file adds nothing but PrintConfigs nodes to cfgList.
            const auto *cfg = static_cast<const PrintConfigs *>(cursor);
            store.setParam(QStringLiteral("name"), PrintCfgRowName(cfg->Name));
            store.setParam(QStringLiteral("content"), PrintCfgContent(*cfg));
            store.execute();
        }
    }
    transaction.commit(); // a failure above leaves with the transaction rolled back
}

void SettingsDialog::ReportFailedSettings()
{
    if (m_failedSettings.isEmpty())
        return;
    // One name per line below the heading. The message belongs to the parent, because the dialog
    // itself is already closed while it saves.
    MsgBox(Text("StrNotStored", "Folgende Einstellungen konnten nicht gespeichert werden:") +
               QStringLiteral("\r\n") + m_failedSettings.join(QStringLiteral("\r\n")),
           MB_ICONWARNING, parentWidget());
}

void SettingsDialog::SaveSettings()
{
    // Starts afresh, so that failures of an earlier save are not reported again.
    m_failedSettings.clear();
    Store(QStringLiteral("DOCNAME"), EdtName->text());
    Store(QStringLiteral("DOCSTREET"), EdtStreet->text());
    Store(QStringLiteral("DOCCITY"), EdtCity->text());
    Store(QStringLiteral("DOCPHONE"), EdtPhone->text());
    Store(QStringLiteral("DOCFAX"), EdtFax->text());
    Store(QStringLiteral("IMPFILE"), EdtImpFile->text());
    Store(QStringLiteral("EXPFILE"), EdtExpFile->text());
    StoreFlag(QStringLiteral("PDF_WITH_GDT"), ChbPdfWithGdt->isChecked());
    StoreFlag(QStringLiteral("PERMANENT_GDT_EXPORT"), ChbPermanentGDTExport->isChecked());
    // The three limits are stored in every mode, as they are loaded and checked in every mode.
    Store(QStringLiteral("LIMIT_1"), AbiLimitText(Edt1->AsFloat()));
    Store(QStringLiteral("LIMIT_2"), AbiLimitText(Edt2->AsFloat()));
    Store(QStringLiteral("LIMIT_3"), AbiLimitText(Edt3->AsFloat()));
    StoreFlag(QStringLiteral("DEST_PRINTER"), ChbDestPrinter->isChecked());
    StoreFlag(QStringLiteral("MONOCHROME"), ChbMonochrome->isChecked());
    StoreFlag(QStringLiteral("DEST_PDF"), ChbDestPDF->isChecked());
    Store(QStringLiteral("PDFPATH"), EdtPDFPath->text());

    // Rows of a mode that is not active stay as they are: its widgets were never loaded, and
    // saving them would overwrite stored values with empty ones.
    if (Apps & App8617) {
        SaveLink(LinkDevice::Recorder, Cmb8617ComPort, Chb8617AutoUSB, F8617Link, F8617PortIndex);
        StoreUserFlag(OldCommandSetKey, Chb8617OldCommandSet->isChecked());
        SaveLimits(RecorderLimitPrefix, Edt8617Limits);
        StoreFlag(QStringLiteral("8617_COVER_CURVE"), ChbCover->isChecked());
        StoreFlag(QStringLiteral("8617_LIMITS_SYS_DIA_MAP_PP"), ChbLimits->isChecked());
    }
    if (Apps & AppVelun) {
        SaveLink(LinkDevice::HomeMonitor, CmbVelunComPort, ChbVelunAutoUSB, VelunLink,
                 m_velunPortIndex);
        SaveLimits(MonitorLimitPrefix, EdtVelunLimits);
        StoreFlag(QStringLiteral("VUQ_COVER_CURVE"), ChbVuqCover->isChecked());
        StoreFlag(QStringLiteral("VUQ_LIMITS_SYS_DIA_MAP_PP"), ChbVuqLimits->isChecked());
    }

    try {
        SavePrintConfigs();
    } catch (...) {
        // The failures gathered so far are shown before the exception goes on, as the report at
        // the end is not reached then. CURRENT_CFG is not written in this case either.
        ReportFailedSettings();
        throw;
    }
    // Written after the configurations, so the name refers to a row that is already stored. With
    // nothing selected the former value stays.
    if (const PrintConfigs *cfg = SelectedCfg())
        Store(QStringLiteral("CURRENT_CFG"), cfg->Name);
    ReportFailedSettings();
}

// ---- the dialog as a whole ----------------------------------------------------------------------

int ExecuteSettingsDialog(QWidget *owner, bool &testA, bool &interfaceChanged, bool &testB)
{
    SettingsDialog dialog(owner);
    // Has to be set before LoadSettings, which reads it to choose the page to open.
    dialog.m_testB = testB;
    // Loaded before LoadSettings, because LoadLink asks whether the driver is there to list the
    // USB devices. It stays loaded until the function ends, the saving included.
    const FtdiLibUse ftdi;
    dialog.LoadSettings();
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // Saving comes before the results are read, since SaveLink is what sets InterfaceChanged.
        // After Cancel the three references keep the caller's values.
        dialog.SaveSettings();
        testA = dialog.TestA;
        testB = dialog.m_testB;
        interfaceChanged = dialog.InterfaceChanged;
    }
    return result;
}
