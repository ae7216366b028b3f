#pragma once

#include <QString>

// The system's own texts that several screens show: message box titles and the
// prompts more than one module uses. One place, so that a title cannot drift.
namespace qel::texts {

// --- message box titles --------------------------------------------------------

inline const QString kErrorTitle = QStringLiteral("错误");
inline const QString kErrorInfoTitle = QStringLiteral("错误信息");
inline const QString kWarningTitle = QStringLiteral("警告");
inline const QString kPromptTitle = QStringLiteral("提示信息");
inline const QString kHintTitle = QStringLiteral("操作提示");
inline const QString kConfirmTitle = QStringLiteral("请确认");

// --- prompts -------------------------------------------------------------------

inline const QString kProductName = QStringLiteral("QEL 票务客户端");
inline const QString kSystemErrorRetry = QStringLiteral("系统错误，请重新操作！");
inline const QString kCodeTaken = QStringLiteral("\"编号\"重复，请重新输入！");

// A period whose start lies after its end; the reports use two spellings.
inline const QString kStartAfterDeadline = QStringLiteral("起始时间不可以晚于截止时间！");
inline const QString kStartAfterEnd = QStringLiteral("起始时间不可以晚于结束时间!");

// An order whose source was reassigned before: the order source refuses another try.
inline const QString kOrderChangedBefore = QStringLiteral("订单信息已修改，请勿重复操作");

inline const QString kChooseShow = QStringLiteral("请选择演出！");
inline const QString kChooseShowFirst = QStringLiteral("请先选择演出！");
inline const QString kNoRecords = QStringLiteral("无记录,请重新选择查询条件！");
// The same prompt as some reports show it, with a trailing blank.
inline const QString kNoRecordsBlank = QStringLiteral("无记录,请重新选择查询条件！ ");

// Why a list screen's action is off (its tool tip).
inline const QString kListNotRead = QStringLiteral("列表尚未读取");
inline const QString kNoRightToChange = QStringLiteral("没有修改的权限");

} // namespace qel::texts
