#pragma once

#include <memory>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace qel {

class Action;
class ClientDataSet;
class TQELContext;

// The report box: the period of a report (a preset list, a start and an end date,
// each of which may be left open), optional sort and statistic choices, and the
// generate button. The chosen period lives in its condition dataset, one row with
// "FromTime" and "ToTime" (NULL when open), which the data module reads.
class TCreateReportBox : public QWidget {
    Q_OBJECT
public:
    explicit TCreateReportBox(QWidget* parent = nullptr);
    ~TCreateReportBox() override;

    void SetQELContext(const TQELContext* context) { m_context = context; }
    const TQELContext* GetQELContext() const { return m_context; }

    bool SortOptionVisible() const { return m_sortVisible; }
    void SetSortOptionVisible(bool visible);
    bool StatisticOptionVisible() const { return m_statisticVisible; }
    void SetStatisticOptionVisible(bool visible);

    // Builds the period controls, binds the generate button to `generate` (and a
    // second button to `second` when given) and hands back the condition dataset,
    // which the box owns until FreeCreateReportComponentUI.
    void InitCreateReportComponentUI(Action* generate, Action* second, ClientDataSet*& conditions);
    void FreeCreateReportComponentUI();
    bool Initialized() const { return m_ui != nullptr; }

    // Period presets, by index: "自定义", "今天", "本周", "本月", "本年", "不限" (no bounds).
    enum Preset { Custom, Today, ThisWeek, ThisMonth, ThisYear, Unbounded };
    QComboBox* PeriodChoice() const;
    QCheckBox* FromCheck() const;
    QDateEdit* FromDate() const;
    QCheckBox* ToCheck() const;
    QDateEdit* ToDate() const;
    QComboBox* SortChoice() const;      // "升序" / "降序"
    QComboBox* StatisticChoice() const; // "按日" / "按月"

private:
    struct Ui;
    void applyPreset(int index);
    void writeConditions();

    const TQELContext* m_context = nullptr;
    bool m_sortVisible = false;
    bool m_statisticVisible = false;
    std::unique_ptr<Ui> m_ui;
};

} // namespace qel
