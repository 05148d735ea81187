/*
 * Converts text between cp1251 and QString, with a new converter for each call, so no state
 * carries over; the list forms convert line by line and keep the order.
 */
#include "gui/qt_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace norvik::gui {

QString ToQ(std::string_view cp1251) {
  QStringDecoder decode("windows-1251");
  return decode(QByteArrayView(cp1251.data(), static_cast<qsizetype>(cp1251.size())));
}

std::string FromQ(const QString& text) {
  QStringEncoder encode("windows-1251");
  const QByteArray bytes = encode(text);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString MessageToQ(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    // Stateless makes a sequence cut off at the end an error: a lone 0xCF, a UTF-8 lead byte,
    // falls through to cp1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy; storing it as a QString runs the decoding, which hasError
    // needs.
    QString as_utf8 = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) return as_utf8;
  }
  return ToQ(text);
}

QStringList ToQ(const std::vector<std::string>& lines) {
  QStringList r;
  r.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& l : lines) r << ToQ(l);
  return r;
}

std::vector<std::string> FromQ(const QStringList& lines) {
  std::vector<std::string> r;
  r.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& l : lines) r.push_back(FromQ(l));
  return r;
}

}  // namespace norvik::gui
