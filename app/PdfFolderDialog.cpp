/*
 * Builds a modal folder picker around a tree view on a file-system model and hands the chosen path
 * back through a reference. ExecutePdfDestDialog drives it: it preselects the caller's folder, or
 * the home folder if that fails, runs the dialog and reads the tree only after OK. SelectFolder
 * and SelectedFolder both work on the tree's current index, so the preselected folder is also the
 * answer when the user just presses OK.
 */
#include "PdfFolderDialog.h"

#include "DataModule.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace
{

const QString FormName = QStringLiteral("FrmPDFDest");

// Null while there is no data module; the translator is then built with a null dispatcher.
LanguageSwitcher *Dispatcher()
{
    return DMMain ? DMMain->siLangDispatcher : nullptr;
}

} // namespace

PdfFolderDialog::PdfFolderDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("PDF-Zielpfad festlegen"));
    // The widgets are made before the translator, so that they exist when Apply runs.
    CreateComponents();
    siLang = new FormTranslator(FormName, this, Dispatcher());
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->Apply();
}

PdfFolderDialog::~PdfFolderDialog() = default;

void PdfFolderDialog::CreateComponents()
{
    LblInfo = new QLabel(
        QStringLiteral(
            "Wählen Sie den Zielordner aus, in dem Sie Ihre PDF-Dateien ablegen wollen."),
        this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);

    // The whole file system stands in for the desktop's namespace; folders only, hidden ones too.
    m_model = new QFileSystemModel(this);
    // No file flag is set, so files stay out of the tree; the entries "." and ".." are left out as
    // well.
    m_model->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    // The model starts reading folders only once it has a root path.
    m_model->setRootPath(QDir::rootPath());
    TrvFolders = new QTreeView(this);
    TrvFolders->setObjectName(QStringLiteral("TrvFolders"));
    TrvFolders->setModel(m_model);
    TrvFolders->setRootIndex(m_model->index(QDir::rootPath()));
    TrvFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    TrvFolders->setHeaderHidden(true);
    // Column 0 is the name; size, type and date follow and are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        TrvFolders->hideColumn(column);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(LblInfo);
    column->addWidget(TrvFolders, 1);
    column->addLayout(buttons);
    resize(420, 460);

    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool PdfFolderDialog::SelectFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // A relative path is resolved against the working directory before the model looks it up.
    const QModelIndex index = m_model->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    TrvFolders->setCurrentIndex(index);
    // Scrolling also opens the parent folders, without which a deep folder would stay out of
    // sight.
    TrvFolders->scrollTo(index);
    return true;
}

QString PdfFolderDialog::SelectedFolder() const
{
    const QModelIndex index = TrvFolders->currentIndex();
    return index.isValid() ? m_model->filePath(index) : QString();
}

int ExecutePdfDestDialog(QWidget *owner, QString &folder)
{
    PdfFolderDialog dialog(owner);
    if (!dialog.SelectFolder(folder))
        dialog.SelectFolder(QDir::homePath());
    const int result = dialog.exec();
    // Cancel leaves the caller's folder as it was. After OK it can be empty when nothing was
    // selected, so callers have to check.
    if (result == QDialog::Accepted)
        folder = dialog.SelectedFolder();
    return result;
}
