#pragma once

#include <QString>

class QWidget;

namespace qel {

// A screen's help page: the UTF-8 text file help/NAME.txt in the program folder
// (NAME is the snap-in's name, "merchclass"), which an administrator may edit. It
// says what the screen is for, its main steps and its keys.
QString helpPagePath(const QString& name);

// Shows the help page `name` in a dialog of its own (through runModal), titled
// "帮助 - CAPTION". A page that is missing or cannot be read is said in a prompt
// naming the file. False when no page was shown.
bool showHelpPage(QWidget* parent, const QString& name, const QString& caption);

} // namespace qel
