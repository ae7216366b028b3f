#include "uCDSellClass.h"

#include "adapters/changelog.h"
#include "adapters/tcasell.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "uUISellClassProp.h"

#include <memory>
#include <QDateTime>

using namespace qel;

namespace {

const QString kPromptTitle = QStringLiteral("提示信息");
const QString kCodeTaken = QStringLiteral("\"编号\"重复，请重新输入！");

FieldDef field(const char* name, FieldType type, int size, const char* label, bool required) {
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    def.displayLabel = QString::fromUtf8(label);
    def.required = required;
    return def;
}

// The persistent fields of the class list: labels, required flags and
// visibility are kept whenever the server's packet replaces the rows.
QList<FieldDef> sellClassFields() {
    QList<FieldDef> fields = {
        field("NODECODE", FieldType::String, 2, "", true),
        field("SELLCLASSCODE", FieldType::String, 4, "种类编号", true),
        field("CNAME", FieldType::String, 20, "名称(中文)", true),
        field("ENAME", FieldType::String, 20, "名称(英文)", false),
        field("CREATEUSER", FieldType::String, 8, "创建人", false),
        field("CREATETIME", FieldType::DateTime, 0, "创建时间", false),
        field("DESCRIPTION", FieldType::String, 255, "描述", false),
        field("OWNERCODE", FieldType::String, 5, "", false),
    };
    fields[0].visible = false;
    return fields;
}

} // namespace

TCDSellClass::TCDSellClass(QObject* owner)
    : QObject(owner), cdsSellClass(new ClientDataSet(this)), QELActionList1(new ActionList(this)),
      actAdd(QELActionList1->add(QStringLiteral("actAdd"), QStringLiteral(" 新建 "))),
      actModifiy(QELActionList1->add(QStringLiteral("actModifiy"), QStringLiteral(" 编辑 "))),
      actDel(QELActionList1->add(QStringLiteral("actDel"), QStringLiteral("删除"))),
      actRetrieve(QELActionList1->add(QStringLiteral("actRetrieve"), QStringLiteral(" 刷新 "))),
      actHelp(QELActionList1->add(QStringLiteral("actHelp"), QStringLiteral(" 帮助 "))),
      actClose(QELActionList1->add(QStringLiteral("actClose"), QStringLiteral(" 关闭 "))),
      actSave(QELActionList1->add(QStringLiteral("actSave"), QStringLiteral("确定"))),
      actPassword(QELActionList1->add(QStringLiteral("actPassword"), QStringLiteral("重置口令"))),
      actGetSellClass(
          QELActionList1->add(QStringLiteral("actGetSellClass"), QStringLiteral("卖品种类"))) {
    setObjectName(QStringLiteral("CDSellClass"));
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
    cdsSellClass->setObjectName(QStringLiteral("cdsSellClass"));
    // Define the fields, then close: the list is open only once the server filled it.
    cdsSellClass->CreateDataSet(sellClassFields());
    cdsSellClass->Close();

    actGetSellClass->setOnExecute([this](Action&) { actGetSellClassExecute(); });
    actRetrieve->setOnExecute([this](Action&) { actRetrieveExecute(); });
    actAdd->setOnExecute([this](Action&) { actAddExecute(); });
    actModifiy->setOnExecute([this](Action&) { actModifiyExecute(); });
    actDel->setOnExecute([this](Action&) { actDelExecute(); });
    actSave->setOnExecute([this](Action&) { actSaveExecute(); });

    actAdd->setOnUpdate(
        [this](Action& a) { a.setEnabled(cdsSellClass->Active() && scopeMayChangeClasses()); });
    const auto needsRecord = [this](Action& a) {
        a.setEnabled(cdsSellClass->Active() && scopeMayChangeClasses() &&
                     cdsSellClass->RecordCount() > 0);
    };
    actModifiy->setOnUpdate(needsRecord);
    actDel->setOnUpdate(needsRecord);
}

TCDSellClass::~TCDSellClass() = default;

QWidget* TCDSellClass::screen() const {
    return qobject_cast<QWidget*>(parent());
}

bool TCDSellClass::scopeMayChangeClasses() const {
    const QString& scope = QELContext.UserScope;
    if (scope == QLatin1String("A") || scope == QLatin1String("C"))
        return true;
    return scope == QLatin1String("G") && QELContext.GroupCode == QELContext.GetOwnerCode();
}

// --- loading -------------------------------------------------------------------

void TCDSellClass::actGetSellClassExecute() {
    try {
        HourglassCursor wait;
        TCASell adapter;
        cdsSellClass->SetData(adapter.GetSellClass(QELContext.AsString()));
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), QStringLiteral("错误"));
    }
}

void TCDSellClass::actRetrieveExecute() {
    actGetSellClassExecute();
}

// --- add and edit --------------------------------------------------------------

void TCDSellClass::actAddExecute() {
    runEditFlow(true);
}

void TCDSellClass::actModifiyExecute() {
    runEditFlow(false);
}

void TCDSellClass::runEditFlow(bool isNew) {
    try {
        editInDialog(isNew);
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), QStringLiteral("错误"));
    }
}

void TCDSellClass::editInDialog(bool isNew) {
    const auto dialog = std::make_unique<TUISellClassProp>(*this, screen());
    UISellClassProp = dialog.get();
    SetDataSetReadOnly(isNew);
    if (isNew) {
        cdsSellClass->Insert();
        cdsSellClass->FieldByName(QStringLiteral("CREATETIME"))
            .SetAsDateTime(QDateTime::currentDateTime());
        cdsSellClass->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
        cdsSellClass->FieldByName(QStringLiteral("CREATEUSER")).SetAsString(QELContext.UserCode);
        cdsSellClass->FieldByName(QStringLiteral("OWNERCODE"))
            .SetAsString(QELContext.GetOwnerCode());
    } else {
        cdsSellClass->Edit();
    }
    if (runModal(*dialog) != QDialog::Accepted) {
        // Drops the unsaved new record and any posted but unsent change.
        cdsSellClass->Cancel();
        cdsSellClass->CancelUpdates();
    }
    UISellClassProp = nullptr;
}

void TCDSellClass::SetDataSetReadOnly(bool isNew) {
    cdsSellClass->FieldByName(QStringLiteral("SELLCLASSCODE")).SetReadOnly(!isNew);
}

bool TCDSellClass::ValidData(QObject* /*sender*/) {
    if (const auto empty = firstEmptyRequiredField(*cdsSellClass)) {
        ShowPromptMessage(QStringLiteral("\"%1\"不能为空!").arg(empty->DisplayLabel()),
                          kPromptTitle);
        return false;
    }
    return true;
}

void TCDSellClass::actSaveExecute() {
    TUISellClassProp* const dialog = UISellClassProp;
    if (!dialog || !ValidData(dialog))
        return;
    try {
        cdsSellClass->Post();
    } catch (const Error&) {
        ShowPromptMessage(kCodeTaken, kPromptTitle);
        return;
    }
    if (!hasChangesToSend(*cdsSellClass)) {
        cdsSellClass->CancelUpdates();
        dialog->reject();
        return;
    }
    try {
        switch (sendChanges()) {
        case SendResult::Stored:
            ShowPromptMessage(dialog->windowTitle() + QStringLiteral("成功！"), kPromptTitle);
            dialog->accept();
            break;
        case SendResult::Refused:
            ShowPromptMessage(kCodeTaken, kPromptTitle);
            break;
        case SendResult::Failed:
            break; // the error box said why; the change stays posted for another try
        }
    } catch (const std::exception&) {
        ShowErrorMessage(QStringLiteral("系统错误，请重新操作！"), QStringLiteral("错误信息"));
    }
}

// --- sending and deleting ----------------------------------------------------------

bool TCDSellClass::SetSellClass() {
    return sendChanges() == SendResult::Stored;
}

TCDSellClass::SendResult TCDSellClass::sendChanges() {
    if (!hasChangesToSend(*cdsSellClass)) {
        cdsSellClass->CancelUpdates();
        return SendResult::Stored;
    }
    try {
        HourglassCursor wait;
        TCASell adapter;
        if (!adapter.SetSellClass(QELContext.AsString(), cdsSellClass->Delta()))
            return SendResult::Refused;
        cdsSellClass->MergeChangeLog();
        return SendResult::Stored;
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), QStringLiteral("错误"));
        return SendResult::Failed;
    }
}

void TCDSellClass::actDelExecute() {
    if (ShowConfirmMessage(QStringLiteral("您确定要删除这个种类吗？"), QStringLiteral("请确认")) !=
        kMessageYes)
        return;
    try {
        cdsSellClass->Delete();
        // A delete the server did not take is undone, so the list shows what is stored.
        if (!SetSellClass())
            cdsSellClass->CancelUpdates();
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), QStringLiteral("错误"));
    }
}
