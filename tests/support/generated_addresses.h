// Free-text addresses made from the sample classifier's streets, in the shapes operators
// type them (types before or after names, house and flat words, postal indexes, a letter
// dropped, lower case), deterministically: the i-th address is always the same.
#pragma once
#include <string>
#include <vector>

#include "classifier/fb/query.h"
#include "session/session.h"

namespace norvik::test {

// count addresses (cp1251), every 37th one empty.
inline std::vector<std::string> GeneratedAddresses(Session& s, int count) {
  struct Street {
    std::string street, street_type, town, town_type;
    int32_t index;
  };
  std::vector<Street> streets;
  fb::Query q(s.Cls().Connection());
  q.SetSQL(
      "select n.NAME, so.SOCR, tn.NAME, ts.SOCR, c.IDX from CLADR2 c "
      "join CLNAME n on n.IDN = c.IDN join CLSOCR so on so.IDS = c.IDS "
      "join CLADR2 t on t.CODREG = c.CODREG and t.CODDISTR = c.CODDISTR and "
      "t.CODTOWN = c.CODTOWN and t.CODPUNKT = c.CODPUNKT and t.CODSTREET = 0 "
      "join CLNAME tn on tn.IDN = t.IDN join CLSOCR ts on ts.IDS = t.IDS "
      "where c.CODSTREET > 0 order by c.CODREG, c.CODDISTR, c.CODTOWN, c.CODPUNKT, c.CODSTREET");
  q.Execute();
  for (; !q.Eof(); q.Next()) streets.push_back({q.Str(1), q.Str(2), q.Str(3), q.Str(4), q.Int(5)});
  auto lower = [](std::string t) {
    for (char& c : t)
      if (static_cast<unsigned char>(c) >= 0xC0 && static_cast<unsigned char>(c) <= 0xDF) c += 32;
    return t;
  };
  std::vector<std::string> out;
  for (int i = 0; i < count && !streets.empty(); ++i) {
    if (i % 37 == 36) {
      out.emplace_back();
      continue;
    }
    const Street& st = streets[(i * 7919) % streets.size()];
    const std::string house = std::to_string(1 + i % 120), flat = std::to_string(1 + i % 200);
    std::string street = st.street;
    if (i % 5 == 0 && street.size() > 6) street.erase(3, 1);  // a typing slip
    std::string line;
    switch (i % 5) {
      case 0:
        line = st.town + " " + st.town_type + " " + street + " " + st.street_type + " " + house +
               "-" + flat;
        break;
      case 1:
        line = st.town_type + ". " + st.town + ", " + st.street_type + ". " + street + ", Д." +
               house + " КВ." + flat;
        break;
      case 2: line = std::to_string(st.index) + " " + st.town + " " + street + " " + house; break;
      case 3: line = street + " " + st.street_type + ", " + st.town + ", Д " + house; break;
      default: line = st.town + ", " + street + " " + st.street_type + ", " + house; break;
    }
    out.push_back(i % 2 ? lower(line) : line);
  }
  return out;
}

}  // namespace norvik::test
