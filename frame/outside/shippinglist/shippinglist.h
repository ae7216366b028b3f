#pragma once

// The shipping-list print element: prints the one-row shipping list of an order
// (the order desk's cdsRpOrderShipping) on a named printer, laid out as the small
// setup dialog last chose. The choices are kept in "ShippingList.ini" in the
// program folder, so every operator of the workstation prints alike.

#include "dataset/datapacket.h"

#include <QString>

class QWidget;

namespace qel::shippinglist {

inline constexpr const char* kLayoutFileName = "ShippingList.ini";

enum class TPaper { A4, A5, B5, Custom };

struct TShippingListLayout {
    TPaper Paper = TPaper::A5;
    double PaperWidth = 148; // millimetres, for a custom paper
    double PaperHeight = 210;
    bool Landscape = true;
    double LeftMargin = 12; // millimetres
    double TopMargin = 10;
    int FontSize = 11; // points
    int Copies = 1;
};

// Limits of the setup's values: what the dialog offers and what a file may hold.
inline constexpr double kMinPaper = 50, kMaxPaper = 420;
inline constexpr double kMaxMargin = 50;
inline constexpr int kMinFontSize = 6, kMaxFontSize = 24;
inline constexpr int kMaxCopies = 9;

// The layout of the program folder's file; a missing file, key or a value out of
// its range gives the default of that value.
TShippingListLayout LoadShippingListLayout();
// Throws ConfigError when the file cannot be written.
void SaveShippingListLayout(const TShippingListLayout& layout);

// Prints the first row of `data` (the fields of cdsRpOrderShipping, found without
// regard to case; each field's label heads its value) on the printer called
// `printerName`, through the named-printer seam. False with `error` set when the
// printer is unknown or cannot print, or when there is no row.
bool PrintShippingList(const DataPacket& data, const QString& printerName,
                       QString* error = nullptr);

// "配送单设置": the layout setup; on "确定" the choices are saved. True when saved.
bool ShippingListReportPrintSet(QWidget* parent = nullptr);

} // namespace qel::shippinglist
