/*
 * Shows a modal Qt save dialog set up from TSaveDialog's fields and, when the user accepts it,
 * stores the chosen path in FileName.
 */
#include "platform/ui/SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform::ui {

TSaveDialog::TSaveDialog(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

bool TSaveDialog::Execute()
{
    QFileDialog dlg(qobject_cast<QWidget*>(parent()), Title);
    dlg.setObjectName(objectName());
    // Qt's own dialog on every desktop: the same behaviour everywhere, and tests can drive it.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!Filter.isEmpty()) dlg.setNameFilter(Filter);
    dlg.setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty()) dlg.setDirectory(InitialDir);
    // Without InitialDir, the dialog opens FileName's folder if that folder exists, and only the
    // name part is preselected; FileName /tmp/a.xlsx gives folder /tmp and name a.xlsx.
    if (!FileName.isEmpty()) {
        const QFileInfo fi(FileName);
        if (InitialDir.isEmpty() && fi.dir().exists()) dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
    // Cancelling, or accepting with no selection, leaves FileName unchanged.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    FileName = dlg.selectedFiles().constFirst();
    return true;
}

}   // namespace platform::ui
