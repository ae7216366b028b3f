#pragma once

#include <functional>

// The data module every report with a report box shares: the login context, the
// generate action, the report dataset with its alias, the period and code-list
// checks of CreateReport with the member's prompts, and the common report run. A
// member gives its differences as a ReportModuleKind and its query and report as
// overrides.

#include "reportframe.h"
#include "searchproductbox.h"
#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <QObject>
#include <QString>

namespace qel {

class TCreateReportBox;
class TQELVTUser;
class TVShowReport;

// A prompt and its title; no text: no prompt (and no check).
struct ReportPrompt {
    QString text;
    QString title;
};

// What sets one report's data module apart.
struct ReportModuleKind {
    const char* dataModuleName; // objectName of the data module
    const char* aliasName;      // the name the layout reads cdsReport under
    ReportPrompt periodOrder;   // the period ends before it starts
    ReportPrompt noUsers;       // no staff member chosen (only where users are chosen)
    ReportPrompt noProducts;    // no performance chosen (only where performances are)
    ReportPrompt noRows;        // the query found nothing
};

// The controls of its form the data module reads; those a form lacks stay null.
struct ReportControls {
    TCreateReportBox* reportBox = nullptr;
    TSearchProductBox* products = nullptr;
    TQELVTUser* users = nullptr;
    TVShowReport* preview = nullptr; // an embedded preview
};

class TCDReportModule : public QObject {
    Q_OBJECT
public:
    ~TCDReportModule() override;

    TQELContext QELContext;
    ActionList QELActionList1;
    Action* actGetReport;
    ClientDataSet cdsReport;
    TRpAlias RpAlias1; // kind.aliasName -> cdsReport

    // Keeps the context string the host handed over for the server calls.
    void SetContext(const QString& context);
    // With a context: the report box with the generate action, the performances of
    // the search box, then the member's own lists.
    void PrepareInitData();
    void actGetReportExecute();
    // The period, then the chosen staff and performances, each with the member's
    // prompt, the query and the empty prompt; true when the report can be shown.
    bool CreateReport();
    virtual void ShowReport() = 0;
    QString GenerateMultiProductCodeStr() const;
    QString GenerateMultiUserCodeStr() const;

protected:
    TCDReportModule(const ReportModuleKind& kind, const ReportControls& controls);

    // The member's query over the checked period and the code lists its kind asks
    // for (empty otherwise): the row count, or -1 when it failed and said so.
    virtual int QueryReport(const ReportPeriod& period, const QString& userCodes,
                            const QString& productCodes) = 0;
    // Once rows came back: whether the report can be shown.
    virtual bool ReportReady() { return !cdsReport.IsEmpty(); }
    // What PrepareInitData loads besides the report box and the performances.
    virtual void PrepareOwnData() {}

    // The login's name and the period of the last CreateReport, as the layouts read them.
    ReportParameters reportParameters() const;
    // The report run of `templateName` over cdsReport with those parameters (and the
    // embedded preview, if any).
    ReportRun reportRun(const char* templateName);

    const QString& contextString() const { return m_context; }
    const ReportPeriod& period() const { return m_period; }
    const ReportControls& controls() const { return m_controls; }

private:
    const ReportModuleKind m_kind;
    const ReportControls m_controls;
    ClientDataSet* m_conditions = nullptr; // the report box's, while it is built
    QString m_context;
    ReportPeriod m_period;
};

// The settings every report form gives its performance search box (check boxes,
// buttons to check all and none, the place choice) and its report box (no
// statistics option), both working on the data module's context.
void setUpSearchProductBox(TSearchProductBox& box, const TQELContext& context,
                           FilterProductSQL filter);
void setUpCreateReportBox(TCreateReportBox& box, const TQELContext& context,
                          bool sortOptionVisible);
// The performance side of a report form built in code: in the panel named
// `panelName`, the search box above "Panel2", whose row holds what `beforeBox` puts
// there (made in "Panel2", may be none) and "Panel1" with the report box.
struct PerformancePanel {
    QWidget* panel;
    TSearchProductBox* searchBox;
    QWidget* bottom;   // "Panel2"
    QWidget* boxPanel; // "Panel1"
    TCreateReportBox* reportBox;
};
PerformancePanel
buildPerformancePanel(QWidget& form, const QString& panelName,
                      const std::function<QWidget*(QWidget& bottom)>& beforeBox = {});

// The staff tree of the reports that choose staff: groups captioned "(总中心)" or
// "(分中心)", user codes shown, groups expanded, empty groups hidden.
void setUpStaffTree(TQELVTUser& tree);

} // namespace qel
