// Code page 1251 <-> QString: the one place where the window's text meets the core's.
// Everything the core holds is cp1251; every widget holds a QString.
#pragma once
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::gui {

// cp1251 bytes as a QString.
QString ToQ(std::string_view cp1251);
// A QString as cp1251; a character with no cp1251 form becomes "?".
std::string FromQ(const QString& text);
// A message of the core for a message box: cp1251, the file names in it included. A text
// that is valid UTF-8 and not plain ASCII is still read as UTF-8 (a text passed on from a
// library; cp1251 Cyrillic words practically never are), any other as cp1251.
QString MessageToQ(std::string_view text);
// Lines of cp1251 text as a QStringList, and back.
QStringList ToQ(const std::vector<std::string>& lines);
std::vector<std::string> FromQ(const QStringList& lines);

}  // namespace norvik::gui
